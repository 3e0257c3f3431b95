// The bounded name search, against real folders on a temporary disk.
#include "file_search/search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "file_search/commands.h"
#include "media/library.h"
#include "support/fake_services.h"
#include "support/temp_home.h"

namespace oxle::file_search {
namespace {

namespace fs = std::filesystem;

// Decides by name alone which files may be hits; the direct calls of search_files below all use
// it. A .txt file has no media kind, so it is never found.
const AcceptFile kMedia = [](std::string_view name) { return media::media_kind(name).has_value(); };

class FileSearchTest : public ::testing::Test {
 protected:
  test::TempHome home;
  // Links in the temporary path are resolved, so the only links a search meets are those a test
  // makes.
  fs::path base = fs::canonical(home.root());

  // The files stay empty because the search looks at names only; missing parent folders are
  // created on the way.
  fs::path file(const fs::path& relative) {
    const fs::path p = base / relative;
    fs::create_directories(p.parent_path());
    test::write_text(p, "");
    return p;
  }
  fs::path folder(const fs::path& relative) {
    fs::create_directories(base / relative);
    return base / relative;
  }
  // Creates the folder as well. The id and name come back in each hit, so a test can tell which
  // root it came from: root("Music") gives "id-Music" and "Music".
  SearchRoot root(const std::string& name) { return {"id-" + name, name, folder(name).string()}; }

