// The invoke router with every command of the program behind it: the permission check, the
// nesting limit, the framework's commands and the registry, in a temporary home with doubles
// for everything that would leave the process (support/router_sandbox.h).
//
// An input is a list of lines, run in order against one fresh home:
//   pick:PATH   the next picker answers PATH inside the home (empty, absolute or with a ".."
//               part: the picker is cancelled), so nothing outside the home is ever approved
//   #N ARGS     calls the N-th command name of the program (registry names, then framework
//               names; N modulo their count) with the JSON text ARGS
//   anything else is a request text as the page sends it: {"cmd": NAME, "args": {...}}
// Every request must be answered exactly once, and no answer may end the process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework_commands.h"
#include "support/router_sandbox.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 16;
constexpr int kMaxLines = 32;

const std::vector<std::string_view>& all_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out = oxle::registry_command_names();
    for (auto n : oxle::framework::framework_command_names()) out.push_back(n);
    return out;
  }();
  return names;
}

// "#N ARGS" as a request text; nothing when the line does not start with a number.
std::optional<std::string> numbered_request(std::string_view line) {
  std::size_t i = 1;
  std::size_t n = 0;
  while (i < line.size() && i < 8 && line[i] >= '0' && line[i] <= '9')
    n = n * 10 + (line[i++] - '0');
  if (i == 1) return std::nullopt;
  const auto& names = all_names();
  std::string_view args = line.substr(i);
  if (!args.empty() && args.front() == ' ') args.remove_prefix(1);
  std::string request = R"({"cmd":")";
  request += names[n % names.size()];
  request += R"(","args":)";
  request += args.empty() ? std::string_view("{}") : args;
  request += '}';
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  oxle::test::RouterSandbox sandbox;
  sandbox.add_sample_files();
  std::size_t start = 0;
  for (int lines = 0; start <= input.size() && lines < kMaxLines; ++lines) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("pick:")) {
      const std::filesystem::path path(line.substr(5));
      bool inside = !path.empty() && path.is_relative();
      for (const auto& part : path)
        if (part == "..") inside = false;
      if (inside)
        sandbox.host.dialogs.answers.emplace_back((sandbox.home.root() / path).string());
      else
        sandbox.host.dialogs.answers.emplace_back(std::nullopt);
      continue;
    }
    std::optional<std::string> numbered;
    if (line.starts_with('#')) numbered = numbered_request(line);
    oxle::Reply answer = sandbox.call_text(numbered ? std::string_view(*numbered) : line);
    // The host hands every answer to the page as JSON text.
    if (answer) (void)answer->dump(-1, ' ', false, oxle::Json::error_handler_t::replace);
  }
  return 0;
}
