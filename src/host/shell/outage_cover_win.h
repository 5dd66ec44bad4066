#pragma once
// The native cover while there is no page: a topmost window over every monitor with one line of
// text, drawn by the host itself, so an enrolled PC stays covered when the web view cannot run.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/monitors.h"
#include "platform/result.h"

namespace norvik::host {

// What the cover says, in the family's language.
inline constexpr wchar_t outage_cover_text[] = L"화면을 다시 불러오는 중입니다. 잠시 기다려 주세요.";

class outage_cover {
 public:
  outage_cover() = default;
  ~outage_cover();
  outage_cover(const outage_cover&) = delete;
  outage_cover& operator=(const outage_cover&) = delete;

  // One window per monitor, moved, made or destroyed to match, each put (back) on top of the topmost
  // band; called again to re-assert.
  status cover(const std::vector<platform::screen_rect>& monitors);
  void clear();
  bool shown() const { return !windows_.empty(); }

 private:
  std::vector<HWND> windows_;
};

}  // namespace norvik::host
