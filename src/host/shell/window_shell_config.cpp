#include "host/shell/window_shell.h"

namespace norvik::host {

window_config main_window_config() {
  window_config config;
  config.label = "main";
  config.title = "Norvik";
  config.start_page = "index.html";
  config.width = 520;
  config.height = 720;
  config.min_width = 520;
  config.min_height = 720;
  config.decorations = false;
  config.transparent = true;
  config.resizable = false;
  config.visible = true;
  config.focused = true;
  config.developer_tools = false;
  config.icon_rgba = app_icon_rgba();
  config.background_rgb = 0xF8FAFC;  // the page's surface
  config.service_origin = NORVIK_SERVICE_ORIGIN;
  return config;
}

// A filled disc in the brand blue with a white centre dot; drawn in code so no image file is needed.
std::vector<std::uint8_t> app_icon_rgba() {
  constexpr std::size_t size = 16;
  std::vector<std::uint8_t> pixels(size * size * 4, 0);
  for (std::size_t y = 0; y < size; ++y) {
    for (std::size_t x = 0; x < size; ++x) {
      const double dx = static_cast<double>(x) + 0.5 - static_cast<double>(size) / 2.0;
      const double dy = static_cast<double>(y) + 0.5 - static_cast<double>(size) / 2.0;
      const double d2 = dx * dx + dy * dy;
      std::uint8_t* p = &pixels[(y * size + x) * 4];
      if (d2 <= 2.5 * 2.5) {
        p[0] = 255, p[1] = 255, p[2] = 255, p[3] = 255;
      } else if (d2 <= 7.5 * 7.5) {
        p[0] = 37, p[1] = 99, p[2] = 235, p[3] = 255;
      }
    }
  }
  return pixels;
}

}  // namespace norvik::host
