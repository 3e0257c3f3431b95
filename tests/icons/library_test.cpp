/*
 * Builds icon folders in a temporary home and calls the icon commands through a fake host,
 * comparing answers, error texts and the files the host then allows. The commands approve one
 * path, list the packs with a few previews, or list one pack's icons for a module. Packs are
 * folders directly in the library, and a module's icons sit in a folder inside a pack. SetUp only
 * works out the paths, so each test creates the library in the state it needs. Expected listings
 * are taken from the file system's own order.
 */
#include "icons/library.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_services.h"
#include "support/temp_home.h"
#include "workspace/workspace.h"

namespace oxle::test {
namespace {

namespace fs = std::filesystem;

// A std::string copy of the refusal text, so that it compares directly with reply.error(). Every
// refused path gives this same text, whatever the reason.
const std::string kRefused(icons::kNotApproved);

// Members are constructed in the order they are declared, so home exists before host and is
// destroyed after it.
class IconLibraryTest : public ::testing::Test {
 protected:
  TempHome home;
  FakeHost host;
  fs::path data;
  fs::path library;
  fs::path outside;  // a folder beside the data folder, outside the library

  // The library folder is deliberately not created here, since NoLibraryFolderGivesEmptyLists
  // needs it missing. outside is built on the canonical home, so paths below it can be compared
  // with canonical answers as they stand.
  void SetUp() override {
    auto root = workspace::workspace_root();
    ASSERT_TRUE(root) << root.error();
    data = *root;
    library = data / "icons";
    outside = fs::canonical(home.root()) / "elsewhere";
    fs::create_directories(outside);
  }

  // The content is plain text, so approval cannot depend on image data. Tests also rely on missing
  // parent folders being made here.
  void image(const fs::path& path) { write_text(path, "image"); }

  // A failed call is recorded and null is returned, so the test goes on. The streamed
  // reply.error() is evaluated only when the expectation fails, which matters because error() may
  // not be called on a reply that holds a value.
  Json call_ok(const std::string& name, const Json& args) {
    auto reply = host.call(name, args);
    EXPECT_TRUE(reply.has_value()) << name << " " << args.dump() << ": " << reply.error();
    return reply ? *reply : Json();
  }

  // The mirror of call_ok: an unexpected success gives an empty string, so the caller's comparison
  // with an error text fails as well.
  std::string error_of(const std::string& name, const Json& args) {
    auto reply = host.call(name, args);
    EXPECT_FALSE(reply.has_value()) << name << " " << args.dump() << " answered " << reply->dump();
    return reply ? std::string() : reply.error();
  }

  // The entries of `folder` in the order the system lists them.
  static std::vector<std::string> listing(const fs::path& folder) {
    // The order of directory_iterator is unspecified, so tests must take their expected order from
    // here and not from the order in which they created the files.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(IconLibraryTest, ApprovalRules) {
  const fs::path icons = library / "Material" / "[WorkTools]";
  for (const char* name : {"notes.png", "upper.PNG", "photo.JpEg", "vector.svg", "a.gif", "b.ico",
                           "c.bmp", "d.webp", "e.AVIF"})
    image(icons / name);
  for (const char* name : {"scan.tiff", "notes.png.txt", ".png", "noextension", "trailing."})
    image(icons / name);
  // From here on come entries whose names look approvable but which are not regular files reached
  // without links: a folder, links to a file outside and inside, a linked folder and a pipe.
  fs::create_directories(icons / "folder.png");
  image(outside / "secret.png");
  fs::create_symlink(outside / "secret.png", icons / "link-out.png");
  fs::create_symlink(icons / "notes.png", icons / "link-in.png");
  fs::create_directory_symlink(outside, library / "Linked");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo((icons / "pipe.png").c_str(), 0600), 0);
  // The path begins with the text of the library path, but "icons" is followed by "-other" and not
  // by a slash. A check that compares bare string prefixes would let it through.
  image(data / "icons-other" / "x.png");

