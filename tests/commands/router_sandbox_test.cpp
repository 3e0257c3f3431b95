#include "support/router_sandbox.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/framework_commands.h"

namespace oxle {
namespace {

// Every command the page may name, called through the whole route with arguments of the wrong
// shape, answers exactly once with a decoding or "not found" text: never the fixed text of a
// failure that escaped its command, and nothing leaves the process.
TEST(RouterSandbox, EveryCommandAnswersMalformedArgumentsOnce) {
  std::vector<std::string_view> names = registry_command_names();
  for (auto n : framework::framework_command_names()) names.push_back(n);
  for (const char* args : {"{}", "[]", "\"text\"", "7", "null", R"({"relativePath":7,"key":[]})"}) {
    test::RouterSandbox sandbox;
    sandbox.add_sample_files();
    for (auto name : names) {
      const std::string request =
          std::string(R"({"cmd":")") + std::string(name) + R"(","args":)" + args + "}";
      Reply answer = sandbox.call_text(request);  // throws unless answered exactly once
      if (!answer)
        EXPECT_EQ(answer.error().find("failed unexpectedly"), std::string::npos) << request;
    }
    for (const auto& done : sandbox.framework.done)
      EXPECT_FALSE(done.starts_with("exit") && done != "exit 0") << done;
  }
}

TEST(RouterSandbox, AChosenNotesFolderIsReachedThroughThePicker) {
  test::RouterSandbox sandbox;
  sandbox.add_sample_files();
  sandbox.host.dialogs.answers.emplace_back((sandbox.home.root() / "Notes").string());
  auto chosen = sandbox.call("notes_choose_folder", {{"createNew", false}});
  ASSERT_TRUE(chosen) << chosen.error();
  const std::string reference = (*chosen)["reference"];
  // The fuzz seeds name this folder: the clock double makes its identifier the same every run.
  EXPECT_EQ(reference, "@notes-1766059200000001000");
  const auto text = [&](const std::string& path) {
    Reply r = sandbox.call("notes_read", {{"relativePath", path}});
    return r ? "ok:" + r->get<std::string>() : r.error();
  };
  EXPECT_EQ(text(reference + "/a.md"), "ok:# A\n");
  EXPECT_EQ(text(reference + "/Journal.md/day.md"), "ok:day");
}

}  // namespace
}  // namespace oxle
