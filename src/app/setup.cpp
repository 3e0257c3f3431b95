#include "app/setup.h"

#include <pthread.h>

#include <functional>
#include <system_error>
#include <thread>

#include "app/app_config.h"
#include "app/registry.h"
#include "host/embedded_files.h"
#include "host/window_system_gtk.h"
#include "window/appearance.h"
#include "updates/feed_updater.h"
#include "window/main_window.h"

namespace oxle {
namespace {

// Runs `fn` on a thread with an 8 MiB stack and waits for it. False when the thread cannot be
// created.
bool run_on_big_stack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  auto* job = new std::function<void()>(fn);
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* f = static_cast<std::function<void()>*>(p);
        (*f)();
        delete f;
        return nullptr;
      },
      job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete job;
    return false;
  }
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace

host::Outcome disable_webview_browser_controls(host::WebViewController& c) {
  if (auto s = c.set_default_context_menus_enabled(false); !s) return s;
  if (auto s = c.set_browser_accelerator_keys_enabled(false); !s) return s;
  if (auto s = c.set_password_autosave_enabled(false); !s) return s;
  if (auto s = c.set_general_autofill_enabled(false); !s) return s;
  if (auto s = c.set_pinch_zoom_enabled(false); !s) return s;
  return c.set_swipe_navigation_enabled(false);
}

host::Outcome setup_app(host::App& app) {
  // 1. The accent-colour watcher: the desktop's accent changes reach the page as they happen.
  // Without the desktop's settings the page reads the accent again on focus.
  if (platform::DesktopSettings* settings = app.services().desktop_settings) {
    window::watch_accent_changes(*settings, [&app](const window::AccentColors& colors) {
      app.emit(window::kAccentChangedEvent, window::accent_json(colors));
    });
  }

  // 2. The main window always exists: the framework created it from the configuration.
  host::Window* window = app.window(config::kMainWindow.label);
  if (!window) return std::unexpected(std::string("The main window is missing."));

  // 3. Web-view lockdown; its own failure is ignored, an undeliverable request is not.
  host::Outcome lockdown_result;
  if (auto delivered = window->with_webview([&](host::WebViewController& c) {
        lockdown_result = disable_webview_browser_controls(c);
      });
      !delivered) {
    return delivered;
  }

  // 4. Place the window on its current monitor; without one it stays put until the watcher or
  // a focus gain places it.
  WindowFlags* flags = app.services().window_flags;
  if (!flags) return std::unexpected(std::string("The window flags are missing."));
  window::Behaviour& behaviour = host::main_window_behaviour(*window, *flags);
  if (auto monitor = behaviour.window.current_monitor())
    window::place_main_window(behaviour, *monitor);

  // 5. Translucent until the page applies the user's material; without a native window or a
  // compositor the window stays solid.
  if (window->native_handle()) {
    if (window::WindowAppearance* appearance = app.services().appearance)
      (void)appearance->apply_acrylic(std::nullopt);
  }

  // 6. Show the window.
  if (auto shown = window->show(); !shown) return shown;

  // Once the window shows, this version has started: a per-user install drops the folders of
  // the versions before it.
  updates::after_start(config::updater_settings());

  // 7. The monitor-layout watcher runs for the life of the process.
  try {
    std::thread([&behaviour] { window::monitor_layout_watcher(behaviour); }).detach();
  } catch (const std::system_error&) {
    return std::unexpected(std::string("The monitor watcher could not be started."));
  }

  // 8. The window-event handler: placement on focus, auto-dismiss on focus loss.
  window->on_window_event([&behaviour](const WindowEvent& event) {
    window::on_main_window_event(behaviour, event);
  });

  // 9. Plug-ins, in this order; the first failure ends setup.
  for (auto plugin : {host::Plugin::Dialogs, host::Plugin::Process, host::Plugin::Shell,
                      host::Plugin::Http}) {
    if (auto added = app.add_plugin(plugin); !added) return added;
  }
  return {};
}

int run() {
  // The update state, before anything can ask for it: no release and no package yet.
  const auto settings = config::updater_settings();
  updates::set_updates(
      updates::make_updates(settings, [settings] { return updates::running_copy(settings); }));
  // The compiled configuration is prepared on its own thread with a large stack.
  bool prepared = false;
  CommandRegistry registry;
  const bool started = run_on_big_stack([&] {
    registry = build_command_registry();
    (void)config::content_security_policy();
    prepared = host::find_embedded(host::kUiFiles, "/index.html") != nullptr;
  });
  if (!started || !prepared) return 1;
  return host::run_app(config::host_config(), std::move(registry), setup_app);
}

}  // namespace oxle