  const std::string lib = library.string();
  const std::string dir = icons.string();
  // Paths are strings and not fs::path, so dots, doubled slashes and a NUL reach the command
  // exactly as written. The last case gives its length, 15, to keep the NUL and the ".txt" after
  // it; cut at the NUL, it would name the approvable notes.png.
  struct Case {
    std::string path;
    bool approved;
  };
  const std::vector<Case> cases = {
      {dir + "/notes.png", true},
      {dir + "/upper.PNG", true},  // extensions compare in lower case
      {dir + "/photo.JpEg", true},
      {dir + "/vector.svg", true},
      {dir + "/a.gif", true},
      {dir + "/b.ico", true},
      {dir + "/c.bmp", true},
      {dir + "/d.webp", true},
      {dir + "/e.AVIF", true},
      {lib + "/Material/notes.png", false},  // missing
      {dir + "/scan.tiff", false},
      {dir + "/notes.png.txt", false},
      {dir + "/.png", false},  // a hidden name, no extension
      {dir + "/noextension", false},
      {dir + "/trailing.", false},
      {dir + "/folder.png", false},
      {dir + "/pipe.png", false},  // not a regular file; must not block either
      {dir + "/link-out.png", false},
      {dir + "/link-in.png", false},  // links are never followed below the library
      {lib + "/Linked/secret.png", false},
      {dir + "/../[WorkTools]/notes.png", false},  // back into the library, still refused
      {lib + "/Material/./[WorkTools]/notes.png", false},
      {lib + "//Material/[WorkTools]/notes.png", false},
      {dir + "/notes.png/", false},
      {lib + "/../icons/Material/[WorkTools]/notes.png", false},
      {(outside / "secret.png").string(), false},
      {data.string() + "/icons-other/x.png", false},  // shares only a prefix of the name
      {lib, false},
      {"Material/[WorkTools]/notes.png", false},
      {"", false},
      {dir + std::string("/notes.png\0.txt", 15), false},
  };
  for (const Case& c : cases) {
    auto reply = host.call("approve_icon_asset", {{"path", c.path}});
    if (c.approved) {
      ASSERT_TRUE(reply.has_value()) << c.path << ": " << reply.error();
      // fs::canonical throws for a missing path, so it is called only for approved cases, whose
      // files exist.
      const std::string canonical = fs::canonical(c.path).string();
      EXPECT_EQ(*reply, canonical);
      // Approval has a side effect as well as an answer: the host now allows the file under its
      // canonical path.
      EXPECT_TRUE(host.assets.is_allowed(canonical)) << c.path;
    } else {
      ASSERT_FALSE(reply.has_value()) << c.path << " answered " << reply->dump();
      EXPECT_EQ(reply.error(), kRefused) << c.path;
    }
  }
  // A refusal must leave nothing allowed either, which the error text alone would not show.
  EXPECT_FALSE(host.assets.is_allowed((outside / "secret.png").string()));
  EXPECT_FALSE(host.assets.is_allowed(fs::canonical(data / "icons-other" / "x.png").string()));
}

TEST_F(IconLibraryTest, LibraryReachedThroughALinkIsApprovedUnderBothNames) {
  // The library folder itself may be a link: paths under its own name and under its target
  // both name the same files, and the answer is the canonical one.
  const fs::path target = outside / "library";
  image(target / "Pack" / "worktools" / "a.png");
  fs::create_directory_symlink(target, library);
  const std::string canonical = (target / "Pack" / "worktools" / "a.png").string();
  for (const fs::path& p : {library / "Pack/worktools/a.png", target / "Pack/worktools/a.png"})
    EXPECT_EQ(call_ok("approve_icon_asset", {{"path", p.string()}}), canonical);
  // The folder is called Pack and the request says pack, so pack names match without regard to
  // case.
  EXPECT_EQ(call_ok("get_icons_in_pack", {{"module", "worktools"}, {"pack", "pack"}}),
            Json::array({canonical}));
}

TEST_F(IconLibraryTest, ModuleFolderIsFoundByNameOrBracketedNameInAnyCase) {
  struct Case {
    std::vector<std::string> folders;  // created in the pack
    std::string expected;              // the folder whose icon is listed, or none
  };
  const std::vector<Case> cases = {
      {{"worktools"}, "worktools"},
      {{"WorkTools"}, "WorkTools"},
      {{"[worktools]"}, "[worktools]"},
      {{"[WORKTOOLS]"}, "[WORKTOOLS]"},
      {{"[worktools", "worktools]", "worktools2", "[[worktools]]", " worktools"}, ""},
  };
  // Each case gets a pack of its own, pack0, pack1 and so on, so a folder made for one case cannot
  // satisfy the next.
  int n = 0;
  for (const Case& c : cases) {
    const std::string pack = "pack" + std::to_string(n++);
    // The last case puts five near misses side by side: a lone bracket at either end, an extra
    // digit, doubled brackets and a leading blank. None of them may match.
    for (const auto& folder : c.folders) image(library / pack / folder / "icon.png");
    auto reply = host.call("get_icons_in_pack", {{"module", "WorkTools"}, {"pack", pack}});
    if (c.expected.empty()) {
      ASSERT_FALSE(reply.has_value()) << pack;
      EXPECT_EQ(reply.error(), "module folder not found");
    } else {
      ASSERT_TRUE(reply.has_value()) << pack << ": " << reply.error();
      EXPECT_EQ(*reply, Json::array({(library / pack / c.expected / "icon.png").string()}));
    }
  }

  // A link or a file with the module's name is no module folder.
  image(outside / "real" / "icon.png");
  fs::create_directories(library / "linked");
  fs::create_directory_symlink(outside / "real", library / "linked" / "worktools");
  // This makes a regular file named worktools, not a folder with an icon in it.
  image(library / "plain" / "worktools");
  for (const char* pack : {"linked", "plain"})
    EXPECT_EQ(error_of("get_icons_in_pack", {{"module", "worktools"}, {"pack", pack}}),
              "module folder not found");
}

TEST_F(IconLibraryTest, PackListingWithPreviews) {
  // Material: more entries than previews, some not approvable.
  const fs::path material = library / "Material" / "[WorkTools]";
  for (const char* name : {"a.png", "b.svg", "c.tiff", "d.ico", "e.gif", "f.webp", "g.bmp"})
    image(material / name);
  fs::create_directories(material / "sub.png");
  image(library / "Material" / "notes" / "other.png");  // another module's icons
  // A folder without the module still counts as a pack and is listed with empty previews. The
  // hidden folder, the loose file and the linked folder below are not packs at all.
  fs::create_directories(library / "NoModule" / "media");
  fs::create_directories(library / ".hidden" / "worktools");
  image(library / "loose.png");
  image(outside / "pack" / "worktools" / "x.png");
  fs::create_directory_symlink(outside / "pack", library / "LinkedPack");

  // c.tiff fails by its extension, and sub.png because it is a folder.
  auto approvable = [](const std::string& name) { return name != "c.tiff" && name != "sub.png"; };
  const auto names = listing(material);
  std::vector<std::string> all, previews;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!approvable(names[i])) continue;
    const std::string path = (material / names[i]).string();
    all.push_back(path);
    // The limit applies to the position in the listing, not to the number of previews found. If
    // c.tiff and sub.png are both among the first four entries, only two previews remain; later
    // icons do not move up.
    if (i < 4) previews.push_back(path);
  }

