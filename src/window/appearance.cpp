/*
 * Applies theme and material to a window and derives the accent colors with a readable text color.
 * Texts are parsed into enums before the window is touched, and the resolved dark or light choice
 * then steers the material and is returned to the caller. Accent values take one path, from
 * fractions through a range check to bytes and hex text, whether they are read once or arrive
 * through the change watcher.
 */
#include "window/appearance.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/desktop_settings.h"

namespace oxle::window {

std::optional<Material> parse_material(std::string_view text) {
  if (text == "mica") return Material::Mica;
  if (text == "acrylic") return Material::Acrylic;
  if (text == "solid") return Material::Solid;
  return std::nullopt;
}

std::optional<Theme> parse_theme(std::string_view text) {
  if (text == "light") return Theme::Light;
  if (text == "dark") return Theme::Dark;
  if (text == "system") return Theme::System;
  return std::nullopt;
}

bool desktop_prefers_dark(platform::DesktopSettings* settings) {
  // Without settings, or when reading them fails, the system theme resolves to light.
  if (!settings) return false;
  auto scheme = settings->color_scheme();
  return scheme && *scheme == platform::kPreferDark;
}

std::expected<bool, std::string> set_window_material(std::string_view material_text,
                                                     std::string_view theme_text,
                                                     WindowAppearance* target,
                                                     platform::DesktopSettings* settings) {
  const auto material = parse_material(material_text);
  if (!material) return std::unexpected(std::string(kUnknownMaterial));
  const auto theme = parse_theme(theme_text);
  if (!theme) return std::unexpected(std::string(kUnknownTheme));
  if (!target) return std::unexpected(std::string(kNoWindow));
  WindowAppearance& window = *target;

  // An explicit theme decides alone; the desktop is asked only for "system".
  const bool dark =
      *theme == Theme::Dark || (*theme == Theme::System && desktop_prefers_dark(settings));
  if (auto set = window.set_theme(dark, *theme == Theme::System); !set)
    return std::unexpected(set.error());

  // Effects are cleared first so that the former material does not stay under the new one. Solid
  // is just this cleared state, which is why its case applies nothing.
  window.clear_effects();
  Outcome applied;
  switch (*material) {
    case Material::Mica:
      applied = window.apply_mica(dark);
      break;
    case Material::Acrylic:
      applied = window.apply_acrylic(dark ? kDarkTint : kLightTint);
      break;
    case Material::Solid:
      break;
  }
  if (!applied) return std::unexpected(applied.error());
  return dark;
}

namespace {

// Undoes the sRGB gamma curve, since luminance must be summed from linear light; very dark values
// use the curve's straight part.
double linear(std::uint8_t byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

AccentColors accent_colors(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const double luminance = 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
  // White has luminance 1, hence 1.05 above the line; 4.5 is the WCAG contrast minimum for normal
  // text. Pure blue has luminance 0.0722, giving about 8.6 and white text; pure red has 0.2126,
  // giving about 4.0 and black text.
  const bool white_text = 1.05 / (luminance + 0.05) >= 4.5;
  return {fmt::format("#{:02x}{:02x}{:02x}", red, green, blue), white_text ? "#ffffff" : "#000000"};
}

std::optional<AccentColors> accent_from_components(double red, double green, double blue) {
  // Written as a negated range test because comparisons with NaN are false. The check must precede
  // the conversion, as a value outside 0 to 1 would not fit a byte.
  for (double c : {red, green, blue})
    if (!(c >= 0.0 && c <= 1.0)) return std::nullopt;  // also NaN
  // Rounds instead of truncating: 0.5 gives 127.5 and so 128, or "80" in hex.
  const auto byte = [](double c) { return static_cast<std::uint8_t>(std::lround(c * 255)); };
  return accent_colors(byte(red), byte(green), byte(blue));
}

Json accent_json(const AccentColors& colors) {
  Json out = Json::object();
  out["color"] = colors.color;
  out["foreground"] = colors.foreground;
  return out;
}

std::expected<AccentColors, std::string> read_accent(platform::DesktopSettings* settings) {
  if (!settings) return std::unexpected(std::string(kColorSettingsUnavailable));
  auto rgb = settings->accent_color();
  if (!rgb) {
    return std::unexpected(std::string(rgb.error() == platform::SettingFailure::Unavailable
                                           ? kColorSettingsUnavailable
                                           : kAccentUnavailable));
  }
  auto colors = accent_from_components(rgb->red, rgb->green, rgb->blue);
  // A color outside the range is reported like an accent that could not be read.
  if (!colors) return std::unexpected(std::string(kAccentUnavailable));
  return *colors;
}

void watch_accent_changes(platform::DesktopSettings& settings,
                          std::function<void(const AccentColors&)> on_change) {
  settings.on_accent_color_changed(
      [on_change = std::move(on_change)](std::optional<platform::Rgb> rgb) {
        // A missing or out-of-range color is skipped without a call, so the listener keeps the
        // last good one.
        if (!rgb) return;
        if (auto colors = accent_from_components(rgb->red, rgb->green, rgb->blue))
          on_change(*colors);
      });
}

}  // namespace oxle::window
