/*
 * Tests the way a command name and JSON arguments become exactly one reply. Table cases send
 * requests through an `IpcRouter` over a small probe registry and compare the full reply text, so
 * the wording of errors is part of the contract. Further tests use the real registry, the argument
 * decoder on its own, and `dispatch` directly for concurrency and throwing handlers. `FakeHost`
 * supplies the services and executor, and the tests that look at a reply expect it to have arrived
 * when the call returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/app_config.h"
#include "commands/command_registry.h"
#include "app/registry.h"
#include "commands/ipc_router.h"
#include "support/fake_services.h"

namespace oxle {
namespace {

// A registry of probe commands, one per argument kind, that echo what they decoded.
CommandRegistry probe_registry() {
  CommandRegistry r;
  r.add("notes_read", RunMode::Request,
        [](Call& c) -> Reply { return Json(c.args.text("relativePath")); });
  r.add("notes_write", RunMode::Request, [](Call& c) -> Reply {
    Json out;
    out["relativePath"] = c.args.text("relativePath");
    out["content"] = c.args.text("content");
    // A missing optional is echoed as the text "absent", which makes it visible in the expected
    // JSON and distinct from false or an empty string.
    auto expected = c.args.optional_text("expectedContent");
    auto create = c.args.optional_flag("createOnly");
    out["expected"] = expected ? Json(*expected) : Json("absent");
    out["createOnly"] = create ? Json(*create) : Json("absent");
    return out;
  });
  // The discarded calls still matter, because each one fails on a missing or mistyped argument.
  // They run in this order, so the first bad argument decides the error; only `offset` is echoed.
  r.add("media_browse", RunMode::Request, [](Call& c) -> Reply {
    (void)c.args.text("rootId");
    (void)c.args.text("relativePath");
    auto offset = c.args.count("offset");
    (void)c.args.flag("descending");
    (void)c.args.text("query");
    return Json(offset);
  });
  r.add("steam_launch_game", RunMode::AsyncBlocking,
        [](Call& c) -> Reply { return Json(c.args.app_id("appId")); });
  return r;
}

struct Case {
  // Also used as the suffix of the generated test name, so it must be unique in the table and
  // consist of letters, digits and underscores.
  const char* name;
  const char* command;
  const char* args;
  const char* expected;  // "ok:<json>" or the error text
  // GoogleTest finds this through argument-dependent lookup and prints the case name instead of
  // the raw bytes of the struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DispatchTexts : public ::testing::TestWithParam<Case> {};

TEST_P(DispatchTexts, AnswersWithTheExactText) {
  const Case& c = GetParam();
  CommandRegistry registry = probe_registry();
  test::FakeHost host;
  IpcRouter router(registry, host.services, host.executor, nullptr, nullptr,
                   config::main_window_may_call);
  std::optional<Reply> answer;
  router.handle(c.command, Json::parse(c.args), [&](Reply r) { answer = std::move(r); });
  // Stops the test here if no reply has arrived, since the next line dereferences the optional.
  ASSERT_TRUE(answer.has_value());
  // The "ok:" prefix keeps a successful text result from being mistaken for an error with the same
  // words.
  const std::string got = *answer ? "ok:" + (*answer)->dump() : answer->error();
  EXPECT_EQ(got, c.expected);
}

// Some cases fix an order of checks. In `first_failure_in_order` the content has the wrong type
// too, but `relativePath` is decoded first and is the one reported. Permission comes before
// lookup: "notes_read2" is stopped by the ACL, while "vault_lock" is permitted and only then found
// to be missing from the probe registry. The app id cases sit on the edge of 32 bits: 4294967295
// is the largest u32, and one more is refused rather than wrapped to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispatchTexts,
    ::testing::Values(
        Case{"missing_key", "notes_read", "{}",
             "invalid args `relativePath` for command `notes_read`: command notes_read missing "
             "required key relativePath"},
        Case{"number_for_text", "notes_read", R"({"relativePath": 3})",
             "invalid args `relativePath` for command `notes_read`: invalid type: integer `3`, "
             "expected a string"},
        Case{"text_ok", "notes_read", R"({"relativePath": "a.md", "extra": 1})", "ok:\"a.md\""},
        Case{"optionals_absent", "notes_write", R"({"relativePath": "a", "content": "b"})",
             R"(ok:{"content":"b","createOnly":"absent","expected":"absent","relativePath":"a"})"},
        Case{"optional_null_is_absent", "notes_write",
             R"({"relativePath": "a", "content": "b", "expectedContent": null, "createOnly": null})",
             R"(ok:{"content":"b","createOnly":"absent","expected":"absent","relativePath":"a"})"},
        Case{"optional_wrong_kind", "notes_write",
             R"({"relativePath": "a", "content": "b", "createOnly": "yes"})",
             "invalid args `createOnly` for command `notes_write`: invalid type: string \"yes\", "
             "expected a boolean"},
        Case{"first_failure_in_order", "notes_write", R"({"content": 1})",
             "invalid args `relativePath` for command `notes_write`: command notes_write missing "
             "required key relativePath"},
        Case{"fractional_count", "media_browse",
             R"({"rootId":"music","relativePath":"","offset":3.5,"descending":false,"query":""})",
             "invalid args `offset` for command `media_browse`: invalid type: floating point "
             "`3.5`, expected u64"},
        Case{"negative_count", "media_browse",
             R"({"rootId":"music","relativePath":"","offset":-1,"descending":false,"query":""})",
             "invalid args `offset` for command `media_browse`: invalid value: integer `-1`, "
             "expected u64"},
        Case{"missing_query", "media_browse",
             R"({"rootId":"music","relativePath":"","offset":0,"descending":false})",
             "invalid args `query` for command `media_browse`: command media_browse missing "
             "required key query"},
        Case{"app_id_max", "steam_launch_game", R"({"appId": 4294967295})", "ok:4294967295"},
        Case{"app_id_one_above", "steam_launch_game", R"({"appId": 4294967296})",
             "invalid args `appId` for command `steam_launch_game`: invalid value: integer "
             "`4294967296`, expected u32"},
        Case{"other_case", "Notes_read", R"({"relativePath": "a"})",
             "Command Notes_read not allowed by ACL"},
        Case{"trailing_text", "notes_read2", R"({"relativePath": "a"})",
             "Command notes_read2 not allowed by ACL"},
        Case{"permitted_but_not_built", "vault_lock", "{}", "Command vault_lock not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatch, EveryRegistryNameIsPermittedAndEveryBuiltCommandIsListed) {
  const auto& names = registry_command_names();
  // Adding or removing a registry name means changing this number as well as the permissions
  // checked below.
  EXPECT_EQ(names.size(), 51u);
  for (auto n : names) {
    EXPECT_TRUE(config::main_window_may_call(n)) << n;
    // Both length limits are inclusive: names of 10 and of 29 characters pass.
    EXPECT_GE(n.size(), 10u) << n;
    EXPECT_LE(n.size(), 29u) << n;
  }
  CommandRegistry built = build_command_registry();
  for (const char* probe : {"set_auto_dismiss", "set_restore_to_cursor_monitor"})
    EXPECT_TRUE(built.contains(probe)) << probe;
}

TEST(Dispatch, CountsBuiltInCodeDecodeLikeThoseFromThePage) {
  // A number built in C++ is a signed JSON integer; text from the page parses as unsigned.
  Args built("media_browse", Json{{"offset", 5}, {"appId", 7}});
  EXPECT_EQ(built.count("offset"), 5u);
  EXPECT_EQ(built.app_id("appId"), 7u);
  // Converted straight to an unsigned type, -5 would wrap to a huge count; the decoder has to
  // throw instead.
  Args negative("media_browse", Json{{"offset", -5}});
  EXPECT_THROW(negative.count("offset"), ArgsError);
}

// Goes through the real commands and then reads the host's flags, so it covers both decoding and
// storing. One flag is set to false and the other to true, so a command that ignored its argument
// and stored a fixed value for both would be caught.
TEST(Dispatch, FlagsAreStoredByTheirCommands) {
  test::FakeHost host;
  ASSERT_TRUE(host.call("set_auto_dismiss", {{"enabled", false}}));
  EXPECT_FALSE(host.flags.auto_dismiss.load());
  ASSERT_TRUE(host.call("set_restore_to_cursor_monitor", {{"enabled", true}}));
  EXPECT_TRUE(host.flags.restore_to_cursor_monitor.load());
  // An empty object lacks the required key, so the command must answer with an error.
  auto bad = host.call("set_auto_dismiss", Json::object());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "invalid args `enabled` for command `set_auto_dismiss`: command set_auto_dismiss "
            "missing required key enabled");
}

TEST(Dispatch, TwoRequestsOfOneCommandRunAtTheSameTime) {
  CommandRegistry r;
  std::atomic<int> inside{0};
  std::atomic<int> peak{0};
  r.add("notes_read", RunMode::Request, [&](Call&) -> Reply {
    int now = ++inside;
    peak = std::max(peak.load(), now);
    // Each handler lingers until it has seen a second one inside, for at most 200 sleeps of 1 ms.
    // If requests of one command ran one after another, `inside` would never pass 1 and `peak`
    // would stay at 1; the limit turns that into a failed expectation instead of a hang.
    for (int i = 0; i < 200 && peak.load() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --inside;
    return Json(nullptr);
  });
  test::FakeHost host;
  auto call = [&] {
    r.dispatch("notes_read", Json::object(), host.services, host.executor, nullptr, [](Reply) {});
  };
  // Both threads dispatch through the same registry and host, and both are joined before `peak` is
  // read.
  std::thread a(call), b(call);
  a.join();
  b.join();
  EXPECT_EQ(peak.load(), 2);
}

TEST(Dispatch, AHandlerThatThrowsStillAnswersOnce) {
  CommandRegistry r;
  // The exception's own text, "boom", must not appear in the reply; the caller gets a fixed
  // sentence with the command name.
  r.add("notes_read", RunMode::Async, [](Call&) -> Reply { throw std::runtime_error("boom"); });
  test::FakeHost host;
  int answers = 0;
  std::string text;
  // `dispatch` returns true although the handler throws: the failure is told through the reply,
  // not through the return value.
  EXPECT_TRUE(r.dispatch("notes_read", Json::object(), host.services, host.executor, nullptr,
                         [&](Reply a) {
                           ++answers;
                           text = a.error();
                         }));
  // Counting the calls, rather than keeping just the last text, also catches a second answer.
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(text, "Command notes_read failed unexpectedly");
}

}  // namespace
}  // namespace oxle