  static std::vector<std::string> paths(const SearchResult& result) {
    std::vector<std::string> out;
    for (const auto& hit : result.hits) out.push_back(hit.path);
    return out;
  }
  // For results whose order depends on how the system lists a folder; paths keeps the order and
  // suits tests that check it.
  static std::set<std::string> path_set(const SearchResult& result) {
    auto p = paths(result);
    return {p.begin(), p.end()};
  }
};

TEST_F(FileSearchTest, EveryTermMustMatchTheRelativePathInAnyCase) {
  const SearchRoot music = root("Music");
  file("Music/Rock/2020 Hits/song.mp3");
  file("Music/Rock/notes.txt");
  file("Music/Ärzte/Über.flac");

  // Terms may match different segments.
  auto result = search_files({music}, "rock 2020", kMedia, false);
  ASSERT_EQ(result.hits.size(), 1u);
  EXPECT_EQ(result.hits[0],
            (SearchHit{"id-Music", "Music", "Rock/2020 Hits/song.mp3", "song.mp3", false}));
  EXPECT_FALSE(result.limited);

  // Blanks around the term are dropped. The folder's name is part of every path below it, so all
  // of its content matches too; only notes.txt is left out, by kMedia.
  EXPECT_EQ(path_set(search_files({music}, "  ROCK\t", kMedia, true)),
            (std::set<std::string>{"Rock", "Rock/2020 Hits", "Rock/2020 Hits/song.mp3"}));
  // A term may also run across the separator, or lie partly in the folder and partly in the name.
  for (const char* query : {"rock/2020 hits/song", "2020 song.MP3", "hits/so"})
    EXPECT_EQ(paths(search_files({music}, query, kMedia, false)),
              (std::vector<std::string>{"Rock/2020 Hits/song.mp3"}))
        << query;
  // Case is ignored beyond ASCII as well. The folder Ärzte is no hit although folders are asked
  // for, because its path lacks the second term.
  EXPECT_EQ(paths(search_files({music}, "ärzte ÜBER", kMedia, true)),
            (std::vector<std::string>{"Ärzte/Über.flac"}));
  // The root's own name and path are not part of what is matched.
  EXPECT_TRUE(search_files({music}, "music", kMedia, true).hits.empty());
  // Files the rule does not take are never hits.
  EXPECT_TRUE(search_files({music}, "notes", kMedia, true).hits.empty());
}

TEST_F(FileSearchTest, FoldersAreHitsOnlyWhenAsked) {
  const SearchRoot media = root("Videos");
  folder("Videos/Live");
  file("Videos/Live/concert.mkv");
  EXPECT_EQ(path_set(search_files({media}, "live", kMedia, true)),
            (std::set<std::string>{"Live", "Live/concert.mkv"}));
  auto files_only = search_files({media}, "live", kMedia, false);
  // The file is found through its folder's name alone, even when the folder itself is not
  // reported.
  EXPECT_EQ(paths(files_only), (std::vector<std::string>{"Live/concert.mkv"}));
  EXPECT_FALSE(files_only.hits[0].is_folder);
}

TEST_F(FileSearchTest, QueriesOverTheLimitOrWithoutTermsFindNothing) {
  const SearchRoot music = root("Music");
  file("Music/song.mp3");
  const std::string padded = "song" + std::string(1020, ' ');  // 1,024 bytes
  EXPECT_EQ(search_files({music}, padded, kMedia, true).hits.size(), 1u);
  // The first query has the same single term as padded but 1,025 bytes, so the limit counts the
  // raw text before blanks are dropped. The second holds only blanks, among them the ideographic
  // space U+3000. A refused query is not reported as limited.
  for (const std::string& query : {padded + " ", std::string(" \t\n\u3000"), std::string()}) {
    auto result = search_files({music}, query, kMedia, true);
    EXPECT_TRUE(result.hits.empty()) << query.size();
    EXPECT_FALSE(result.limited);
  }
}

TEST_F(FileSearchTest, DotNamesAndLinksAreNeverFollowedOrFound) {
  const SearchRoot music = root("Music");
  file("Music/.hidden/song.mp3");
  file("Music/.song.mp3");
  file("Music/real/song.mp3");
  // Lies outside the root, so only the link made below could lead to it.
  file("elsewhere/song.mp3");
  fs::create_directory_symlink(base / "elsewhere", base / "Music/linked");
  fs::create_symlink(base / "Music/real/song.mp3", base / "Music/song-link.mp3");
  EXPECT_EQ(paths(search_files({music}, "song", kMedia, true)),
            (std::vector<std::string>{"real/song.mp3"}));

  // A root that is itself a link is taken at its target; a root that does not exist is dropped.
  fs::create_directory_symlink(base / "elsewhere", base / "root-link");
  auto result = search_files(
      {{"a", "A", (base / "root-link").string()}, {"b", "B", (base / "missing").string()}}, "song",
      kMedia, true);
  // The path is relative to the link's target, and the missing root does not spoil the result of
  // the other.
  EXPECT_EQ(paths(result), (std::vector<std::string>{"song.mp3"}));
}

TEST_F(FileSearchTest, NamesThatCannotBeGivenBackAreWalkedButNeverHits) {
  const SearchRoot music = root("Music");
  file("Music/back\\slash.mp3");
  // 0xFF is not valid UTF-8, so no path through this folder can be returned as text. The song
  // below it is therefore no hit either, though its own name is plain.
  file("Music/bad\xff/deep/song.mp3");
  file("Music/good/song.mp3");
  EXPECT_EQ(paths(search_files({music}, "song", kMedia, true)),
            (std::vector<std::string>{"good/song.mp3"}));
  EXPECT_TRUE(search_files({music}, "slash", kMedia, true).hits.empty());
}

TEST_F(FileSearchTest, FoldersBelowTwelveLevelsAreNotEntered) {
  const SearchRoot notes = root("Notes");
  fs::path deep = "Notes";
  // Each level n gets a folder dn inside the previous one and a file nn.mp3 in it, so n12.mp3 lies
  // in the twelfth folder below the root and n13.mp3 in the thirteenth.
  for (int level = 1; level <= 13; ++level) {
    deep /= "d" + std::to_string(level);
    file(deep / ("n" + std::to_string(level) + ".mp3"));
  }
  auto result = search_files({notes}, ".mp3", kMedia, false);
  EXPECT_EQ(result.hits.size(), 12u);
  // The deepest file comes last because the search goes level by level.
  EXPECT_EQ(result.hits.back().title, "n12.mp3");
  // d13 was seen but not entered, and that alone makes the result incomplete.
  EXPECT_TRUE(result.limited);

  // Twelve levels exactly: everything is found and nothing was left out.
  fs::remove_all(base / "Notes/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13");
  result = search_files({notes}, ".mp3", kMedia, false);
  EXPECT_EQ(result.hits.size(), 12u);
  EXPECT_FALSE(result.limited);
}

TEST_F(FileSearchTest, StopsAtEightyHitsWhenMoreEntriesRemain) {
  const SearchRoot music = root("Music");
  for (int i = 0; i < 80; ++i) file("Music/song" + std::to_string(i) + ".mp3");
  auto exactly = search_files({music}, "song", kMedia, true);
  EXPECT_EQ(exactly.hits.size(), 80u);
  // Reaching the cap is not enough to be limited; something must be left unread, as with the 81st
  // file below.
  EXPECT_FALSE(exactly.limited);

  file("Music/song80.mp3");
  auto over = search_files({music}, "song", kMedia, true);
  EXPECT_EQ(over.hits.size(), 80u);
  EXPECT_TRUE(over.limited);
}

TEST_F(FileSearchTest, StopsAtTheEntryAndTimeBudgets) {
  const SearchRoot music = root("Music");
  for (int i = 0; i < 5; ++i) file("Music/song" + std::to_string(i) + ".mp3");

  Limits entries;
  entries.max_entries = 5;
  auto all = search_files({music}, "song", kMedia, true, entries);
  EXPECT_EQ(all.hits.size(), 5u);
  EXPECT_FALSE(all.limited);
  file("Music/unrelated.txt");  // one entry more than the budget, hit or not
  auto cut = search_files({music}, "song", kMedia, true, entries);
  // The order of reading is not fixed: if unrelated.txt is among the first five entries, only four
  // songs are found.
  EXPECT_LE(cut.hits.size(), 5u);
  EXPECT_TRUE(cut.limited);

  // A clock that moves a second per reading: the first entry is read at one second, the second
  // would be at two whole seconds, which is the end.
  Limits time;
  // Kept outside the lambda and never reset, so the last search starts at a later time. Only the
  // time passed since a search began may count.
  auto t = std::chrono::steady_clock::time_point{};
  time.now = [&t] { return t += std::chrono::seconds(1); };
  auto timed = search_files({music}, "song", kMedia, true, time);
  EXPECT_LE(timed.hits.size(), 1u);
  EXPECT_TRUE(timed.limited);
  // Whole-number division makes each step 199 ms, so even ten readings add up to 1,990 ms. The
  // folder holds six entries by now.
  time.now = [&t] { return t += std::chrono::milliseconds(1999) / 10; };  // under 2 s in all
  EXPECT_FALSE(search_files({music}, "song", kMedia, true, time).limited);
}

TEST_F(FileSearchTest, GoesLevelByLevelAcrossAllRoots) {
  const SearchRoot a = root("A");
  const SearchRoot b = root("B");
  file("A/sub/x-a2.mp3");
  file("A/x-a1.mp3");
  file("B/sub/x-b2.mp3");
  file("B/x-b1.mp3");
  // The order can be compared exactly because each folder holds a single matching file; roots on
  // the same level follow the order in which they were given.
  EXPECT_EQ(paths(search_files({a, b}, "x-", kMedia, false)),
            (std::vector<std::string>{"x-a1.mp3", "x-b1.mp3", "sub/x-a2.mp3", "sub/x-b2.mp3"}));
}

// Runs the searches through the commands. The base class, with its temporary home, is constructed
// before host.
class SearchCommandsTest : public FileSearchTest {
 protected:
  test::FakeHost host;
  fs::path config() const { return home.config_home() / "app.velmoran.oxle"; }
};

TEST_F(SearchCommandsTest, MediaSearchWalksTheMediaRoots) {
  // Makes Music in the temporary home the system's music folder, which appears as the root "music"
  // next to the one added by media_roots.json.
  test::write_text(home.config_home() / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  file("Music/Live/a.mp3");
  file("added/Live.jpg");
  test::write_text(config() / "media_roots.json",
                   "[{\"id\":\"folder-1\",\"name\":\"added\",\"path\":\"" +
                       (base / "added").string() + "\",\"kind\":\"custom\"}]");
  auto reply = host.call("media_search", {{"query", "live"}});
  ASSERT_TRUE(reply) << reply.error();
  // The array order counts: first the top level of both roots, then the file inside Live. The
  // folder is a hit too, so this command asks for folders.
  EXPECT_EQ(*reply, (Json{{"hits",
                           {{{"rootId", "music"},
                             {"rootName", "Music"},
                             {"path", "Live"},
                             {"title", "Live"},
                             {"isFolder", true}},
                            {{"rootId", "folder-1"},
                             {"rootName", "added"},
                             {"path", "Live.jpg"},
                             {"title", "Live.jpg"},
                             {"isFolder", false}},
                            {{"rootId", "music"},
                             {"rootName", "Music"},
                             {"path", "Live/a.mp3"},
                             {"title", "a.mp3"},
                             {"isFolder", false}}}},
                          {"limited", false}}));

  // Unreadable settings must not look like an empty result: the search gives the same error as
  // media_roots.
  test::write_text(config() / "media_roots.json", "{");
  const auto roots_error = host.call("media_roots");
  ASSERT_FALSE(roots_error);
  EXPECT_EQ(host.call("media_search", {{"query", "live"}}).error(), roots_error.error());
  EXPECT_EQ(host.call("media_search", {{"query", 3}}).error().rfind("invalid args", 0), 0u);
}

TEST_F(SearchCommandsTest, NotesSearchFindsNoteFilesInTheActiveFolder) {
  ASSERT_TRUE(host.call("notes_context"));  // creates the managed folder
  const fs::path managed = config() / "data/notes";
  test::write_text(managed / "Plans/plan.md", "");
  // Matches the query but is not a note file. The folder Plans matches as well and is missing from
  // the reply too, so this search reports files only.
  test::write_text(managed / "plan.mp3", "");
  auto reply = host.call("notes_search", {{"query", "plan"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, (Json{{"hits",
                           {{{"rootId", ""},
                             {"rootName", "Notes"},
                             {"path", "Plans/plan.md"},
                             {"title", "plan.md"},
                             {"isFolder", false}}}},
                          {"limited", false}}));

  // The active folder is not in the list of roots. The command answers with an error and does not
  // fall back to the managed folder.
  test::write_text(config() / "notes_locations.json", R"({"active":"notes-9","roots":[]})");
  EXPECT_EQ(host.call("notes_search", {{"query", "plan"}}).error(),
            "Notes folder selection is invalid");
}

}  // namespace
}  // namespace oxle::file_search
