// Doubles of the host's services for command tests.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/channel.h"
#include "app/registry.h"
#include "commands/command_registry.h"
#include "commands/process_exit.h"
#include "commands/prompt_window.h"
#include "commands/services.h"
#include "host/asset_scope.h"
#include "platform/desktop_settings.h"
#include "platform/dialogs.h"
#include "platform/http_client.h"
#include "platform/launcher.h"
#include "platform/user_verifier.h"
#include "window/appearance.h"

namespace oxle::test {

// Answers pickers from a queue of prepared answers; records every title it was shown.
class FakeDialogs : public platform::Dialogs {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> titles;
  std::optional<std::string> start_folder;  // where the last folder picker opened
  std::optional<std::string> pick_folder(const std::string& title,
                                         const std::optional<std::string>& start) override {
    start_folder = start;
    return next(title);
  }
  std::optional<std::string> pick_file(const std::string& title,
                                       const std::vector<platform::FileFilter>&) override {
    return next(title);
  }

 private:
  std::optional<std::string> next(const std::string& title) {
    titles.push_back(title);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Records what would have been opened or started.
class FakeLauncher : public platform::Launcher {
 public:
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> spawned;
  std::optional<std::string> fail_with;
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    return record(opened, uri);
  }
  std::expected<void, std::string> open_path(const std::string& path) override {
    return record(opened, path);
  }
  std::expected<void, std::string> spawn(const std::vector<std::string>& argv) override {
    if (fail_with) return std::unexpected(*fail_with);
    spawned.push_back(argv);
    return {};
  }

 private:
  std::expected<void, std::string> record(std::vector<std::string>& to, const std::string& v) {
    if (fail_with) return std::unexpected(*fail_with);
    to.push_back(v);
    return {};
  }
};

// Answers the user-consent check with `answer`; `during` runs while the "prompt" is open, where a
// test can lock the vault or start a second check.
class FakeUserVerifier : public platform::UserVerifier {
 public:
  std::expected<bool, platform::VerifyError> answer = false;
  std::function<void()> during;
  int asked = 0;
  std::expected<bool, platform::VerifyError> verify_user() override {
    ++asked;
    if (during) during();
    return answer;
  }
};

// Records what a system prompt asked of the main window, and the auto-dismiss value seen then.
class FakePromptWindow : public PromptWindow {
 public:
  std::vector<std::string> calls;
  void focus() override { calls.push_back("focus"); }
  void set_prompt_open(bool open) override { calls.push_back(open ? "open" : "closed"); }
};

// Records every request and answers from `answer` (by default a 404 with no body).
class FakeHttpClient : public platform::HttpClient {
 public:
  std::function<platform::HttpResult(const platform::HttpRequest&)> answer;
  platform::HttpResult send(const platform::HttpRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (answer) return answer(request);
    platform::HttpResponse none;
    none.status = 404;
    return none;
  }
  std::vector<platform::HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::HttpRequest> requests_;
};

// The desktop's settings as fixed answers; change call-backs are kept for the test to call.
class FakeDesktopSettings : public platform::DesktopSettings {
 public:
  std::expected<platform::Rgb, platform::SettingFailure> accent =
      std::unexpected(platform::SettingFailure::Unavailable);
  std::expected<std::uint32_t, platform::SettingFailure> scheme =
      std::unexpected(platform::SettingFailure::Unavailable);
  std::vector<std::function<void(std::optional<platform::Rgb>)>> accent_handlers;
  std::vector<std::function<void(std::uint32_t)>> scheme_handlers;

  std::expected<platform::Rgb, platform::SettingFailure> accent_color() override { return accent; }
  std::expected<std::uint32_t, platform::SettingFailure> color_scheme() override { return scheme; }
  void on_accent_color_changed(std::function<void(std::optional<platform::Rgb>)> h) override {
    accent_handlers.push_back(std::move(h));
  }
  void on_color_scheme_changed(std::function<void(std::uint32_t)> h) override {
    scheme_handlers.push_back(std::move(h));
  }
};

// Records what the window was asked to look like, in order ("theme dark follow", "clear",
// "acrylic 32,32,32,120", "mica dark"); a set failure text makes that step fail.
class FakeAppearance : public window::WindowAppearance {
 public:
  std::vector<std::string> steps;
  std::optional<std::string> theme_fails, acrylic_fails, mica_fails;

  window::Outcome set_theme(bool dark, bool follow) override {
    steps.push_back(std::string("theme ") + (dark ? "dark" : "light") + (follow ? " follow" : ""));
    return outcome(theme_fails);
  }
  void clear_effects() override { steps.push_back("clear"); }
  window::Outcome apply_acrylic(std::optional<window::Tint> t) override {
    steps.push_back(t ? "acrylic " + std::to_string(t->red) + "," + std::to_string(t->green) + "," +
                            std::to_string(t->blue) + "," + std::to_string(t->alpha)
                      : "acrylic");
    return outcome(acrylic_fails);
  }
  window::Outcome apply_mica(bool dark) override {
    steps.push_back(std::string("mica ") + (dark ? "dark" : "light"));
    return outcome(mica_fails);
  }

 private:
  static window::Outcome outcome(const std::optional<std::string>& failure) {
    if (failure) return std::unexpected(*failure);
    return {};
  }
};

// Records the host's process exits instead of ending the test.
class FakeProcessExit : public ProcessExit {
 public:
  std::vector<int> codes;
  void exit_process(int code) override { codes.push_back(code); }
};

// Records what commands send on channels.
class RecordingChannels : public ChannelSink {
 public:
  struct Message {
    std::uint64_t channel, index;
    Json payload;
  };
  std::vector<Message> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::uint64_t> ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  void channel_message(std::uint64_t id, std::uint64_t index, const Json& payload) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({id, index, payload});
  }
  void channel_end(std::uint64_t id, std::uint64_t) override {
    std::lock_guard lock(mutex_);
    ended_.push_back(id);
  }

 private:
  std::mutex mutex_;
  std::vector<Message> messages_;
  std::vector<std::uint64_t> ended_;
};

// Runs asynchronous commands at once on the calling thread.
class InlineExecutor : public Executor {
 public:
  void run_async(std::function<void()> job) override { job(); }
  void run_blocking(std::function<void()> job) override { job(); }
};

// Services wired to doubles, and a helper that calls a command of the real registry.
struct FakeHost {
  FakeDialogs dialogs;
  FakeLauncher launcher;
  FakeHttpClient http;
  host::AssetScope assets;
  WindowFlags flags;
  FakeUserVerifier verifier;
  FakePromptWindow prompt_window;
  FakeAppearance appearance;
  FakeDesktopSettings desktop;
  FakeProcessExit process_exit;
  std::shared_ptr<RecordingChannels> channels = std::make_shared<RecordingChannels>();
  Services services;
  InlineExecutor executor;
  CommandRegistry registry = build_command_registry();

  FakeHost() {
    services.assets = &assets;
    services.dialogs = &dialogs;
    services.launcher = &launcher;
    services.window_flags = &flags;
    services.user_verifier = &verifier;
    services.prompt_window = &prompt_window;
    services.http = &http;
    services.appearance = &appearance;
    services.desktop_settings = &desktop;
    services.process_exit = &process_exit;
  }

  // Calls `name` with `args`; an unknown name answers "Command {} not found".
  Reply call(const std::string& name, const Json& args = Json::object());
};

}  // namespace oxle::test
