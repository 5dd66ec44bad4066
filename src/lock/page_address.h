#pragma once
// A browser's address as a site rule needs it: the host, and the address without its query and
// fragment. Those two parts carry searches, messages and session tokens; the child's browsing is not
// ours to copy, so they are dropped before anything leaves the probe, as is any user name or password
// written before the host.
#include <optional>
#include <string>
#include <string_view>

namespace norvik::lock {

struct page_address {
  std::string url;     // "https://www.youtube.com/watch"
  std::string domain;  // "www.youtube.com"
};

// What an address bar shows: a web address with or without its scheme (bars hide "https://").
// Nullopt for anything else: a search being typed, a browser's own pages, files.
std::optional<page_address> page_address_of(std::u16string_view shown);

}  // namespace norvik::lock
