// The floor the client's shell is measured against: a minimal WebKitGTK window of the same size that
// loads a blank page, with a bare echo over the same kind of script bridge.
//   norvik-shell-floor            blank page
//   norvik-shell-floor PAGE.html  that page (the round-trip page); an append_app_log call from it is
//                                 printed to standard output
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  gchar* text = jsc_value_to_string(value);
  const std::string incoming = text != nullptr ? text : "";
  g_free(text);
  if (incoming.find("\"append_app_log\"") != std::string::npos) {
    std::printf("%s\n", incoming.c_str());
    std::fflush(stdout);
    gtk_main_quit();
    return;
  }
  // Echo: the page's own message goes back as the event's detail.
  const std::string script = "window.dispatchEvent(new CustomEvent(\"norvik-host\", { detail: " + incoming + " }));";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Norvik");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 520, 720);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_signal_connect(content, "script-message-received::norvik", G_CALLBACK(on_message), view);
  webkit_user_content_manager_register_script_message_handler(content, "norvik");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (argc > 1) {
    // From its file, so that the page's own script file beside it loads as well.
    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    if (uri == nullptr) {
      std::fprintf(stderr, "not an absolute path: %s\n", argv[1]);
      return 2;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
  } else {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
