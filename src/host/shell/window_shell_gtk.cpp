// The Linux window shell: GTK 3 window, WebKitGTK web view serving the interface files from memory on
// a private origin, the script bridge, the tray (AppIndicator) and the X11 keyboard grab while locked.
// The page is kept: loaded again when its process fails, and while it cannot run an enrolled PC is
// covered by the host's own windows (page_watch.h, outage_cover_gtk.h).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/bridge_message.h"
#include "host/core/command_table.h"
#include "host/core/host_incidents.h"
#include "host/core/names.h"
#include "host/shell/browser_keys.h"
#include "host/shell/outage_cover_gtk.h"
#include "host/shell/page_watch.h"
#include "host/shell/session_events.h"
#include "host/shell/session_watch_linux.h"
#include "host/shell/ui_files.h"
#include "host/shell/window_ops_gtk.h"
#include "host/shell/window_shell.h"
#include "host/shell/window_shell_bridge.h"

namespace norvik::host {
namespace {

class gtk_shell;

struct tray_entry {
  gtk_shell* shell;
  std::string id;
};

class gtk_shell final : public window_shell, public shell_app {
 public:
  explicit gtk_shell(shell_parts parts)
      : parts_(std::move(parts)), content_policy_(page_content_policy(parts_.window.service_origin)) {}

  result<int> run() override {
    if (auto made = create_window(); !made) return std::unexpected(made.error());
    watch_session();
    if (parts_.setup) {
      if (auto done = parts_.setup(*this); !done) return std::unexpected(done.error());
    }
    gtk_main();
    return exit_status_;
  }

  // shell_app
  lock::window_ops* window(std::string_view label) override {
    return ops_ && label == parts_.window.label ? ops_.get() : nullptr;
  }

  status emit(std::string_view event) override { return deliver(event_message(event)); }