  const Json packs = call_ok("get_icon_packs", {{"module", "worktools"}});
  std::vector<std::string> expected_order;
  for (const auto& name : listing(library))
    if (name == "Material" || name == "NoModule") expected_order.push_back(name);
  ASSERT_EQ(packs.size(), 2u) << packs.dump();
  for (std::size_t i = 0; i < packs.size(); ++i) {
    EXPECT_EQ(packs[i]["name"], expected_order[i]);
    const Json want = expected_order[i] == "Material" ? Json(previews) : Json::array();
    EXPECT_EQ(packs[i]["previews"], want) << packs[i].dump();
  }
  // The text starts with a brace, so finding the key at index 1 proves that it is written first.
  EXPECT_EQ(packs[0].dump().find("\"name\""), 1u);  // name first, then previews
  // Listing the packs also allows each preview, with no separate approval call.
  for (const auto& p : previews) EXPECT_TRUE(host.assets.is_allowed(p));

  EXPECT_EQ(call_ok("get_icons_in_pack", {{"module", "worktools"}, {"pack", "material"}}),
            Json(all));
  EXPECT_EQ(error_of("get_icons_in_pack", {{"module", "worktools"}, {"pack", "NoModule"}}),
            "module folder not found");
  for (const char* pack : {"Missing", "LinkedPack", "loose.png"})
    EXPECT_EQ(error_of("get_icons_in_pack", {{"module", "worktools"}, {"pack", pack}}),
              "pack folder not found");
}

