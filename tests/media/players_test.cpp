/*
 * Covers the way from a media file or stream to an external player: resolving a file, checking a
 * program, approving it through a picker and launching it. An approval is stored in the config
 * folder, one file for audio and one for video, and launching compares the requested program with
 * it. A launch therefore works only after a successful choose() for the same kind. Most launches
 * go to the fake host's recording launcher; one test swaps in the system launcher and runs a small
 * shell script as the player. The last test checks stream addresses directly, without a host.
 */
#include "media/players.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "media/roots.h"
#include "media/stream_url.h"
#include "platform/launcher.h"
#include "support/fake_services.h"
#include "support/temp_home.h"

namespace oxle::media {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApproveAgain =
    "Choose and approve this external player again in Media settings.";
constexpr const char* kOnlyServer =
    "Only streams from the configured Media server can open in the external player.";

class ExternalPlayersTest : public ::testing::Test {
 protected:
  test::TempHome home;
  test::FakeHost host;
  fs::path base = fs::canonical(home.root());
  fs::path music = base / "Music";
  fs::path config = home.config_home() / "app.velmoran.oxle";

  void SetUp() override {
    // Makes rootId "music" lead to the music folder below.
    test::write_text(home.config_home() / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    test::write_text(music / "song.mp3", "id3");
    test::write_text(music / "clip.mkv", "mkv");
  }

  // A player that writes its own name and its argument into `record`.
  fs::path player(const std::string& name, const fs::path& record) {
    const fs::path path = base / "bin" / name;
    // The script writes to a .part file and renames it at the end, so a test that waits for the
    // record to exist cannot read it half written.
    test::write_text(path, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$0\" \"$1\" > '" + record.string() +
                               ".part'\nmv '" + record.string() + ".part' '" + record.string() +
                               "'\n");
    // The check for player programs needs the execute permission, and so does actually starting
    // the script.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // Queues the answer the fake dialog will give and then runs the command. An empty optional
  // stands for a cancelled dialog.
  Reply choose(bool video, const std::optional<std::string>& answer) {
    host.dialogs.answers.push_back(answer);
    return host.call("choose_external_player", {{"video", video}});
  }

  Reply launch(Json args) { return host.call("launch_external_player", args); }
};

TEST_F(ExternalPlayersTest, ResolveApprovesExactlyTheMediaFile) {
  test::write_text(music / "notes.txt", "text");
  fs::create_directories(music / "folder.mp4");
  fs::create_symlink(music / "song.mp3", music / "alias.mp3");
  auto ok = host.call("media_resolve", {{"rootId", "music"}, {"relativePath", "song.mp3"}});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, (music / "song.mp3").string());
  EXPECT_TRUE(host.assets.is_allowed((music / "song.mp3").string()));
  // Approval covers the one resolved file and not its folder: the neighbouring clip.mkv stays
  // closed.
  EXPECT_FALSE(host.assets.is_allowed((music / "clip.mkv").string()));

  struct Case {
    const char* path;
    const char* message;
  };
  // folder.mp4 has a video name but is a directory, so the kind given by the name is not enough.
  // alias.mp3 is refused although its target is in the same folder.
  for (const Case& c : {Case{"notes.txt", "Unsupported Media file"},
                        Case{"folder.mp4", "Unsupported Media file"},
                        Case{"alias.mp3", "Media path escapes its approved folder"},
                        Case{"/etc/passwd", "Media paths must be relative to an approved folder"}}) {
    auto r = host.call("media_resolve", {{"rootId", "music"}, {"relativePath", c.path}});
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.message) << c.path;
  }
  auto unknown = host.call("media_resolve", {{"rootId", "nope"}, {"relativePath", "song.mp3"}});
  EXPECT_EQ(unknown.error(), "Unknown Media folder");
}

TEST_F(ExternalPlayersTest, TheExecutableCheck) {
  const fs::path program = player("mpv", base / "unused");
  test::write_text(base / "bin/readme", "not a program");
  fs::create_symlink(program, base / "bin/player-link");
  // Comparing the result with a string holds only if it carries a value, so a refusal fails this
  // line.
  EXPECT_EQ(check_player_executable(program.string()), program.string());
  // A link is approved as the program it leads to.
  EXPECT_EQ(check_player_executable((base / "bin/player-link").string()), program.string());
  // readme never got the execute permission that player() sets. The folder bin is refused with the
  // same text, while a path that does not exist gives the system's own error.
  EXPECT_EQ(check_player_executable((base / "bin/readme").string()).error(),
            "Choose a local program file.");
  EXPECT_EQ(check_player_executable((base / "bin").string()).error(),
            "Choose a local program file.");
  EXPECT_EQ(check_player_executable((base / "bin/gone").string()).error(),
            "No such file or directory (os error 2)");
}

TEST_F(ExternalPlayersTest, ChoosingApprovesThePickedProgramAndKeepsTheOldApprovalOnFailure) {
  const fs::path program = player("vlc", base / "unused");
  // Runs with the flag on and off, because the picker must put auto_dismiss back to what it was. A
  // version that just set it to a fixed value afterwards would fail one of the two rounds.
  for (bool dismiss_before : {true, false}) {
    host.flags.auto_dismiss = dismiss_before;
    auto chosen = choose(true, program.string());
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, program.string());
    EXPECT_EQ(host.flags.auto_dismiss.load(), dismiss_before);
  }
  EXPECT_EQ(host.dialogs.titles.back(), "Approve external video player");
  const std::string stored = test::read_text(config / "approved-video-player.json");
  // The approval file holds nothing but the program's path, as a JSON string.
  EXPECT_EQ(stored, Json(program.string()).dump());
  EXPECT_FALSE(fs::exists(config / "approved-audio-player.json"));

