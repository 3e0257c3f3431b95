#include "icons/library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "commands/asset_approval.h"
#include "platform/nofollow.h"
#include "workspace/workspace.h"

namespace oxle::icons {
namespace {

constexpr std::array<std::string_view, 9> kExtensions = {"png", "jpg", "jpeg", "svg", "gif",
                                                         "ico", "bmp", "webp", "avif"};
constexpr std::size_t kMaxPreviews = 4;

std::expected<std::string, std::string> not_approved() {
  return std::unexpected(std::string(kNotApproved));
}

// File-system bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string to_text(std::string_view bytes) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(out);
  return out;
}

// Full Unicode lower case, independent of the user's locale.
std::string lower_text(std::string_view bytes) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The part of a file name after its last dot; none for a name without one or whose only dot
// leads (".png" is a hidden file without an extension).
std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}


// The library folder as named under the data folder and as canonicalised, with a descriptor of
// the canonical folder from which everything below it is reached.
struct Library {
  std::string given;
  std::string canonical;
  platform::UniqueFd fd;
};

// The error is the data folder's; nothing when the library is not a folder that can be opened.
std::expected<std::optional<Library>, std::string> open_library() {
  auto data = workspace::workspace_root();
  if (!data) return std::unexpected(data.error());
  Library lib;
  lib.given = (*data / "icons").string();
  auto resolved = platform::canonical_path(lib.given);
  if (!resolved) return std::optional<Library>{};
  lib.canonical = std::move(*resolved);
  // The canonical path holds no link; opening it without following any keeps it that way.
  lib.fd = platform::UniqueFd(platform::open_nofollow(lib.canonical, O_RDONLY | O_DIRECTORY));
  if (!lib.fd) return std::optional<Library>{};
  return std::optional<Library>{std::move(lib)};
}

struct Entry {
  std::string name;
  bool is_folder = false;  // a real folder, not a link to one
};

// The entries of the folder `dir_fd` in listing order, or nothing when it cannot be listed.
std::optional<std::vector<Entry>> list(int dir_fd) {
  const int stream_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (stream_fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(stream_fd);
  if (!dir) {
    ::close(stream_fd);
    return std::nullopt;
  }
  std::vector<Entry> entries;
  bool failed = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      failed = errno != 0;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    entries.push_back({std::string(name), type == DT_DIR});
  }
  ::closedir(dir);
  if (failed) return std::nullopt;
  return entries;
}

platform::UniqueFd open_folder_at(int dir_fd, const std::string& name) {
  return platform::UniqueFd(
      ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The first real folder in `dir_fd` named `wanted` or `[wanted]`, ignoring case.
std::optional<std::string> find_child_folder(int dir_fd, std::string_view wanted) {
  auto entries = list(dir_fd);
  if (!entries) return std::nullopt;
  const std::string plain = lower_text(wanted);
  const std::string bracketed = "[" + plain + "]";
  for (const Entry& entry : *entries) {
    if (!entry.is_folder) continue;
    const std::string lower = lower_text(entry.name);
    if (lower == plain || lower == bracketed) return entry.name;
  }
  return std::nullopt;
}

// Approves the file `name` in the folder `dir_fd`, whose canonical path is `dir_path`.
std::expected<std::string, std::string> approve_at(AssetApprover* assets, int dir_fd,
                                                   const std::string& dir_path,
                                                   const std::string& name) {
  const auto extension = extension_of(name);
  if (!extension || !is_supported_extension(*extension)) return not_approved();
  // O_PATH: a FIFO named like an image must not block the request.
  platform::UniqueFd fd(platform::open_beneath(dir_fd, name, O_PATH));
  if (!fd) return not_approved();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return not_approved();
  const std::string path = dir_path + "/" + name;
  if (!assets) return not_approved();
  auto allowed = assets->allow_file(path);
  // The scope resolves the path again; anything but the file found here is refused.
  if (!allowed || *allowed != path) return not_approved();
  return to_text(path);
}

std::vector<std::string> approve_listed(AssetApprover* assets, int dir_fd,
                                        const std::string& dir_path,
                                        const std::vector<Entry>& entries, std::size_t limit) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < entries.size() && i < limit; ++i) {
    auto approved = approve_at(assets, dir_fd, dir_path, entries[i].name);
    if (approved) out.push_back(std::move(*approved));
  }
  return out;
}

