// The application object: its services, plug-ins, start-up and event loop.
#include "host/gtk_app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/appearance_gtk.h"
#include "host/main_thread.h"
#include "host/taskbar_overlay_gtk.h"
#include "host/prompt_window_gtk.h"
#include "platform/http_client.h"
#include "platform/desktop_settings.h"
#include "platform/launcher.h"

namespace oxle::host {

bool is_app_address(std::string_view uri) {
  return uri == kAppOrigin ||
         (uri.size() > kAppOrigin.size() && uri.substr(0, kAppOrigin.size()) == kAppOrigin &&
          uri[kAppOrigin.size()] == '/');
}

PoolExecutor::PoolExecutor()
    : workers_(std::max(4u, std::thread::hardware_concurrency())), blocking_(32) {}

GtkApp::GtkApp(HostConfig config, CommandRegistry registry)
    : config_(std::move(config)),
      registry_(std::move(registry)),
      sink_(std::make_shared<PageSink>()),
      requests_(16),
      router_(registry_, services_, executor_, this, sink_, config_.may_call) {
  services_.assets = &assets_;
  services_.window_flags = &flags_;
  services_.launcher = &platform::system_launcher();
  services_.user_verifier = &host_user_verifier();
  services_.http = &platform::system_http_client();
  services_.process_exit = this;
#ifdef OXLE_AUTOMATION
  // End-to-end tests point outgoing requests at local servers with a test authority.
  if (const char* ca = std::getenv("OXLE_TEST_CA_FILE"); ca && *ca) {
    platform::HttpTestRouting routing{ca, {}};
    if (const char* routes = std::getenv("OXLE_TEST_CONNECT_TO")) {
      std::string_view rest(routes);
      while (!rest.empty()) {
        const auto end = std::min(rest.find(','), rest.size());
        if (end > 0) routing.connect_to.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
    }
    test_http_ = platform::make_test_http_client(std::move(routing));
    services_.http = test_http_.get();
  }
#endif
}

Window* GtkApp::window(std::string_view label) {
  return main_ && label == main_->label() ? main_.get() : nullptr;
}

Outcome GtkApp::add_plugin(Plugin plugin) {
  switch (plugin) {
    case Plugin::Dialogs:
      dialogs_ = std::make_unique<GtkDialogs>(GTK_WINDOW(main_->widget()));
      services_.dialogs = dialogs_.get();
      break;
    case Plugin::Process: process_plugin_ = true; break;
    case Plugin::Shell: shell_plugin_ = true; break;
    case Plugin::Http: http_plugin_ = true; break;
  }
  return {};
}

int GtkApp::run(const SetupHook& setup) {
  mark_main_thread();
  GtkWidget* view = create_web_view();
  GtkWidget* window = create_main_window(view);
  main_ = std::make_unique<HostWindow>(config_.window.label, window, WEBKIT_WEB_VIEW(view),
                                       config_.window.devtools);
  sink_->set_view(WEBKIT_WEB_VIEW(view));
  taskbar_ = make_taskbar_overlay(GTK_WINDOW(window), config_.identifier);
  services_.taskbar = taskbar_.get();
  services_.prompt_window = &main_prompt_window(GTK_WINDOW(window), config_.window.always_on_top);
  // Only now: the settings client starts a thread that registers GIO types, which must not run
  // alongside the web view's class set-up (GLib can deadlock there).
  services_.desktop_settings = &platform::system_desktop_settings();
  appearance_ = gtk_window_appearance(window, config_.window.transparent ? view : nullptr,
                                      services_.desktop_settings);
  services_.appearance = appearance_.get();
  if (setup) {
    auto ok = setup(*this);
    if (!ok) return 1;
  }
  const std::string page = std::string(kAppOrigin) + "/" + std::string(config_.window.page);
  webkit_web_view_load_uri(main_->view(), page.c_str());
  gtk_main();
  return exit_code_;
}

int run_app(HostConfig config, CommandRegistry registry, SetupHook setup) {
  // X11 lets the program place its window; Wayland does not.
  gdk_set_allowed_backends("x11");
  g_set_prgname(std::string(config.identifier).c_str());
  g_set_application_name(std::string(config.product_name).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  // The window's class is the identifier itself, as the desktop entry's StartupWMClass names it,
  // so that docks and launchers match the window to its entry.
  gdk_set_program_class(std::string(config.identifier).c_str());
  auto app = std::make_unique<GtkApp>(std::move(config), std::move(registry));
  const int code = app->run(setup);
  // Threads of the pools may still run commands; leave without tearing the world down under
  // them, as the process ends anyway.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace oxle::host
