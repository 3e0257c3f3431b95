// The walk goes by descriptor: each folder is opened beneath its root's descriptor with no link
// allowed anywhere on the way (so it cannot leave the root), and each entry's type comes from
// the listing itself, without a status call per entry. Since no link is ever followed, that is
// the same as resolving every folder to its canonical path and checking it against the root.
#include "file_search/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>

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
  std::string lower;     // `relative` lower-cased
  int level;
  bool nameable;  // every segment of `relative` can be named by its text
};

struct OpenRoot {
  const SearchRoot* root;
  platform::UniqueFd fd;
};

// A term with its search tables built once per search: the name test runs for nearly every
// entry, and a general substring search would set up its tables on each call.
class Term {
 public:
  explicit Term(std::string text) : text_(std::move(text)), searcher_(text_.begin(), text_.end()) {}
  Term(const Term&) = delete;  // the searcher points into text_
  Term& operator=(const Term&) = delete;
  const std::string& text() const { return text_; }
  bool in(std::string_view haystack) const {
    return text_.size() <= haystack.size() &&
           std::search(haystack.begin(), haystack.end(), searcher_) != haystack.end();
  }

 private:
  std::string text_;
  std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher_;
};

// Where a term must be found for an entry of the current folder.
constexpr char kInFolder = 0;       // found already in the folder's path
constexpr char kInName = 1;         // not in the folder's path: must be in the entry's name
constexpr char kSpansSegments = 2;  // holds "/": tested against the whole path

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

std::chrono::steady_clock::time_point coarse_now() {
  timespec ts;
  if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return std::chrono::steady_clock::now();
  return std::chrono::steady_clock::time_point(std::chrono::seconds(ts.tv_sec) +
                                               std::chrono::nanoseconds(ts.tv_nsec));
}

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
      if (!current.empty()) terms.push_back(storage::unicode_lower(current));
      current.clear();
    } else {
      current.append(
          query.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  if (!current.empty()) terms.push_back(storage::unicode_lower(current));
  return terms;
}

SearchResult search_files(const std::vector<SearchRoot>& roots, std::string_view query,
                          const AcceptFile& accept, bool folders_are_hits, const Limits& limits) {
  SearchResult result;
  if (query.size() > limits.max_query_bytes) return result;
  std::deque<Term> terms;  // never moved once made
  for (auto& word : query_terms(query)) terms.emplace_back(std::move(word));
  if (terms.empty()) return result;

  std::vector<OpenRoot> open;
  for (const auto& root : roots) {
    auto canonical = platform::canonical_path(root.path);
    if (!canonical) continue;
    platform::UniqueFd fd(::open(canonical->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) open.push_back({&root, std::move(fd)});
  }

  std::deque<Folder> queue;
  for (std::size_t i = 0; i < open.size(); ++i) queue.push_back({i, {}, {}, 0, true});
  const auto start = limits.now();
  std::size_t examined = 0;
  std::string name_lower;  // reused for every entry
  std::vector<char> folder_terms(terms.size());
  const auto matches = [&](std::string_view name, const auto& whole_path) {
    std::string whole;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      if (folder_terms[i] == kInFolder) continue;
      if (folder_terms[i] == kInName) {
        if (!terms[i].in(name)) return false;
        continue;
      }
      if (whole.empty()) whole = whole_path();
      if (!terms[i].in(whole)) return false;
    }
    return true;
  };

  while (!queue.empty()) {
    Folder folder = std::move(queue.front());
    queue.pop_front();
    const OpenRoot& root = open[folder.root];
    // Which terms the folder's own path already holds. A term without "/" cannot run across
    // the separator, so for an entry it is either here or in the entry's name.
    for (std::size_t i = 0; i < terms.size(); ++i) {
      folder_terms[i] = terms[i].text().find('/') != std::string::npos ? kSpansSegments
                        : terms[i].in(folder.lower)                    ? kInFolder
                                                                       : kInName;
    }
    const int fd =
        platform::open_beneath(root.fd.get(), folder.relative, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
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

      const bool enter = is_folder && folder.level < limits.max_level;
      if (is_folder && !enter) result.limited = true;
      if (is_folder ? !enter && !folders_are_hits : !accept(name)) continue;

      // One pass over the name: lower-cased, and whether it can name the entry again.
      name_lower.resize(name.size());
      bool ascii = true, backslash = false;
      for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        backslash = backslash || c == '\\';
        name_lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
      if (!ascii) name_lower = storage::unicode_lower(name);
      // On Linux a backslash belongs to the name; a path holding one, or bytes that are not
      // UTF-8, would name something else when given back.
      const bool nameable =
          folder.nameable && !backslash && (ascii || storage::is_valid_utf8(name));
      const auto relative = [&] {
        return folder.relative.empty() ? std::string(name)
                                       : folder.relative + "/" + std::string(name);
      };
      // The folder's lower-cased path joined with the name's is the whole path lower-cased:
      // "/" is neither cased nor case-ignorable, so no letter's form depends on the other side.
      const auto path_lower = [&] {
        return folder.relative.empty() ? name_lower : folder.lower + "/" + name_lower;
      };
      if (enter)
        queue.push_back({folder.root, relative(), path_lower(), folder.level + 1, nameable});
      if (is_folder && !folders_are_hits) continue;
      if (!nameable || !matches(name_lower, path_lower)) continue;
      result.hits.push_back(
          {root.root->id, root.root->name, relative(), std::string(name), is_folder});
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
