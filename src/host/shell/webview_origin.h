#pragma once
// What the Windows web view host decides without the web view: the private https origin the
// interface is served from, which URLs belong to it, the answer to a resource request, and the
// script added to every document. Platform-free so that it is tested on both builds.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/shell/ui_files.h"

namespace norvik::host {

// WebView2 serves custom content only on http(s) origins; this host name is never resolved because
// every request to it is answered from memory.
inline constexpr std::string_view webview_origin = "https://norvik.app";

// True for "https://norvik.app" and anything below it; "https://norvik.app.evil", user info or a
// port make another origin. The scheme and host are compared as the web view reports them (lower case).
bool is_webview_app_url(std::string_view url);

// The file path a request URL asks for: query and fragment dropped, "/" meaning the start page.
// nullopt for a URL outside the origin.
std::optional<std::string> webview_resource_path(std::string_view url, std::string_view start_page);

struct resource_answer {
  int status = 0;
  std::string reason;
  std::string headers;  // CRLF-separated header lines, no trailing CRLF
  std::string body;
};

// For a URL of the app origin: 200 with the file's content type and content, 404 for a missing file,
// 500 when the stored file cannot be unpacked; every answer carries `content_policy` (empty: none).
// nullopt for any other URL: the host leaves it to the network (the page's calls to its service and
// their preflights); where the page may go and what it may load is the policy's and the navigation
// guard's matter.
std::optional<resource_answer> answer_resource_request(std::span<const ui_file> files, std::string_view url,
                                                       std::string_view start_page, std::string_view content_policy);

// Runs in every document before its own scripts: keeps the page in its one window (no file drops
// that would navigate the view, no new windows).
std::string_view webview_document_script();

}  // namespace norvik::host
