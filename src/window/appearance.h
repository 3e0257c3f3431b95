// The window's material (translucent or solid) and theme, and the desktop's accent colour with
// the text colour that reads on it. The host carries out the window side; the rules and texts
// live here.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/json.h"

namespace oxle::platform {
class DesktopSettings;
}

namespace oxle::window {

enum class Material { Mica, Acrylic, Solid };
enum class Theme { Light, Dark, System };

// Exact, lower-case names only.
std::optional<Material> parse_material(std::string_view text);
std::optional<Theme> parse_theme(std::string_view text);

struct Tint {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Tint&) const = default;
};
inline constexpr Tint kDarkTint{32, 32, 32, 120};
inline constexpr Tint kLightTint{243, 243, 243, 120};
// The opaque colours of the solid look, as the page's stylesheet has them.
inline constexpr Tint kDarkSolid{0x2c, 0x2c, 0x2c, 255};
inline constexpr Tint kLightSolid{0xf3, 0xf3, 0xf3, 255};

inline constexpr std::string_view kUnknownMaterial = "Unknown window material";
inline constexpr std::string_view kUnknownTheme = "Unknown theme";
inline constexpr std::string_view kMicaUnavailable = "Mica is not available on Linux";
inline constexpr std::string_view kNeedsCompositor =
    "Translucent windows need a compositing window manager";

inline constexpr std::string_view kColorSettingsUnavailable =
    "The desktop's colour settings are unavailable";
inline constexpr std::string_view kAccentUnavailable = "The desktop's accent colour is unavailable";
inline constexpr std::string_view kAccentChangedEvent = "windows-accent-changed";

using Outcome = std::expected<void, std::string>;

// What the window does for the material and the theme. The host implements it on the event
// loop's thread; every call may come from any thread.
class WindowAppearance {
 public:
  virtual ~WindowAppearance() = default;
  // The toolkit's dark preference (its own dialogs and the page's colour-scheme query follow
  // it); with `follow_desktop` it keeps following the desktop's colour scheme from now on.
  virtual Outcome set_theme(bool dark, bool follow_desktop) = 0;
  // Removes the translucent look; failures do not matter.
  virtual void clear_effects() = 0;
  // The translucent window, tinted with `tint` (none: untinted).
  virtual Outcome apply_acrylic(std::optional<Tint> tint) = 0;
  virtual Outcome apply_mica(bool dark) = 0;
};

// Whether the desktop's colour scheme asks for dark; an unreadable scheme is light.
bool desktop_prefers_dark(platform::DesktopSettings* settings);

inline constexpr std::string_view kNoWindow = "The main window is not available";

// Applies `material` and `theme` to the window; answers whether the dark theme is in effect.
std::expected<bool, std::string> set_window_material(std::string_view material,
                                                     std::string_view theme,
                                                     WindowAppearance* window,
                                                     platform::DesktopSettings* settings);

struct AccentColors {
  std::string color;       // "#rrggbb", lower case
  std::string foreground;  // "#ffffff" or "#000000"
  bool operator==(const AccentColors&) const = default;
};

// The colours of an accent given as bytes, with the text colour that contrasts best.
AccentColors accent_colors(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The same from components between 0 and 1; nothing when one is outside or not a number, which
// is how the desktop says that no accent is set.
std::optional<AccentColors> accent_from_components(double red, double green, double blue);

Json accent_json(const AccentColors& colors);

std::expected<AccentColors, std::string> read_accent(platform::DesktopSettings* settings);

// Calls `on_change` (on a thread of the settings service) whenever the desktop's accent changes
// to a colour; a change to no colour sends nothing, and the page keeps what it shows.
void watch_accent_changes(platform::DesktopSettings& settings,
                          std::function<void(const AccentColors&)> on_change);

}  // namespace oxle::window
