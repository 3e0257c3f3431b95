// The desktop's appearance settings: its accent colour and its light or dark colour scheme, read
// from the desktop portal, with a call-back when either changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace oxle::platform {

// Why a setting could not be read: no bus or no settings service answered (Unavailable), or the
// service has no such setting (Missing).
enum class SettingFailure { Unavailable, Missing };

// Colour components as the desktop gives them, nominally from 0 to 1 (unchecked here).
struct Rgb {
  double red = 0, green = 0, blue = 0;
};

// The colour scheme values of the desktop's settings.
inline constexpr std::uint32_t kNoPreference = 0;
inline constexpr std::uint32_t kPreferDark = 1;
inline constexpr std::uint32_t kPreferLight = 2;

class DesktopSettings {
 public:
  virtual ~DesktopSettings() = default;
  virtual std::expected<Rgb, SettingFailure> accent_color() = 0;
  virtual std::expected<std::uint32_t, SettingFailure> color_scheme() = 0;
  // Call-backs for changes, run on a thread of the settings service; nothing when the new value
  // is not a colour.
  virtual void on_accent_color_changed(std::function<void(std::optional<Rgb>)> handler) = 0;
  virtual void on_color_scheme_changed(std::function<void(std::uint32_t)> handler) = 0;
};

// How long one call to the settings service may take before it counts as unavailable.
inline constexpr std::chrono::milliseconds kSettingsCallTimeout{1000};

// The desktop portal's settings on the session bus, or on the bus at `bus_address` when it is
// not empty. Connects in the background; never blocks its caller for longer than the call
// time-out.
std::unique_ptr<DesktopSettings> portal_desktop_settings(std::string bus_address = {});

// The program's one instance on the session bus, created on first use.
DesktopSettings& system_desktop_settings();

}  // namespace oxle::platform