  // Cancelling is a successful call that returns null, not an error.
  auto cancelled = choose(true, std::nullopt);
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_TRUE(cancelled->is_null());
  test::write_text(base / "plain.txt", "x");
  auto refused = choose(true, (base / "plain.txt").string());
  EXPECT_EQ(refused.error(), "Choose a local program file.");
  // Neither the cancelled nor the refused choice may have touched the earlier approval.
  EXPECT_EQ(test::read_text(config / "approved-video-player.json"), stored);

  auto audio = choose(false, program.string());
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_EQ(host.dialogs.titles.back(), "Approve external audio player");

  // One media picker at a time, shared with adding a folder.
  std::lock_guard other_picker(media_picker_lock());
  Reply busy;
  // The call runs on another thread because this one holds the picker lock, and a thread may not
  // try a plain mutex it already owns. join() comes before busy is read, so the two threads never
  // use it at once.
  std::thread([&] { busy = choose(true, program.string()); }).join();
  EXPECT_EQ(busy.error(), "A Media picker is already open");
}

TEST_F(ExternalPlayersTest, LaunchStartsTheApprovedProgramWithTheFileAsItsOnlyArgument) {
  const fs::path record = base / "record.txt";
  const fs::path program = player("audacious", record);
  ASSERT_TRUE(choose(false, program.string()));
  // Replaces the recording launcher, so that the script really runs.
  host.services.launcher = &platform::system_launcher();
  auto started = launch({{"path", program.string()},
                         {"video", false},
                         {"rootId", "music"},
                         {"relativePath", "song.mp3"}});
  ASSERT_TRUE(started) << started.error();
  // The player runs on its own after the launch call returns, so wait for its record, at most 200
  // times 25 ms, or 5 seconds.
  for (int i = 0; i < 200 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // The script prints $0 and $1 on separate lines: the program's path, then the media file's full
  // path.
  EXPECT_EQ(test::read_text(record), program.string() + "\n" + (music / "song.mp3").string() + "\n");
}

TEST_F(ExternalPlayersTest, LaunchRefusesAnythingButTheApprovedProgramAndOneCheckedSource) {
  const fs::path program = player("vlc", base / "unused");
  // Differs from the approved program only in case, to show that paths are compared exactly.
  const fs::path upper = player("VLC", base / "unused");
  const Json local = {{"rootId", "music"}, {"relativePath", "song.mp3"}};
  // source is taken by value, so each call extends its own copy and local can be used again.
  auto args = [&](const fs::path& p, bool video, Json source) {
    source["path"] = p.string();
    source["video"] = video;
    return source;
  };
  EXPECT_EQ(launch(args(program, false, local)).error(), kApproveAgain);  // nothing approved yet
  ASSERT_TRUE(choose(false, program.string()));
  // Both kinds are approved before the table runs, so a refusal there cannot come from a missing
  // approval.
  ASSERT_TRUE(choose(true, program.string()));

  struct Case {
    const char* what;
    Json args;
    std::string message;
  };
  // A source is either rootId with relativePath or url alone; any other mix gets the same message.
  // The program is approved in the rows about sources, so those reach the source checks. Messages
  // are compared exactly: "Unsupported Media file." has a full stop here, unlike the text from
  // media_resolve.
  const Case cases[] = {
      {"another program", args(upper, false, local), kApproveAgain},
      {"the audio approval only counts for audio", args(upper, true, local), kApproveAgain},
      {"no source", args(program, false, Json::object()), "Choose one Media source."},
      {"two sources", args(program, false, {{"rootId", "music"}, {"relativePath", "song.mp3"},
                                            {"url", "http://h/Audio/1/stream.mp3"}}),
       "Choose one Media source."},
      {"half a local source", args(program, false, {{"relativePath", "song.mp3"}}),
       "Choose one Media source."},
      {"a root with a stream", args(program, false, {{"rootId", "music"}, {"url", "http://h"}}),
       "Choose one Media source."},
      {"audio for the video player", args(program, true, local), "Unsupported Media file."},
      {"a missing file", args(program, false, {{"rootId", "music"}, {"relativePath", "gone.mp3"}}),
       "No such file or directory (os error 2)"},
      {"a stream with no server", args(program, false, {{"url", "http://h/Audio/1/stream.mp3"}}),
       "No Media server is configured."},
  };
  for (const Case& c : cases) EXPECT_EQ(launch(c.args).error(), c.message) << c.what;

  // A replaced program needs a new approval: here it is gone altogether.
  fs::remove(program);
  // The approval is still stored at this point. The launch fails because the program itself is
  // checked again each time.
  EXPECT_EQ(launch(args(program, false, local)).error(), "No such file or directory (os error 2)");
  // Covers the whole test: none of the refused launches above may have started anything.
  EXPECT_TRUE(host.launcher.spawned.empty());
}

TEST_F(ExternalPlayersTest, LaunchOfAStreamOfTheConfiguredServer) {
  const fs::path program = player("mpv", base / "unused");
  ASSERT_TRUE(choose(true, program.string()));
  // The config starts with a UTF-8 byte order mark, which must not stop it from being read. Its
  // address has no scheme, has capitals in the host and ends in a slash, yet it must match the
  // lower-case http stream below.
  test::write_text(config / "jellyfin_config.json", "\xEF\xBB\xBF{\"serverUrl\": \"Media.LAN:8096/jf/\"}");
  auto ok = launch({{"path", program.string()},
                    {"video", true},
                    {"url", "http://media.lan:8096/jf/Videos/ab_C-9/stream.mp4?static=true&api_key=k"}});
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(host.launcher.spawned.size(), 1u);
  // The recorded command is the program followed by the stream address as one argument, with its
  // query intact.
  EXPECT_EQ(host.launcher.spawned[0],
            (std::vector<std::string>{program.string(),
                                      "http://media.lan:8096/jf/Videos/ab_C-9/stream.mp4?static=true&api_key=k"}));

  // The store's own read errors pass through; a document without the address names no server.
  test::write_text(config / "jellyfin_config.json", "{\"serverUrl\": ");
  // The program is approved, so the launch gets as far as reading the config, and the store's
  // message comes back instead of one about the server.
  auto broken = launch({{"path", program.string()}, {"video", true}, {"url", "http://x"}});
  EXPECT_TRUE(broken.error().starts_with("Cannot recover")) << broken.error();
  // Valid JSON, but an array with no serverUrl member, so it counts as having no server rather
  // than as a damaged file.
  test::write_text(config / "jellyfin_config.json", "[\"Media.LAN:8096\"]");
  EXPECT_EQ(launch({{"path", program.string()}, {"video", true}, {"url", "http://x"}}).error(),
            "No Media server is configured.");
}

TEST(PlayerStreamUrl, AcceptsOnlyTheServersOwnStreamForm) {
  struct Case {
    const char* server;
    const char* stream;
    bool video;
    std::string result;  // the normalised stream, or the message
  };
  const std::string ok = "http://192.168.1.5:8096/Audio/a_B-9/stream.mp3?static=true&api_key=k";
  // Scheme, host, port and path prefix must match the server, and the rest must be Audio or
  // Videos, one plain id and a stream file, with the folder fitting the video flag. An encoded
  // slash in the id, an empty id, a fragment or login data is refused. The default port is dropped
  // from the result: example.com:443 becomes example.com. A blank server counts as none
  // configured, and port 99999 is above the highest possible 65535. In the last row the server h
  // is acceptable, so the fault lies with the stream.
  const Case cases[] = {
      {"192.168.1.5:8096", "http://192.168.1.5:8096/Audio/a_B-9/stream.mp3?static=true&api_key=k",
       false, ok},
      {"http://192.168.1.5:8096/", "HTTP://192.168.1.5:8096/Audio/a_B-9/stream.mp3?static=true&api_key=k",
       false, ok},
      {"192.168.1.5:8096", "https://192.168.1.5:8096/Audio/a/stream.mp3", false, kOnlyServer},
      {"192.168.1.5:8096", "http://192.168.1.5:8097/Audio/a/stream.mp3", false, kOnlyServer},
      {"192.168.1.5:8096", "http://192.168.1.6:8096/Audio/a/stream.mp3", false, kOnlyServer},
      {"192.168.1.5:8096", "http://192.168.1.5:8096/Audio/a/b/stream.mp3", false, kOnlyServer},
      {"192.168.1.5:8096", "http://192.168.1.5:8096/Audio/a%2Fb/stream.mp3", false, kOnlyServer},
      {"192.168.1.5:8096", "http://192.168.1.5:8096/Audio//stream.mp3", false, kOnlyServer},
      {"192.168.1.5:8096", "http://192.168.1.5:8096/Videos/a/stream.mp4", false, kOnlyServer},
      {"192.168.1.5:8096", "http://192.168.1.5:8096/Audio/a/stream.mp3", true, kOnlyServer},
      {"192.168.1.5:8096", "http://192.168.1.5:8096/Audio/a/stream.mp3#t=1", false, kOnlyServer},
      {"192.168.1.5:8096", "http://u:p@192.168.1.5:8096/Audio/a/stream.mp3", false, kOnlyServer},
      {"192.168.1.5:8096", "ftp://192.168.1.5:8096/Audio/a/stream.mp3", false, kOnlyServer},
      // A path prefix, with its trailing slash dropped; the default port is the same port.
      {"https://example.com/jellyfin/", "https://example.com:443/jellyfin/Videos/x1/stream.mp4",
       true, "https://example.com/jellyfin/Videos/x1/stream.mp4"},
      {"https://example.com/jellyfin/", "https://example.com/Videos/x1/stream.mp4", true,
       kOnlyServer},
      {"ws://example.com", "http://example.com/Audio/a/stream.mp3", false, kOnlyServer},
      {"jellyfin://example.com", "http://example.com/Audio/a/stream.mp3", false, kOnlyServer},
      {"http://[fd00::1]:8096", "http://[fd00::1]:8096/Audio/a/stream.mp3", false,
       "http://[fd00::1]:8096/Audio/a/stream.mp3"},
      {"  \t ", "http://h/Audio/a/stream.mp3", false, "No Media server is configured."},
      {"http://h:99999", "http://h/Audio/a/stream.mp3", false, "Invalid Media server address."},
      {"h", "not a url", false, "Invalid Media stream."},
  };
  for (const Case& c : cases) {
    auto r = check_player_stream_url(c.server, c.stream, c.video);
    // Accepted addresses and messages share one column. They cannot be confused, because an
    // accepted result begins with http and no message does.
    EXPECT_EQ(r ? *r : r.error(), c.result) << c.server << " " << c.stream;
  }
}

}  // namespace
}  // namespace oxle::media
