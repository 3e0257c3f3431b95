// The small picture over the main window's taskbar button (the focus timer's badge). Features
// hand the host an image; the host puts it on the window and tells docks about it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace oxle {

struct OverlayIcon {
  std::vector<std::uint8_t> rgba;  // width x height pixels, RGBA, not premultiplied, top row first
  int width = 0;
  int height = 0;
  std::optional<std::uint16_t> count;  // a number that docks may show with the button, or none
};

class TaskbarOverlay {
 public:
  virtual ~TaskbarOverlay() = default;
  // Replaces the overlay, or removes it when `icon` is empty; carried out on the window's own
  // thread. On failure the previous overlay stays.
  virtual std::expected<void, std::string> set_overlay(const std::optional<OverlayIcon>& icon) = 0;
};

}  // namespace oxle