TEST_F(IconLibraryTest, NoLibraryFolderGivesEmptyLists) {
  // Used for a missing library and again for a file in its place. Asking for a pack then gives an
  // empty list, not the "pack folder not found" of an existing library.
  auto check_empty = [&] {
    EXPECT_EQ(call_ok("get_icon_packs", {{"module", "worktools"}}), Json::array());
    EXPECT_EQ(call_ok("get_icons_in_pack", {{"module", "worktools"}, {"pack", "Material"}}),
              Json::array());
    EXPECT_EQ(error_of("approve_icon_asset", {{"path", (library / "Material/a.png").string()}}),
              kRefused);
  };
  check_empty();
  EXPECT_FALSE(fs::exists(library));  // the commands never create the library
  write_text(library, "not a folder");
  check_empty();
}

// Runs `body` on a thread bound by file permissions: for root, a thread whose effective
// capabilities lack the two that bypass them (capabilities are per thread on Linux).
template <typename Body>
bool run_bound_by_permissions(Body body) {
  // Other users are already bound by file permissions, so the body can run on the calling thread.
  if (::geteuid() != 0) {
    body();
    return true;
  }
  bool dropped = false;
  // Only this thread gives up its capabilities, so the caller keeps its own and nothing has to be
  // restored. The join comes before dropped is read, so the flag needs no lock.
  std::thread worker([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads the capability bits over two 32-bit words, so the kernel
    // fills two elements.
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    // The two capabilities are numbers 1 and 2, so both bits lie in the first word and the cleared
    // mask is 6.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &header, data) != 0) return;
    // Set only after both system calls succeed; otherwise the body has not run and the caller must
    // skip.
    dropped = true;
    body();
  });
  worker.join();
  return dropped;
}

TEST_F(IconLibraryTest, FoldersThatCannotBeOpenedGiveEmptyLists) {
  image(library / "Locked" / "worktools" / "a.png");
  image(library / "Open" / "worktools" / "a.png");
  fs::permissions(library / "Locked", fs::perms::none);
  fs::permissions(library / "Open" / "worktools", fs::perms::none);
  const bool ran = run_bound_by_permissions([&] {
    // The two locks fail differently. With the pack closed, the module folder cannot be found in
    // it; with only the module folder closed, it is found but yields no icons.
    EXPECT_EQ(error_of("get_icons_in_pack", {{"module", "worktools"}, {"pack", "Locked"}}),
              "module folder not found");
    EXPECT_EQ(call_ok("get_icons_in_pack", {{"module", "worktools"}, {"pack", "Open"}}),
              Json::array());
    std::set<std::string> names;
    for (const auto& pack : call_ok("get_icon_packs", {{"module", "worktools"}})) {
      names.insert(pack["name"].get<std::string>());
      EXPECT_EQ(pack["previews"], Json::array()) << pack.dump();
    }
    EXPECT_EQ(names, (std::set<std::string>{"Locked", "Open"}));
  });
  // Permissions come back before the skip, because GTEST_SKIP returns from the test and would
  // leave closed folders behind.
  fs::permissions(library / "Locked", fs::perms::owner_all);
  fs::permissions(library / "Open" / "worktools", fs::perms::owner_all);
  if (!ran) GTEST_SKIP() << "cannot give up the permission override";
}

}  // namespace
}  // namespace oxle::test
