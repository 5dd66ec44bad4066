#include "host/shell/webview_origin.h"

namespace norvik::host {

bool is_webview_app_url(std::string_view url) {
  if (!url.starts_with(webview_origin)) return false;
  const std::string_view rest = url.substr(webview_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::optional<std::string> webview_resource_path(std::string_view url, std::string_view start_page) {
  if (!is_webview_app_url(url)) return std::nullopt;
  std::string_view path = url.substr(webview_origin.size());
  if (const auto end = path.find_first_of("?#"); end != std::string_view::npos) path = path.substr(0, end);
  if (path.empty() || path == "/") return "/" + std::string(start_page);
  return std::string(path);
}

std::optional<resource_answer> answer_resource_request(std::span<const ui_file> files, std::string_view url,
                                                       std::string_view start_page, std::string_view content_policy) {
  const auto path = webview_resource_path(url, start_page);
  if (!path) return std::nullopt;
  const std::string policy =
      content_policy.empty() ? std::string() : "\r\nContent-Security-Policy: " + std::string(content_policy);
  const ui_file* file = find_ui_file(files, *path);
  if (file == nullptr) return resource_answer{404, "Not Found", "Content-Type: text/plain" + policy, ""};
  auto content = ui_file_content(*file);
  if (!content)
    return resource_answer{500, "Internal Server Error", "Content-Type: text/plain" + policy, content.error()};
  std::string headers = "Content-Type: " + std::string(file->mime);
  if (file->mime.starts_with("text/") || file->mime == "application/json") headers += "; charset=utf-8";
  return resource_answer{200, "OK", std::move(headers) + policy, std::move(*content)};
}

std::string_view webview_document_script() {
  // A dropped file would otherwise replace the page with a file: URL, and window.open or a
  // target="_blank" link would open a browser window outside the lock.
  return R"JS((() => {
  const stop = (event) => { event.preventDefault(); };
  window.addEventListener("dragover", stop, true);
  window.addEventListener("drop", stop, true);
  window.open = () => null;
  document.addEventListener("click", (event) => {
    const link = event.target instanceof Element ? event.target.closest("a[target]") : null;
    if (link && link.target !== "_self") event.preventDefault();
  }, true);
})();)JS";
}

}  // namespace norvik::host
