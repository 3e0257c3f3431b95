// What the host lends to commands: the interfaces of the desktop framework and the shared flags.
// Commands reach the platform only through these, so tests can pass doubles.
#pragma once

#include <atomic>
#include <mutex>

namespace oxle {

class AssetApprover;
class TaskbarOverlay;
class PromptWindow;
class ProcessExit;
namespace platform {
class DesktopSettings;
class Dialogs;
class HttpClient;
class Launcher;
class UserVerifier;
}  // namespace platform
namespace window {
class WindowAppearance;
}  // namespace window

// The two window-behaviour flags, read by the window threads without a lock.
struct WindowFlags {
  std::atomic<bool> auto_dismiss{true};
  std::atomic<bool> restore_to_cursor_monitor{false};
  // Dialogs that switch auto-dismiss off while they are open (window/auto_dismiss.h); the value
  // from before the first of them is put back when the last one ends.
  std::mutex suspension_mutex;
  int suspensions = 0;
  bool value_before_suspension = false;
};

struct Services {
  AssetApprover* assets = nullptr;    // files the page may load, one by one
  platform::Dialogs* dialogs = nullptr;  // native pickers, owned by the main window
  platform::Launcher* launcher = nullptr;  // default handlers and program start
  WindowFlags* window_flags = nullptr;
  TaskbarOverlay* taskbar = nullptr;  // the main window's taskbar overlay
  platform::UserVerifier* user_verifier = nullptr;  // the user-consent check (vault unlock)
  PromptWindow* prompt_window = nullptr;  // the main window's side of a system prompt
  platform::HttpClient* http = nullptr;  // outgoing HTTP(S) requests
  window::WindowAppearance* appearance = nullptr;  // the main window's material and theme
  platform::DesktopSettings* desktop_settings = nullptr;  // accent colour and colour scheme
  ProcessExit* process_exit = nullptr;  // the host's normal exit (an installed update)
};

}  // namespace oxle
