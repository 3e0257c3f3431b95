/*
 * Tests the framework's own commands, the router's handling of raw request text, and the thread
 * pool. The command and router tests go through `Routed`, which joins a fake service host and a
 * recording framework host to one router and turns each reply into a string for comparison. What
 * the framework was asked to do is read back from the recorder's `done` list. The pool tests use
 * real threads, with time limits on their condition waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/app_config.h"
#include "commands/framework_commands.h"
#include "commands/ipc_router.h"
#include "commands/thread_pool.h"
#include "support/fake_services.h"
#include "support/recording_framework_host.h"

namespace oxle {
namespace {

// The hosts are declared before the router because it is built from them; members are constructed
// in declaration order and destroyed in reverse, so the router goes first.
struct Routed {
  test::FakeHost services;
  test::RecordingFrameworkHost framework;
  IpcRouter router{services.registry, services.services, services.executor, &framework, nullptr,
                   config::main_window_may_call};

  // Sends one raw request and checks that it is answered exactly once before `handle_text`
  // returns. The callback writes to local variables, so a later reply would come too late to be
  // counted.
  std::string call_text(std::string_view request) {
    std::optional<Reply> answer;
    int answers = 0;
    router.handle_text(request, [&](Reply r) {
      ++answers;
      answer = std::move(r);
    });
    EXPECT_EQ(answers, 1) << request;
    // The expectation above does not stop the test, so this keeps a missing reply from being
    // dereferenced.
    if (!answer) return "<no answer>";
    return *answer ? "ok:" + (*answer)->dump() : answer->error();
  }
  std::string call(std::string_view name, std::string_view args) {
    // Doubled braces are fmt's escape for a single one. `args` is pasted in as raw JSON:
    // "anything" in quotes gives {"cmd":"plugin:app|version","args":"anything"}. The name is not
    // escaped and must not contain quotes or backslashes.
    return call_text(fmt::format(R"({{"cmd":"{}","args":{}}})", name, args));
  }
};

struct Case {
  const char* command;
  const char* args;
  const char* expected;  // "ok:<json>" or the error text
};

// Arguments that are not an object, such as [1,2], "text" or 7, behave like an object without
// keys, so the first required key is reported missing; `version` needs no key and succeeds. A code
// of the wrong type and a code too large for i32 give different errors. The scheme of an opened
// address is matched without regard to case, so HTTPS passes while file is refused.
TEST(FrameworkCommands, DecodeTheirArgumentsLikeRegistryCommands) {
  const Case cases[] = {
      {"plugin:event|listen", R"({"event":5,"handler":1})",
       "invalid args `event` for command `plugin:event|listen`: invalid type: integer `5`, "
       "expected a string"},
      {"plugin:event|listen", R"([1,2])",
       "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen "
       "missing required key event"},
      {"plugin:event|listen", R"({"event":"x","handler":1})", "ok:null"},
      {"plugin:event|unlisten", R"("text")",
       "invalid args `event` for command `plugin:event|unlisten`: command plugin:event|unlisten "
       "missing required key event"},
      {"plugin:event|emit", R"(7)",
       "invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing "
       "required key event"},
      {"plugin:event|emit", R"({"event":"e","payload":[1]})", "ok:null"},
      {"plugin:event|emit_to", R"({"event":"e"})",
       "invalid args `target` for command `plugin:event|emit_to`: command plugin:event|emit_to "
       "missing required key target"},
      {"plugin:process|exit", R"({"code":"x"})",
       "invalid args `code` for command `plugin:process|exit`: invalid type: string \"x\", "
       "expected i32"},
      {"plugin:process|exit", R"([0])",
       "invalid args `code` for command `plugin:process|exit`: command plugin:process|exit "
       "missing required key code"},
      {"plugin:process|exit", R"({"code":4294967296})",
       "invalid args `code` for command `plugin:process|exit`: invalid value: integer "
       "`4294967296`, expected i32"},
      {"plugin:shell|open", R"({"path":7})",
       "invalid args `path` for command `plugin:shell|open`: invalid type: integer `7`, expected "
       "a string"},
      {"plugin:shell|open", R"({"path":"file:///etc/passwd"})",
       "Only web, e-mail and telephone addresses can be opened."},
      {"plugin:shell|open", R"({"path":"HTTPS://example.com/"})", "ok:null"},
      {"plugin:app|version", R"("anything")", "ok:\"1.2.3\""},
      {"plugin:window|scale_factor", R"({})", "ok:2.0"},
  };
  for (const Case& c : cases) {
    // A new `Routed` for each case keeps state from one command out of the next.
    Routed r;
    EXPECT_EQ(r.call(c.command, c.args), c.expected) << c.command << " " << c.args;
  }
}

TEST(FrameworkCommands, OnlyAWellFormedExitEndsAnything) {
  Routed r;
  EXPECT_NE(r.call("plugin:process|exit", R"({"code":1.5})"), "ok:null");
  EXPECT_NE(r.call("plugin:process|restart", R"(null)"), "<no answer>");
  EXPECT_EQ(r.call("plugin:process|exit", R"({"code":-1})"), "ok:null");
  // The list holds accepted actions in call order. The refused code 1.5 left no entry, so it was
  // stopped before it reached the framework host.
  EXPECT_EQ(r.framework.done, (std::vector<std::string>{"restart", "exit -1"}));
}

TEST(FrameworkCommands, PlugInsThatWereNotAddedAreNotFound) {
  Routed r;
  // The arguments below are well formed, so the only reason left for a refusal is the plug-in that
  // is switched off.
  r.framework.process_plugin = false;
  r.framework.shell_plugin = false;
  EXPECT_EQ(r.call("plugin:process|exit", R"({"code":0})"),
            "Command plugin:process|exit not found");
  EXPECT_EQ(r.call("plugin:shell|open", R"({"path":"https://a"})"),
            "Command plugin:shell|open not found");
  EXPECT_TRUE(r.framework.done.empty());
}

TEST(Router, RefusesMalformedAndDeeplyNestedRequests) {
  Routed r;
  // The arguments object is itself one level, which leaves one less for the payload. With a limit
  // of 4, three nested arrays inside the object make 4 levels and pass; four arrays make 5 and are
  // refused. The enclosing request object is not counted.
  std::string deep_ok(kMaxArgumentDepth - 1, '[');
  deep_ok += std::string(kMaxArgumentDepth - 1, ']');
  std::string too_deep(kMaxArgumentDepth, '[');
  too_deep += std::string(kMaxArgumentDepth, ']');
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "Malformed request."},
      {R"([1])", "Malformed request."},
      {R"({"cmd":5})", "Malformed request."},
      {R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":)" + deep_ok + "}}",
       "ok:null"},
      {R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":)" + too_deep + "}}",
       "Command arguments are nested too deeply"},
      // Brackets inside texts are not nesting.
      {R"({"cmd":"plugin:event|emit","args":{"event":")" + too_deep + R"("}})", "ok:null"},
  };
  // One router serves all the requests in turn, so the accepted ones also show that it still works
  // after a refusal.
  for (const auto& [request, expected] : cases) EXPECT_EQ(r.call_text(request), expected) << request;
}

TEST(Router, ADecodedValueTooDeepIsRefusedToo) {
  Json v = Json::array();
  // Starts from one array and wraps it `kMaxArgumentDepth` + 10 times, which gives
  // `kMaxArgumentDepth` + 11 levels.
  for (std::size_t i = 0; i < kMaxArgumentDepth + 10; ++i) v = Json::array({std::move(v)});
  EXPECT_TRUE(nested_deeper_than(v, kMaxArgumentDepth));
  // Only containers count as levels: {"a": [1, 2]} has 2 and is not deeper than 2. In the next
  // check {"a": [[]]} has 3, because an empty array counts too.
  EXPECT_FALSE(nested_deeper_than(Json::object({{"a", Json::array({1, 2})}}), 2));
  EXPECT_TRUE(nested_deeper_than(Json::object({{"a", Json::array({Json::array()})}}), 2));
  Routed r;
  std::optional<Reply> answer;
  // `handle` takes an already decoded value, so no request text is scanned on this path and the
  // limit must be enforced on the value itself.
  r.router.handle("plugin:event|emit", Json::object({{"event", "e"}, {"payload", v}}),
                  [&](Reply a) { answer = std::move(a); });
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error(), "Command arguments are nested too deeply");
}

TEST(ThreadPool, AJobThatThrowsLeavesThePoolWorking) {
  // A single thread makes the test strict: if the exception ended it, nobody would be left to run
  // the second job.
  ThreadPool pool(1);
  std::mutex m;
  std::condition_variable cv;
  bool ran = false;
  pool.submit([] { throw std::runtime_error("boom"); });
  pool.submit([&] {
    std::lock_guard lock(m);
    ran = true;
    cv.notify_one();
  });
  std::unique_lock lock(m);
  // The predicate covers a job that finished before the wait began, when its notification would
  // have gone unheard. The time limit makes a dead pool fail the test instead of blocking it.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return ran; }));
}

// Jobs that each wait for all the others need as many threads awake at once as there are jobs:
// a burst must wake a thread for every job that no awake thread can take.
TEST(ThreadPool, ABurstWakesAThreadForEveryJobItNeeds) {
  // The pool outlives the rounds, so later bursts meet threads that have already run jobs and may
  // have gone back to sleep.
  ThreadPool pool(4);
  for (int round = 0; round < 50; ++round) {
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    int done = 0;
    for (int i = 0; i < 4; ++i) {
      pool.submit([&] {
        std::unique_lock lock(m);
        ++arrived;
        cv.notify_all();
        // Waiting releases `m`, which lets the other jobs enter and raise `arrived`. The fourth
        // finds the count at 4 and passes straight through.
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == 4; });
        ++done;
        cv.notify_all();
      });
    }
    std::unique_lock lock(m);
    // The jobs refer to this round's local variables, so a successful round ends only after all
    // four have counted themselves done.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done == 4; }));
    ASSERT_EQ(arrived, 4) << "round " << round;
  }
}

TEST(ThreadPool, JobsFromManyThreadsAllRun) {
  // Declared outside the block so that it outlives the pool, whose remaining jobs still increment
  // it during destruction.
  std::atomic<int> ran{0};
  {
    ThreadPool pool(3);
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; ++t)
      submitters.emplace_back([&] {
        for (int i = 0; i < 500; ++i) pool.submit([&] { ++ran; });
      });
    // The submitters must be finished before the pool is destroyed, or they would call `submit` on
    // a dying object. Together they queue 4 × 500 = 2000 jobs for three threads.
    for (auto& t : submitters) t.join();
  }  // the pool finishes its queue before it is gone
  EXPECT_EQ(ran.load(), 2000);
}

}  // namespace
}  // namespace oxle
