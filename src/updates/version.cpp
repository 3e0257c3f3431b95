/*
 * Parses versions strictly and compares them as numbers, so 1.10.0 is newer than 1.9.0.
 */
#include "updates/version.h"

namespace oxle::updates {
namespace {

std::optional<std::uint32_t> number(std::string_view part) {
  // UINT32_MAX has ten digits, and ten digits cannot overflow the 64-bit sum, so the range check
  // can wait until after the loop.
  if (part.empty() || part.size() > 10) return std::nullopt;
  if (part.size() > 1 && part[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto value = number(last ? text : text.substr(0, dot));
    if (!value) return std::nullopt;
    parts[i] = *value;
    if (!last) text.remove_prefix(dot + 1);
  }
  return Version{parts[0], parts[1], parts[2]};
}

bool is_newer(std::string_view candidate, std::string_view running) {
  const auto a = parse_version(candidate);
  const auto b = parse_version(running);
  return a && b && *a > *b;
}

}  // namespace oxle::updates
