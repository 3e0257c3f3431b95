/*
 * Builds a router over doubles and installs the sandbox's key stores and clock as the process-wide
 * ones for its lifetime. Requests go in as JSON text, and the single answer caught by a callback
 * becomes the return value. As those hooks are global, two sandboxes alive together would replace
 * each other's.
 */
#include "support/router_sandbox.h"

#include <optional>
#include <stdexcept>

#include "app/app_config.h"
#include "platform/clock.h"
#include "platform/key_store.h"

namespace oxle::test {

RouterSandbox::RouterSandbox()
    : router(host.registry, host.services, host.executor, &framework, nullptr,
             config::main_window_may_call) {
  platform::set_data_key_stores(&keyring, &key_file);
  platform::set_clock(&clock);
  framework.http = &host.http;
}

RouterSandbox::~RouterSandbox() {
  // This body runs before the members are destroyed, so the global pointers are cleared while the
  // clock and both key stores still exist.
  platform::set_clock(nullptr);
  platform::set_data_key_stores(nullptr, nullptr);
}

Reply RouterSandbox::call_text(std::string_view request) {
  std::optional<Reply> answer;
  int answers = 0;
  router.handle_text(request, [&](Reply r) {
    ++answers;
    answer = std::move(r);
  });
  // The inline executor makes every command answer before the router returns; a missing or
  // second answer is a fault of the route.
  if (answers != 1)
    throw std::logic_error("a request was answered " + std::to_string(answers) + " times");
  // Exactly one answer arrived, so the optional is filled.
  return std::move(*answer);
}

Reply RouterSandbox::call(std::string_view name, const Json& args) {
  // dump() throws on strings that are not valid UTF-8; send such input through call_text.
  return call_text(Json{{"cmd", name}, {"args", args}}.dump());
}

void RouterSandbox::add_sample_files() {
  const auto& root = home.root();
  write_text(root / "Notes" / "a.md", "# A\n");
  write_text(root / "Notes" / "sub" / "b.txt", "b");
  write_text(root / "Notes" / "Journal.md" / "day.md", "day");
  write_text(root / "Music" / "Album" / "01 Song.mp3", "ID3");
  write_text(root / "Music" / "Album" / "cover.jpg", "\xFF\xD8\xFF");
  write_text(root / "Videos" / "clip.mp4", "....ftyp");
  write_text(root / "Desktop" / "oxle" / "core" / "settings.json", R"({"theme":"dark"})");
  write_text(root / "Desktop" / "oxle" / "todos" / "todos.json", "[]");
  write_text(root / "Desktop" / "oxle" / "notes" / "old.md", "old");
  write_text(root / "Desktop" / "oxle" / "icons" / "pack" / "i.svg", "<svg/>");
}

}  // namespace oxle::test
