/*
 * Reads a timer badge from JSON arguments, checks its minutes and paints it as a small RGBA
 * picture. Decoding settles shape and types and reports failures through Args; the range rule is a
 * separate test that drawing does not repeat. The picture is built in layers: a coloured disc with
 * a soft edge, then a white check mark or number written over it.
 */
#include "pomodoro_badge/badge.h"

#include <fmt/format.h>

#include <string>

namespace oxle::pomodoro_badge {
namespace {

constexpr std::string_view kKey = "badge";

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb disc_colour(BadgeState state) {
  switch (state) {
    case BadgeState::Focus:
      return {0x00, 0x68, 0xB8};
    case BadgeState::Break:
      return {0x10, 0x7C, 0x10};
    case BadgeState::Paused:
      return {0x91, 0x52, 0x00};
    case BadgeState::Complete:
      return {0x10, 0x7C, 0x10};
  }
  return {0, 0, 0};
}

// 5 x 7 digits; bit 4 is the leftmost column.
constexpr std::uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x10, 0x1E, 0x01, 0x01, 0x1E},
    {0x0E, 0x10, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x01, 0x0E},
};

// 3 x 7 glyphs of "99+"; bit 2 is the leftmost column.
constexpr std::uint8_t kNarrowNine[7] = {0x00, 0x07, 0x05, 0x07, 0x01, 0x07, 0x00};
constexpr std::uint8_t kNarrowPlus[7] = {0x00, 0x00, 0x02, 0x07, 0x02, 0x00, 0x00};

// The check mark: per row from y = 11, the columns set (up to six).
struct CheckRow {
  int y;
  // Entries of xs past count are zero, so drawing has to stop at count or it would whiten column
  // 0.
  int count;
  int xs[6];
};
constexpr CheckRow kCheck[] = {
    {11, 1, {24}},
    {12, 2, {23, 24}},
    {13, 3, {22, 23, 24}},
    {14, 3, {21, 22, 23}},
    {15, 3, {20, 21, 22}},
    {16, 4, {7, 19, 20, 21}},
    {17, 5, {7, 8, 18, 19, 20}},
    {18, 6, {7, 8, 9, 17, 18, 19}},
    {19, 6, {8, 9, 10, 16, 17, 18}},
    {20, 6, {9, 10, 11, 15, 16, 17}},
    {21, 6, {10, 11, 12, 14, 15, 16}},
    {22, 5, {11, 12, 13, 14, 15}},
    {23, 3, {12, 13, 14}},
    {24, 1, {13}},
};

// Points outside the picture are dropped, so nothing is written past the array. Colour and alpha
// are both replaced, which makes the mark opaque whatever the disc left there.
void put_white(BadgeImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= kBadgeSize || y >= kBadgeSize) return;
  std::uint8_t* p = &image[static_cast<std::size_t>((y * kBadgeSize + x) * 4)];
  p[0] = p[1] = p[2] = p[3] = 255;
}

// One glyph of `columns` columns starting at x0; each font bit is a 2 x 2 block.
void draw_glyph(BadgeImage& image, const std::uint8_t (&rows)[7], int columns, int x0) {
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < columns; ++c) {
      // The leftmost column is the highest bit used. With five columns, 0x0E sets columns 1 to 3;
      // for x0 = 11 and r = 0 that paints x 13 to 18 in rows 9 and 10.
      if (!(rows[r] & (1u << (columns - 1 - c)))) continue;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) put_white(image, x0 + 2 * c + dx, 9 + 2 * r + dy);
    }
}

BadgeState decode_state(const Args& args, const Json& value) {
  if (!value.is_string()) args.fail(kKey, Args::mismatch(value, "variant identifier"));
  const auto& s = value.get_ref<const std::string&>();
  if (s == "focus") return BadgeState::Focus;
  if (s == "break") return BadgeState::Break;
  if (s == "paused") return BadgeState::Paused;
  if (s == "complete") return BadgeState::Complete;
  // args.fail must not return: nothing follows it, and control would run off the end of a function
  // that owes a value.
  args.fail(kKey, fmt::format("unknown variant `{}`, expected one of `focus`, `break`, "
                              "`paused`, `complete`",
                              s));
}

