// The walk goes by descriptor: each folder is opened beneath its root's descriptor with no link
// allowed anywhere on the way (so it cannot leave the root), and each entry's type comes from
// the listing itself, without a status call per entry. Since no link is ever followed, that is
// the same as resolving every folder to its canonical path and checking it against the root.
#include "file_search/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <deque>
#include <memory>

#include "media/text.h"
#include "platform/nofollow.h"
#include "storage/text.h"

namespace oxle::file_search {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Folder {
  std::size_t root;      // index into the opened roots
  std::string relative;  // "" for the root itself
  int level;
  bool nameable;  // every segment of `relative` can be named by its text
};

struct OpenRoot {
  const SearchRoot* root;
  platform::UniqueFd fd;
};

bool matches(std::string_view relative, const std::vector<std::string>& terms) {
  const std::string lower = media::unicode_lower(relative);
  for (const auto& term : terms)
    if (lower.find(term) == std::string::npos) return false;
  return true;
}

// The entry's type without following a link; DT_UNKNOWN when it cannot be read.
unsigned char entry_type(int dir_fd, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type;
  struct stat st;
  if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISLNK(st.st_mode)) return DT_LNK;
  return DT_UNKNOWN;
}

}  // namespace

std::vector<std::string> query_terms(std::string_view query) {
  std::vector<std::string> terms;
  std::string current;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(query.data());
  const auto length = static_cast<int32_t>(query.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (!current.empty()) terms.push_back(media::unicode_lower(current));
      current.clear();
    } else {
      current.append(query.substr(static_cast<std::size_t>(start),
                                  static_cast<std::size_t>(i - start)));
    }
  }
  if (!current.empty()) terms.push_back(media::unicode_lower(current));
  return terms;
}

SearchResult search_files(const std::vector<SearchRoot>& roots, std::string_view query,
                          const AcceptFile& accept, bool folders_are_hits, const Limits& limits) {
  SearchResult result;
  if (query.size() > limits.max_query_bytes) return result;
  const std::vector<std::string> terms = query_terms(query);
  if (terms.empty()) return result;

  std::vector<OpenRoot> open;
  for (const auto& root : roots) {
    auto canonical = platform::canonical_path(root.path);
    if (!canonical) continue;
    platform::UniqueFd fd(::open(canonical->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) open.push_back({&root, std::move(fd)});
  }

  std::deque<Folder> queue;
  for (std::size_t i = 0; i < open.size(); ++i) queue.push_back({i, {}, 0, true});
  const auto start = limits.now();
  std::size_t examined = 0;

  while (!queue.empty()) {
    Folder folder = std::move(queue.front());
    queue.pop_front();
    const OpenRoot& root = open[folder.root];
    const int fd = platform::open_beneath(root.fd.get(), folder.relative,
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) continue;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
      ::close(fd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (examined >= limits.max_entries || result.hits.size() >= limits.max_hits ||
          limits.now() - start >= limits.max_time) {
        result.limited = true;
        return result;
      }
      ++examined;
      if (name.front() == '.') continue;
      const unsigned char type = entry_type(fd, entry);
      const bool is_folder = type == DT_DIR;
      if (!is_folder && type != DT_REG) continue;  // links, unreadable and special files

      std::string relative =
          folder.relative.empty() ? std::string(name) : folder.relative + "/" + std::string(name);
      // On Linux a backslash belongs to the name; a path holding one, or bytes that are not
      // UTF-8, would name something else when given back.
      const bool nameable = folder.nameable && name.find('\\') == std::string_view::npos &&
                            storage::is_valid_utf8(name);
      if (is_folder) {
        if (folder.level < limits.max_level) {
          queue.push_back({folder.root, relative, folder.level + 1, nameable});
        } else {
          result.limited = true;
        }
        if (!folders_are_hits) continue;
      } else if (!accept(name)) {
        continue;
      }
      if (!nameable || !matches(relative, terms)) continue;
      result.hits.push_back({root.root->id, root.root->name, std::move(relative),
                             std::string(name), is_folder});
    }
  }
  return result;
}

Json result_json(const SearchResult& result) {
  Json hits = Json::array();
  for (const auto& hit : result.hits) {
    hits.push_back({{"rootId", hit.root_id},
                    {"rootName", hit.root_name},
                    {"path", hit.path},
                    {"title", hit.title},
                    {"isFolder", hit.is_folder}});
  }
  return Json{{"hits", std::move(hits)}, {"limited", result.limited}};
}

}  // namespace oxle::file_search
