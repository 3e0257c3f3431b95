#include "host/prompt_window_gtk.h"

#include <gdk/gdkx.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/main_thread.h"

namespace oxle::host {
namespace {

class GtkPromptWindow final : public PromptWindow {
 public:
  // The reference keeps the window object valid for pool threads after it is destroyed at exit.
  GtkPromptWindow(GtkWindow* window, bool keep_above)
      : window_(GTK_WINDOW(g_object_ref(window))), keep_above_(keep_above) {}

  void focus() override {
    run_on_main_and_wait([&] {
      GtkWidget* widget = GTK_WIDGET(window_);
      GdkWindow* gw = gtk_widget_get_window(widget);
      if (!gw || !gtk_widget_get_visible(widget)) return;
      if (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) return;
      if (gtk_window_is_active(window_)) return;
      // Window managers refuse a raise without a recent timestamp (focus-stealing prevention);
      // the prompt took the last user event, so the server's own time stands in.
      const guint32 time = GDK_IS_X11_WINDOW(gw) ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
      gtk_window_present_with_time(window_, time);
    });
  }

  void set_prompt_open(bool open) override {
    run_on_main_and_wait([&] { gtk_window_set_keep_above(window_, open ? FALSE : keep_above_); });
  }

 private:
  GtkWindow* window_;
  bool keep_above_;
};

#ifdef OXLE_AUTOMATION
// Answers as OXLE_TEST_USER_VERIFIER says ("granted" or "refused"). With
// OXLE_TEST_USER_VERIFIER_HOLD naming a file, the prompt stays "open" until that file exists,
// so a test can look at the window meanwhile.
class TestVerifier final : public platform::UserVerifier {
 public:
  explicit TestVerifier(std::string answer) : answer_(std::move(answer)) {}

  std::expected<bool, platform::VerifyError> verify_user() override {
    if (const char* hold = std::getenv("OXLE_TEST_USER_VERIFIER_HOLD"); hold && *hold) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (!g_file_test(hold, G_FILE_TEST_EXISTS) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (answer_ == "granted") return true;
    if (answer_ == "no-agent")
      return std::unexpected(platform::VerifyError{platform::VerifyFailure::NoAgent, {}});
    return false;
  }

 private:
  std::string answer_;
};
#endif

}  // namespace

PromptWindow& main_prompt_window(GtkWindow* window, bool keep_above) {
  static auto* prompt = new GtkPromptWindow(window, keep_above);
  return *prompt;
}

platform::UserVerifier& host_user_verifier() {
#ifdef OXLE_AUTOMATION
  if (const char* answer = std::getenv("OXLE_TEST_USER_VERIFIER"); answer && *answer) {
    static auto* verifier = new TestVerifier(answer);
    return *verifier;
  }
#endif
  return platform::system_user_verifier();
}

}  // namespace oxle::host
