// A framework host that records what it was asked to do and never leaves the process: exit and
// restart are only written down.
#pragma once

#include <string>
#include <vector>

#include "commands/framework_commands.h"

namespace oxle::test {

class RecordingFrameworkHost : public framework::FrameworkHost {
 public:
  std::vector<std::string> done;
  bool process_plugin = true;
  bool shell_plugin = true;
  // The scoped HTTP plug-in exists when a client double is given.
  platform::HttpClient* http = nullptr;

  void listen(const std::string& e) override { done.push_back("listen " + e); }
  void unlisten(const std::string& e) override { done.push_back("unlisten " + e); }
  void emit(const std::string& e, const Json& p) override {
    done.push_back("emit " + e + " " + p.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  std::string app_version() override { return "1.2.3"; }
  std::string app_name() override { return "Oxle"; }
  std::string app_identifier() override { return "app.velmoran.oxle"; }
  void destroy_window() override { done.push_back("destroy"); }
  void start_dragging() override { done.push_back("drag"); }
  void minimize() override { done.push_back("minimize"); }
  bool is_focused() override { return true; }
  bool is_minimized() override { return false; }
  double scale_factor() override { return 2; }
  bool has_process_plugin() override { return process_plugin; }
  void exit(int code) override { done.push_back("exit " + std::to_string(code)); }
  void restart() override { done.push_back("restart"); }
  bool has_shell_plugin() override { return shell_plugin; }
  std::expected<void, std::string> open_address(const std::string& a) override {
    done.push_back("open " + a);
    return {};
  }
  bool has_http_plugin() override { return http != nullptr; }
  std::string_view http_scope() override { return "bamboohr.com"; }
  platform::HttpClient* http_client() override { return http; }
};

}  // namespace oxle::test