  status create_tray(const std::vector<tray_item>& items,
                     std::function<void(shell_app&, std::string_view)> on_select) override {
    tray_handler_ = std::move(on_select);
    GtkWidget* menu = gtk_menu_new();
    if (menu == nullptr) return fail("Could not create the tray menu.");
    for (const tray_item& item : items) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
      if (entry == nullptr) return fail("Could not create the tray menu item " + item.id + ".");
      tray_entries_.push_back(std::make_unique<tray_entry>(tray_entry{this, item.id}));
      g_signal_connect(entry, "activate", G_CALLBACK(on_tray_activate), tray_entries_.back().get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    // No image, tooltip or title: the indicator only carries the menu, which opens on any click.
    indicator_ = app_indicator_new("norvik-client", "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (indicator_ == nullptr) return fail("Could not create the tray icon.");
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  status install_keyboard_guard() override {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
      return fail("The keyboard grab needs an X11 display.");
    }
    // The lock flag changes only inside host commands, so the grab follows it after every command
    // and window event; the lock's periodic re-assertion re-takes a grab that something broke.
    guard_armed_ = true;
    sync_grab();
    return {};
  }

  void exit(int status) override {
    exit_status_ = status;
    gtk_main_quit();
  }

  status build() {
    if (!gtk_init_check(nullptr, nullptr)) return fail("Could not open the display.");
    if (parts_.commands == nullptr) return fail("No command table was given to the window shell.");
    // As on Windows: the installer's marker in the machine data folder.
    if (parts_.sys != nullptr) {
      enrolled_ = parts_.sys->fs.exists(parts_.sys->env.program_data() / names::machine_data_folder /
                                        names::enrolment_marker_file);
    }
    // Diagnostics for end-to-end runs: with NORVIK_SHELL_TEXT_DUMP set, the page's visible text is
    // written to that file every half second. Without the variable nothing runs.
    if (const char* dump = std::getenv("NORVIK_SHELL_TEXT_DUMP"); dump != nullptr && *dump != '\0') {
      text_dump_ = dump;
      g_timeout_add(500, on_text_dump_tick, this);
    }
    return {};
  }

 private:
  status create_window() {
    const window_config& config = parts_.window;
    g_set_prgname("norvik-client");

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, std::string(app_scheme).c_str(), on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(app_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(app_scheme).c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::norvik", G_CALLBACK(on_script_message), this);
    if (!webkit_user_content_manager_register_script_message_handler(content, "norvik")) {
      return fail("Could not register the script bridge.");
    }

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_decorated(window_, config.decorations);
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_default_size(window_, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    set_icon(config.icon_rgba);
    // Transparency needs a compositing manager; without one the see-through parts would show black
    // and an RGBA window makes the web view's first paint several seconds slower.
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    const bool see_through = config.transparent && gdk_screen_is_composited(screen);
    if (see_through) {
      GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
      if (visual != nullptr) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
      gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    }

    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
    // The inspector would let the child rewrite the page's calls to the host: a view that keeps it
    // is not used.
    if (webkit_settings_get_enable_developer_extras(settings) != config.developer_tools) {
      return fail("Could not switch off the web view's developer tools.");
    }
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // The interface is a still page that changes once a minute: painting it on the CPU keeps the GL
    // stack and its compositor thread out of the web process (about a third of its memory).
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (see_through) {
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view_, &clear);
    }
    gtk_widget_set_size_request(GTK_WIDGET(view_), config.width, config.height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create_view), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    // No menu (its "Reload" restarts the page's controller), no browser keys, no GTK inspector key.
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(window_, "enable-debugging", G_CALLBACK(on_enable_debugging), nullptr);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), nullptr);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "grab-broken-event", G_CALLBACK(on_grab_broken), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    // Monitors added, removed or resized while locked.
    GdkScreen* watched = gtk_widget_get_screen(GTK_WIDGET(window_));
    g_signal_connect(watched, "monitors-changed", G_CALLBACK(on_monitors_changed), this);
    g_signal_connect(watched, "size-changed", G_CALLBACK(on_monitors_changed), this);

    ops_ = std::make_unique<gtk_window_ops>(window_, GTK_WIDGET(view_), config.width, config.height, parts_.monitors);
    start_page_ = std::string(app_origin) + "/" + config.start_page;
    load_page();

    gtk_window_set_focus_on_map(window_, config.focused);
    if (config.visible) {
      gtk_widget_show_all(GTK_WIDGET(window_));
      if (config.focused) gtk_window_present(window_);
    } else {
      gtk_widget_realize(GTK_WIDGET(window_));
    }
    return {};
  }

  void set_icon(const std::vector<std::uint8_t>& rgba) {
    if (rgba.size() != std::size_t{16} * 16 * 4) return;
    icon_pixels_ = rgba;
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(icon_pixels_.data(), GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4, nullptr, nullptr);
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }

  status deliver(std::string_view detail) {
    if (view_ == nullptr) return fail("The main window does not exist.");
    const std::string script = page_delivery_script(detail);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
  }

  status window_function_run(window_function function) {
    switch (function) {
      case window_function::minimize:
        gtk_window_iconify(window_);
        return {};
      case window_function::toggle_maximize:
        return ops_->toggle_maximized();
      case window_function::close:
        event(window_event_kind::close_requested);  // refused, as every close: "request-exit-auth"
        return {};
      case window_function::start_dragging:
        return ops_->start_dragging();
    }
    return {};
  }

  // logind's session and power changes, where there is logind: the page hears of them, and after a
  // resume or when the session comes back the lock is put back at once.
  void watch_session() {
    GDBusConnection* bus = system_bus_or_null();
    session_watch_ = std::make_unique<session_watch>(bus, "", [this](session_change change) {
      const session_event heard = session_event_of(change);
      (void)deliver(event_message(heard.name, heard.payload));
      if (reasserts_lock(change)) event(window_event_kind::placement_changed);
    });
    if (bus != nullptr) g_object_unref(bus);
  }

  void event(window_event_kind kind) {
    // While the host's cover is up the main window holds no page to show: the lock's guard would
    // only pull it over the cover.
    const bool guard_event = kind == window_event_kind::focus_lost || kind == window_event_kind::placement_changed;
    if (parts_.on_event && !(cover_.shown() && guard_event)) {
      parts_.on_event(*this, window_event{parts_.window.label, kind});
    }
    sync_grab();
  }

  // --- the page kept running ----------------------------------------------------------------------

  void load_page() {
    const int number = watch_.loading();
    webkit_web_view_load_uri(view_, start_page_.c_str());
    remove_source(limit_source_);
    limit_load_ = number;
    limit_source_ = g_timeout_add_seconds(static_cast<guint>(watch_.limit().count()), on_start_limit, this);
  }

  void page_ran() {
    apply(watch_.ran(std::chrono::steady_clock::now(), std::chrono::system_clock::now()));
    if (!watch_.in_outage()) {
      remove_source(limit_source_);
      if (cover_.shown()) uncover();
    }
  }

  void apply(page_watch::step step) {
    if (step.incident && parts_.incidents != nullptr) parts_.incidents->record(std::move(*step.incident));
    switch (step.next) {
      case page_watch::load::none:
        return;
      case page_watch::load::now:
        load_page();
        return;
      case page_watch::load::later:
        remove_source(limit_source_);
        remove_source(retry_source_);
        retry_source_ = g_timeout_add_seconds(static_cast<guint>(step.wait.count()), on_retry, this);
        enter_cover();
        return;
    }
  }

  void enter_cover() {
    if (!enrolled_) return;
    if (parts_.lock.hold_lock) parts_.lock.hold_lock();
    cover();
    if (cover_source_ == 0) cover_source_ = g_timeout_add(cover_reassert_ms, on_cover_tick, this);
  }

  void cover() {
    std::vector<platform::screen_rect> heads;
    if (parts_.monitors != nullptr) {
      if (auto listed = parts_.monitors->monitors(); listed) heads = std::move(*listed);
    }
    if (heads.empty()) {  // GDK's monitors, or the whole screen as one area rather than nothing
      GdkDisplay* display = gdk_display_get_default();
      for (int i = 0; display != nullptr && i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle r;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
        heads.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
      }
    }
    (void)cover_.cover(heads);  // retried by the next re-assertion
  }

  void uncover() {
    remove_source(cover_source_);
    cover_.clear();
    // The cover's grab is gone with it; the main window takes one again while the lock flag is on.
    grabbed_ = false;
    sync_grab();
  }

  static gboolean on_start_limit(gpointer data) {
    auto* shell = static_cast<gtk_shell*>(data);
    shell->limit_source_ = 0;
    shell->apply(shell->watch_.start_limit_passed(shell->limit_load_, std::chrono::steady_clock::now(),
                                                  std::chrono::system_clock::now()));
    return G_SOURCE_REMOVE;
  }

  // A page that hangs keeps its process: it is ended (which this host asked for, so it is no failure)
  // before the page is loaded again in a new one.
  static gboolean on_retry(gpointer data) {
    auto* shell = static_cast<gtk_shell*>(data);
    shell->retry_source_ = 0;
    webkit_web_view_terminate_web_process(shell->view_);
    shell->load_page();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_cover_tick(gpointer data) {
    static_cast<gtk_shell*>(data)->cover();
    return G_SOURCE_CONTINUE;
  }

  static void remove_source(guint& source) {
    if (source != 0) g_source_remove(source);
    source = 0;
  }

  // --- callbacks --------------------------------------------------------------------------------

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    const ui_file* file = is_app_url(uri) ? find_ui_file(embedded_ui_files(), path) : nullptr;
    if (file == nullptr) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path.c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto content = ui_file_content(*file);
    if (!content) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, content.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* shell = static_cast<gtk_shell*>(self);
    GBytes* bytes = g_bytes_new(content->data(), content->size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    const std::string mime(file->mime);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(content->size()));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", shell->content_policy_.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
    auto* shell = static_cast<gtk_shell*>(data);
    // Only the app's own page may call the host; anything else that got into the view is ignored.
    const char* uri = webkit_web_view_get_uri(shell->view_);
    if (uri == nullptr || !is_app_url(uri)) return;
    shell->page_ran();
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    const std::string incoming = text != nullptr ? text : "";
    g_free(text);
    if (auto call = decode_window_call(incoming)) {
      const bool locked = shell->parts_.lock.is_locked && shell->parts_.lock.is_locked();
      (void)shell->deliver(
          run_window_call(*call, locked, [shell](window_function f) { return shell->window_function_run(f); }));
      return;
    }
    call_context ctx{shell->ops_.get(), shell};
    (void)shell->deliver(handle_bridge_message(*shell->parts_.commands, incoming, ctx));
    shell->sync_grab();
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The main frame never leaves the app's origin.
    if (uri == nullptr || !is_app_url(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static GtkWidget* on_create_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // A crashed or killed web process leaves an empty view: the page is loaded again from the files and
  // its controller starts again from the stored state; the lock is native state and stays as it is.
  // The page reports the failure when it runs again; the third within a minute starts the outage.
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // only this host could ask for that
    auto* shell = static_cast<gtk_shell*>(data);
    shell->apply(shell->watch_.process_failed(std::chrono::steady_clock::now(), std::chrono::system_clock::now(),
                                              reason == WEBKIT_WEB_PROCESS_CRASHED
                                                  ? "The page's process crashed."
                                                  : "The page's process ran out of memory."));
  }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // handled: no menu
  }

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
    const char* name = gdk_keyval_name(event->keyval);
    if (name == nullptr) return FALSE;
    const key_press key{name, (event->state & GDK_CONTROL_MASK) != 0, (event->state & GDK_SHIFT_MASK) != 0,
                        (event->state & GDK_MOD1_MASK) != 0};
    return is_browser_shortcut(key) ? TRUE : FALSE;  // TRUE: the web view never sees it
  }

  // Ctrl+wheel is the browsers' zoom.
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
    return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
  }

