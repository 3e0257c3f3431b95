// The icon library: packs of image files under `<data folder>/icons/<pack>/<module>/`, and the
// approval of single icons for the asset protocol.
//
// Everything below the library folder is reached through descriptors opened without following
// links, so a link swapped in after a check cannot carry an approval out of the library. Links
// stand for the system's reparse points and are never followed below the library folder.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/json.h"

namespace oxle {
class AssetApprover;
}

namespace oxle::icons {

inline constexpr std::string_view kNotApproved =
    "Icon is outside the Oxle icon library or has an unsupported format.";
inline constexpr std::string_view kPackNotFound = "pack folder not found";
inline constexpr std::string_view kModuleNotFound = "module folder not found";

struct IconPack {
  std::string name;
  std::vector<std::string> previews;  // approved icon paths, at most four
};

Json pack_json(const IconPack& pack);

// Whether `extension` (without the dot) names a supported image format, in any letter case.
bool is_supported_extension(std::string_view extension);

// Approves the icon at `path` (which must name the library folder, as given or canonical,
// followed by plain names) and gives its canonical path as text; or kNotApproved.
std::expected<std::string, std::string> approve_icon(AssetApprover* assets,
                                                     std::string_view path);

// The packs of the library with up to four previews each for `module`. The error is only a
// failure to obtain the data folder.
std::expected<std::vector<IconPack>, std::string> icon_packs(AssetApprover* assets,
                                                             std::string_view module);

// Every approvable icon of `module` in `pack`, in listing order.
std::expected<std::vector<std::string>, std::string> icons_in_pack(AssetApprover* assets,
                                                                   std::string_view module,
                                                                   std::string_view pack);

}  // namespace oxle::icons
