#include "host/shell/browser_keys.h"

#include <gtest/gtest.h>

namespace norvik::host {
namespace {

TEST(browser_keys, drops_the_browsers_keys_and_keeps_the_ones_the_page_needs) {
  struct key_case {
    key_press key;
    bool dropped;
  };
  for (const auto& c : {
           // Reload in every form: it restarts the page's controller.
           key_case{{"F5"}, true},
           key_case{{"F5", true}, true},
           key_case{{"r", true}, true},
           key_case{{"R", true, true}, true},
           key_case{{"XF86Reload"}, true},
           // Print, find, the inspectors, source.
           key_case{{"p", true}, true},
           key_case{{"f", true}, true},
           key_case{{"F3"}, true},
           key_case{{"F12"}, true},
           key_case{{"I", true, true}, true},
           key_case{{"D", true, true}, true},
           key_case{{"u", true}, true},
           // Zoom.
           key_case{{"plus", true}, true},
           key_case{{"minus", true}, true},
           key_case{{"equal", true}, true},
           key_case{{"0", true}, true},
           key_case{{"KP_Add", true}, true},
           key_case{{"KP_Subtract", true}, true},
           // Back and forward.
           key_case{{"Left", false, false, true}, true},
           key_case{{"XF86Back"}, true},
           // What typing into the page's fields needs.
           key_case{{"r"}, false},
           key_case{{"R", false, true}, false},
           key_case{{"0"}, false},
           key_case{{"minus"}, false},
           key_case{{"a", true}, false},
           key_case{{"c", true}, false},
           key_case{{"v", true}, false},
           key_case{{"x", true}, false},
           key_case{{"z", true}, false},
           key_case{{"Left"}, false},
           key_case{{"Left", true}, false},
           key_case{{"Tab"}, false},
           key_case{{"Return"}, false},
           key_case{{"Escape"}, false},
           key_case{{"BackSpace", true}, false},
       }) {
    EXPECT_EQ(is_browser_shortcut(c.key), c.dropped) << c.key.name << (c.key.control ? " +ctrl" : "")
                                                     << (c.key.shift ? " +shift" : "") << (c.key.alt ? " +alt" : "");
  }
}

}  // namespace
}  // namespace norvik::host
