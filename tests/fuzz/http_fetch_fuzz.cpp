// The page's scoped HTTP plug-in: any arguments are decoded and checked against the scope, and
// any answer of the client double is turned into the page's answer, without crashing. The first
// line is the JSON text of the arguments; the first byte of the rest picks the answer's content
// type and the remainder is its body.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/command_args.h"
#include "commands/http_fetch.h"
#include "support/fake_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line_end = std::min(input.find('\n'), input.size());
  oxle::Json args = oxle::Json::parse(input.substr(0, line_end), nullptr, false);
  if (args.is_discarded()) return 0;
  std::string_view rest = input.substr(std::min(line_end + 1, input.size()));
  static constexpr std::array kTypes = {std::string_view(""), std::string_view("image/png"),
                                        std::string_view("application/json"),
                                        std::string_view("IMAGE/JPEG; q=1")};
  const std::string_view type = rest.empty() ? "" : kTypes[static_cast<unsigned char>(rest[0]) % 4];
  if (!rest.empty()) rest.remove_prefix(1);

  oxle::test::FakeHttpClient http;
  http.answer = [&](const oxle::platform::HttpRequest&) {
    oxle::platform::HttpResponse r;
    r.status = 200;
    r.content_type = std::string(type);
    r.headers = {{"Content-Length", std::string(rest.substr(0, 8))}};
    r.body = std::string(rest);
    return r;
  };
  try {
    oxle::Args decoded("plugin:http|fetch", std::move(args));
    auto request = oxle::framework::decode_fetch(decoded, "bamboohr.com");
    if (request) (void)oxle::framework::run_fetch(http, *request);
  } catch (const oxle::ArgsError&) {
    // Answered as "invalid args" by the command layer.
  }
  (void)oxle::framework::scoped_address(input, "bamboohr.com");
  return 0;
}