// `prefix` followed by nothing or by a separator.
bool starts_with_components(std::string_view path, std::string_view prefix) {
  return path.substr(0, prefix.size()) == prefix &&
         (path.size() == prefix.size() || path[prefix.size()] == '/');
}

}  // namespace

Json pack_json(const IconPack& pack) {
  return Json{{"name", pack.name}, {"previews", pack.previews}};
}

bool is_supported_extension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view supported : kExtensions)
    if (lower == supported) return true;
  return false;
}

std::expected<std::string, std::string> approve_icon(AssetApprover* assets,
                                                     std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return not_approved();
  auto opened = open_library();
  if (!opened || !*opened) return not_approved();
  const Library& lib = **opened;

  std::string_view rest;
  if (starts_with_components(path, lib.given)) {
    rest = path.substr(lib.given.size());
  } else if (starts_with_components(path, lib.canonical)) {
    rest = path.substr(lib.canonical.size());
  } else {
    return not_approved();
  }
  // Plain names only: no "." or "..", and no empty component from a doubled or trailing
  // separator.
  std::vector<std::string> parts;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the separator
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return not_approved();
    parts.emplace_back(part);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  if (parts.empty()) return not_approved();

  std::string dir_relative, dir_path = lib.canonical;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    dir_relative += (i ? "/" : "") + parts[i];
    dir_path += "/" + parts[i];
  }
  platform::UniqueFd dir(platform::open_beneath(lib.fd.get(), dir_relative, O_PATH | O_DIRECTORY));
  if (!dir) return not_approved();
  return approve_at(assets, dir.get(), dir_path, parts.back());
}

std::expected<std::vector<IconPack>, std::string> icon_packs(AssetApprover* assets,
                                                             std::string_view module) {
  auto opened = open_library();
  if (!opened) return std::unexpected(opened.error());
  std::vector<IconPack> packs;
  if (!*opened) return packs;
  const Library& lib = **opened;
  auto entries = list(lib.fd.get());
  if (!entries) return packs;
  for (const Entry& entry : *entries) {
    if (entry.name.front() == '.' || !entry.is_folder) continue;
    IconPack out{to_text(entry.name), {}};
    // A pack that cannot be opened or searched is still listed, without previews.
    platform::UniqueFd pack = open_folder_at(lib.fd.get(), entry.name);
    auto module_name = pack ? find_child_folder(pack.get(), module) : std::nullopt;
    platform::UniqueFd folder;
    if (module_name) folder = open_folder_at(pack.get(), *module_name);
    if (folder) {
      if (auto icons = list(folder.get())) {
        out.previews = approve_listed(assets, folder.get(),
                                      lib.canonical + "/" + entry.name + "/" + *module_name, *icons,
                                      kMaxPreviews);
      }
    }
    packs.push_back(std::move(out));
  }
  return packs;
}

std::expected<std::vector<std::string>, std::string> icons_in_pack(AssetApprover* assets,
                                                                   std::string_view module,
                                                                   std::string_view pack) {
  auto opened = open_library();
  if (!opened) return std::unexpected(opened.error());
  if (!*opened) return std::vector<std::string>{};
  const Library& lib = **opened;

  auto pack_name = find_child_folder(lib.fd.get(), pack);
  if (!pack_name) return std::unexpected(std::string(kPackNotFound));
  // A found folder that cannot be opened or listed gives no match one level down, or an empty
  // list for the module folder itself.
  platform::UniqueFd pack_fd = open_folder_at(lib.fd.get(), *pack_name);
  auto module_name = pack_fd ? find_child_folder(pack_fd.get(), module) : std::nullopt;
  if (!module_name) return std::unexpected(std::string(kModuleNotFound));
  platform::UniqueFd folder = open_folder_at(pack_fd.get(), *module_name);
  if (!folder) return std::vector<std::string>{};

  auto icons = list(folder.get());
  if (!icons) return std::vector<std::string>{};
  return approve_listed(assets, folder.get(), lib.canonical + "/" + *pack_name + "/" + *module_name,
                        *icons, icons->size());
}

}  // namespace oxle::icons