  // Ctrl+Shift+I / Ctrl+Shift+D open the GTK inspector when a user setting allows it.
  static gboolean on_enable_debugging(GtkWindow* window, gboolean, gpointer) {
    g_signal_stop_emission_by_name(window, "enable-debugging");
    return FALSE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<gtk_shell*>(data)->event(window_event_kind::close_requested);
    return TRUE;  // the window stays open
  }

  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    static_cast<gtk_shell*>(data)->event(window_event_kind::focus_lost);
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
    auto* shell = static_cast<gtk_shell*>(data);
    if (shell->ops_) shell->ops_->note_state(state->new_window_state);
    // Minimised (or taken out of full screen) while locked: the guard puts it back.
    if ((state->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN)) != 0)
      shell->placement_changed();
    return FALSE;
  }

  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    // A keyboard grab needs a viewable window: take it as soon as the window is back.
    static_cast<gtk_shell*>(data)->sync_grab();
    return FALSE;
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    static_cast<gtk_shell*>(data)->placement_changed();
    return FALSE;
  }

  static void on_monitors_changed(GdkScreen*, gpointer data) { static_cast<gtk_shell*>(data)->placement_changed(); }

  // While locked, a minimise, move, resize or monitor change is answered by the guard once the change
  // is over; the delay also coalesces the burst of events one change brings.
  void placement_changed() {
    if (!(parts_.lock.is_locked && parts_.lock.is_locked()) || placement_source_ != 0) return;
    placement_source_ = g_timeout_add(placement_delay_ms, on_placement_settled, this);
  }

  static gboolean on_placement_settled(gpointer data) {
    auto* shell = static_cast<gtk_shell*>(data);
    shell->placement_source_ = 0;
    shell->event(window_event_kind::placement_changed);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_grab_broken(GtkWidget*, GdkEventGrabBroken* event, gpointer data) {
    if (event->keyboard) static_cast<gtk_shell*>(data)->grabbed_ = false;
    return FALSE;
  }

  static void on_tray_activate(GtkMenuItem*, gpointer data) {
    auto* entry = static_cast<tray_entry*>(data);
    if (entry->shell->tray_handler_) entry->shell->tray_handler_(*entry->shell, entry->id);
  }

  static gboolean on_text_dump_tick(gpointer data) {
    auto* shell = static_cast<gtk_shell*>(data);
    if (shell->view_ == nullptr) return G_SOURCE_CONTINUE;
    static constexpr char script[] = "document.body ? document.body.innerText : ''";
    webkit_web_view_evaluate_javascript(shell->view_, script, -1, nullptr, nullptr, nullptr, on_text_dumped, shell);
    return G_SOURCE_CONTINUE;
  }

  static void on_text_dumped(GObject* view, GAsyncResult* outcome, gpointer data) {
    auto* shell = static_cast<gtk_shell*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), outcome, nullptr);
    gchar* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
    const std::string partial = shell->text_dump_ + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << (text != nullptr ? text : "");
    }
    std::rename(partial.c_str(), shell->text_dump_.c_str());
    g_free(text);
    if (value != nullptr) g_object_unref(value);
  }

  void sync_grab() {
    if (!guard_armed_ || cover_.shown()) return;  // the cover holds the keyboard itself
    GdkWindow* window = window_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (window == nullptr) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    const bool locked = parts_.lock.is_locked && parts_.lock.is_locked();
    if (locked && !grabbed_ && gdk_window_is_viewable(window)) {
      grabbed_ = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr) ==
                 GDK_GRAB_SUCCESS;
    } else if (!locked && grabbed_) {
      gdk_seat_ungrab(seat);
      grabbed_ = false;
    }
  }

  shell_parts parts_;
  std::string content_policy_;
  std::string start_page_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<gtk_window_ops> ops_;
  std::vector<std::uint8_t> icon_pixels_;
  AppIndicator* indicator_ = nullptr;
  std::function<void(shell_app&, std::string_view)> tray_handler_;
  std::vector<std::unique_ptr<tray_entry>> tray_entries_;
  bool guard_armed_ = false;
  std::string text_dump_;
  bool grabbed_ = false;
  guint placement_source_ = 0;
  static constexpr guint placement_delay_ms = 50;
  int exit_status_ = 0;
  std::unique_ptr<session_watch> session_watch_;
  bool enrolled_ = false;
  page_watch watch_;
  outage_cover cover_;
  int limit_load_ = 0;
  guint limit_source_ = 0;
  guint retry_source_ = 0;
  guint cover_source_ = 0;
  static constexpr guint cover_reassert_ms = 1000;
};

}  // namespace

result<std::unique_ptr<window_shell>> build_window_shell(shell_parts parts) {
  auto shell = std::make_unique<gtk_shell>(std::move(parts));
  if (auto built = shell->build(); !built) return std::unexpected(built.error());
  return shell;
}

}  // namespace norvik::host
