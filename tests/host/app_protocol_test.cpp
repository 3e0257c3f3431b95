/*
 * Checks how page files embedded in the program are looked up and served, using a small table
 * generated from fixture files. Served bytes are compared with the same fixtures on disk, so the
 * table and the folder have to match. Lookup takes exact paths only; serving adds a fallback to
 * the index page on top of it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/app_protocol.h"
#include "host/embedded_files.h"
#include "support/temp_home.h"

namespace oxle::host {
// Stays outside the unnamed namespace below: declared inside it, the name would mean a different
// object that nothing defines, and the test would not link.
extern const EmbeddedTable kTestFiles;  // generated from tests/fixtures/embed
namespace {

std::filesystem::path fixture(const char* rel) {
  const char* src = std::getenv("OXLE_TEST_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / "tests/fixtures/embed" / rel;
}

TEST(AppProtocol, ServesEachEmbeddedFileWithItsBytesAndType) {
  struct Case {
    const char* path;
    const char* file;
    const char* mime;
  };
  for (const Case& c : {Case{"/index.html", "index.html", "text/html; charset=utf-8"},
                        Case{"/assets/app-1a2b3c.js", "assets/app-1a2b3c.js",
                             "text/javascript; charset=utf-8"},
                        Case{"/assets/app-4d5e6f.css", "assets/app-4d5e6f.css",
                             "text/css; charset=utf-8"},
                        Case{"/empty.txt", "empty.txt", "text/plain; charset=utf-8"}}) {
    AppResponse r = serve_app(kTestFiles, c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.mime, c.mime) << c.path;
    EXPECT_EQ(r.body, test::read_text(fixture(c.file))) << c.path;
  }
}

TEST(AppProtocol, UnknownPathsAnswerWithTheIndexPage) {
  const std::string index = test::read_text(fixture("index.html"));
  for (const char* path : {"/media/queue", "/", "/assets/missing.js", "/INDEX.HTML", ""}) {
    AppResponse r = serve_app(kTestFiles, path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, index) << path;
    EXPECT_EQ(r.mime, "text/html; charset=utf-8");
  }
}

TEST(AppProtocol, LookupFindsOnlyExactPaths) {
  EXPECT_NE(find_embedded(kTestFiles, "/index.html"), nullptr);
  EXPECT_EQ(find_embedded(kTestFiles, "/index.htm"), nullptr);
  EXPECT_EQ(find_embedded(kTestFiles, "index.html"), nullptr);
  EXPECT_EQ(find_embedded(kTestFiles, "/index.html/"), nullptr);
  // One slot for each of the four files served in the first test; adding a fixture file changes
  // this number.
  EXPECT_EQ(kTestFiles.slot_count, 4u);
  for (std::size_t i = 0; i < kTestFiles.slot_count; ++i)
    EXPECT_EQ(find_embedded(kTestFiles, kTestFiles.slots[i].path), &kTestFiles.slots[i]);
}

TEST(AppProtocol, AnEmptyTableAnswersNotFound) {
  // The fallback needs an index page in the table, so with no slots even this path gets 404.
  EmbeddedTable empty{nullptr, 0, nullptr, 0};
  EXPECT_EQ(serve_app(empty, "/index.html").status, 404);
}

}  // namespace
}  // namespace oxle::host