std::uint16_t decode_minutes(const Args& args, const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= 0xFFFF) return static_cast<std::uint16_t>(n);
    args.fail(kKey, fmt::format("invalid value: integer `{}`, expected u16", n));
  }
  // A non-negative number can still be stored as signed, so the range test is repeated. A value
  // such as 25.0 is neither kind and ends in the mismatch below.
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= 0xFFFF) return static_cast<std::uint16_t>(n);
    args.fail(kKey, fmt::format("invalid value: integer `{}`, expected u16", n));
  }
  args.fail(kKey, Args::mismatch(value, "u16"));
}

}  // namespace

std::optional<PomodoroBadge> decode_badge(const Args& args) {
  const Json* value = args.optional_value(kKey);
  if (!value) return std::nullopt;
  if (value->is_array()) {
    if (value->size() != 2)
      args.fail(kKey,
                fmt::format("invalid length {}, expected struct PomodoroBadge with 2 elements",
                            value->size()));
    return PomodoroBadge{decode_state(args, (*value)[0]), decode_minutes(args, (*value)[1])};
  }
  if (!value->is_object()) args.fail(kKey, Args::mismatch(*value, "struct PomodoroBadge"));
  auto state = value->find("state");
  if (state == value->end()) args.fail(kKey, "missing field `state`");
  // Decoded before minutes is looked up, so when both are wrong the error names the state.
  const BadgeState decoded_state = decode_state(args, *state);
  auto minutes = value->find("minutes");
  if (minutes == value->end()) args.fail(kKey, "missing field `minutes`");
  return PomodoroBadge{decoded_state, decode_minutes(args, *minutes)};
}

// Decoding lets through up to 65535, so 0 or 181 minutes of focus is turned down here. A complete
// badge must carry 0, as it shows no number.
bool is_valid(const PomodoroBadge& badge) {
  if (badge.state == BadgeState::Complete) return badge.minutes == 0;
  return badge.minutes >= 1 && badge.minutes <= 180;
}

BadgeImage render_badge(const PomodoroBadge& badge) {
  BadgeImage image{};
  const Rgb colour = disc_colour(badge.state);
  // The disc: 4 x 4 samples per pixel, counted inside a radius of 15.5 around the centre.
  constexpr double kOffsets[4] = {0.125, 0.375, 0.625, 0.875};
  for (int y = 0; y < kBadgeSize; ++y)
    for (int x = 0; x < kBadgeSize; ++x) {
      int inside = 0;
      for (double a : kOffsets)
        for (double b : kOffsets) {
          const double dx = x + a - 16, dy = y + b - 16;
          if (dx * dx + dy * dy <= 240.25) ++inside;
        }
      std::uint8_t* p = &image[static_cast<std::size_t>((y * kBadgeSize + x) * 4)];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
      // Coverage becomes alpha: 16 samples inside give 255, 8 give 127, none gives 0. The colour
      // is not scaled by it, so this is straight, not premultiplied, alpha.
      p[3] = static_cast<std::uint8_t>(inside * 255 / 16);
    }

  if (badge.state == BadgeState::Complete) {
    for (const auto& row : kCheck)
      for (int i = 0; i < row.count; ++i) put_white(image, row.xs[i], row.y);
    return image;
  }
  // Three full digits would need 34 columns, so 100 and above show as "99+": glyphs six pixels
  // wide and two apart, over columns 5 to 26.
  if (badge.minutes >= 100) {
    draw_glyph(image, kNarrowNine, 3, 5);
    draw_glyph(image, kNarrowNine, 3, 13);
    draw_glyph(image, kNarrowPlus, 3, 21);
    return image;
  }
  const std::string text = std::to_string(badge.minutes);
  const int count = static_cast<int>(text.size());
  // A digit is 10 pixels wide and the next starts 12 further on, so the text spans 12 * count - 2
  // pixels, centred in 32. For 25 the digits start at 5 and 17; a single digit starts at 11.
  const int x0 = (34 - 12 * count) / 2;
  for (int i = 0; i < count; ++i) draw_glyph(image, kDigits[text[i] - '0'], 5, x0 + 12 * i);
  return image;
}

}  // namespace oxle::pomodoro_badge
