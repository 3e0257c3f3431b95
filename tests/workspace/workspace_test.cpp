/*
 * Sends workspace commands through a fake host, as a caller of the application would, and checks
 * both the reply and the files left in a temporary data folder. Names are checked first, then
 * links that lead outside, then the document's shape. A write keeps the previous good document as
 * a backup, and a read falls back to it when the main file is unusable. Tests damage files
 * directly on disk, since the write command refuses invalid content.
 */
#include "workspace/workspace.h"

#include <gtest/gtest.h>

#include "storage/fake_system_paths.h"
#include "support/fake_services.h"
#include "support/temp_home.h"

namespace oxle::workspace {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

class Workspace : public ::testing::Test {
 protected:
  test::TempHome home;
  test::FakeSystemPaths paths;
  test::FakeHost host;
  fs::path data = home.config_home() / "app.velmoran.oxle" / "data";

  // Replies with the content and a recovered flag, with null when no document exists yet, or with
  // an error.
  Reply read(const std::string& sub, const std::string& file) {
    return host.call("workspace_read", {{"subPath", sub}, {"filename", file}});
  }
  // Replies with null on success, so a test can compare against Json(nullptr) instead of merely
  // checking for no error.
  Reply write(const std::string& sub, const std::string& file, const std::string& content) {
    return host.call("workspace_write",
                     {{"subPath", sub}, {"filename", file}, {"content", content}});
  }
};

TEST_F(Workspace, OnlyApprovedFoldersAndSimpleJsonNames) {
  // The folder must match exactly: a capital letter or a trailing slash is enough to be refused.
  // "notes" is refused as well.
  for (std::string sub : {"Todos", "todos/", "notes", "", "../todos"})
    EXPECT_EQ(read(sub, "a.json"), fail("Workspace data must use an approved Oxle folder")) << sub;
  for (std::string file :
       {"a/b.json", "../a.json", "a.JSON", "a.txt", "a.json.bak", "..", "", "a\\b.json"})
    EXPECT_EQ(write("todos", file, "[]"), fail("Workspace filenames must be simple JSON filenames"))
        << file;
  EXPECT_EQ(read("vault", "vault.json"), fail("Use the authenticated Vault commands"));
  // The name is well formed and the content is valid JSON, so the folder alone decides this
  // refusal.
  EXPECT_EQ(write("vault", "vault.json", "{}"), fail("Use the authenticated Vault commands"));
  EXPECT_EQ(read("todos", ".json"), Json(nullptr)) << "the bare extension is a name";
}

TEST_F(Workspace, ReadsWhatWasWrittenAndFallsBackToTheBackup) {
  EXPECT_EQ(read("todos", "todos.json"), Json(nullptr));
  EXPECT_TRUE(fs::is_directory(data / "todos")) << "reading creates the sub-folder";

  ASSERT_EQ(write("links", "links.json", "[]"), Json(nullptr));
  // The second write turns the first text, "[]", into the backup. The byte-order mark passes
  // validation and is stored and returned as given.
  ASSERT_EQ(write("links", "links.json", "\uFEFF[ ]"), Json(nullptr));
  EXPECT_EQ(read("links", "links.json"), (Json{{"content", "\uFEFF[ ]"}, {"recovered", false}}));
  EXPECT_EQ(read_text(data / "links" / "links.json.bak"), "[]");

  // The id is a number and the other required fields are absent, so the read returns the backup
  // and sets recovered to true.
  write_text(data / "links" / "links.json", R"([{"id":1}])");  // JSON, but not a link list
  EXPECT_EQ(read("links", "links.json"), (Json{{"content", "[]"}, {"recovered", true}}));

  EXPECT_EQ(write("todos", "todos.json", R"([{"id":"x"}])"),
            fail("Refusing to save an invalid Oxle document. Original files were preserved."));
  EXPECT_FALSE(fs::exists(data / "todos" / "todos.json"));

  // A previous file that fails its shape is quarantined, not kept as the backup.
  write_text(data / "links" / "links.json", R"({"wrong":true})");
  ASSERT_EQ(write("links", "links.json", "[]"), Json(nullptr));
  EXPECT_EQ(read_text(data / "links" / "links.json.bak"), "[]");
  // Just the start of the quarantine name is fixed here, so the folder is searched for the prefix.
  bool quarantined = false;
  for (const auto& e : fs::directory_iterator(data / "links"))
    quarantined |= e.path().filename().string().starts_with("links.json.invalid-");
  EXPECT_TRUE(quarantined);

  fs::remove(data / "links" / "links.json.bak");
  // With the backup gone and the main file cut off, nothing is left to fall back on, and the error
  // names the file.
  write_text(data / "links" / "links.json", "{");
  EXPECT_EQ(read("links", "links.json"),
            fail("Cannot recover " + (data / "links" / "links.json").string() +
                 ". Original files were preserved."));
}

TEST_F(Workspace, ASubFolderLinkedOutsideTheDataFolderIsRefused) {
  // Creates the data folder first, because a link cannot be placed in a folder that does not
  // exist.
  ASSERT_TRUE(workspace_root());
  fs::create_directories(home.root() / "outside");
  fs::create_directory_symlink(home.root() / "outside", data / "teams");
  EXPECT_EQ(read("teams", "teams.json"), fail("Workspace paths must stay inside Oxle data"));
  EXPECT_EQ(write("teams", "x.json", "{}"), fail("Workspace paths must stay inside Oxle data"));
  // An empty target shows that the refused write was stopped before it created anything through
  // the link.
  EXPECT_TRUE(fs::is_empty(home.root() / "outside"));

  fs::create_directories(data / "time");
  // The target is a valid time document, so the refusal must come from the link and not from the
  // content. Here the folder is real and the file is the link.
  write_text(home.root() / "outside" / "time.json", "[]");
  fs::create_symlink(home.root() / "outside" / "time.json", data / "time" / "time.json");
  EXPECT_EQ(read("time", "time.json"), fail("Workspace paths must stay inside Oxle data"));
}

TEST_F(Workspace, RootIsCanonicalAndTheFolderOpensInTheFileManager) {
  const auto root = host.call("get_workspace_root");
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, Json(fs::canonical(data).string()));
  EXPECT_EQ(host.call("open_workspace_folder"), Json(nullptr));
  EXPECT_EQ(host.launcher.opened, std::vector<std::string>{fs::canonical(data).string()});
  // The launcher's error must reach the caller word for word.
  host.launcher.fail_with = "No application (os error 2)";
  EXPECT_EQ(host.call("open_workspace_folder"), fail("No application (os error 2)"));
}

}  // namespace
}  // namespace oxle::workspace
