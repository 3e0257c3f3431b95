// Jira answers and issue addresses: the reader of a downloaded issue body and the address parser
// must take any bytes without crashing. The first byte picks which one gets the rest.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jira/issue.h"
#include "jira/url_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    (void)oxle::jira::read_issue("KEY-1", rest);
  } else {
    (void)oxle::jira::parse_url(rest);
    (void)oxle::jira::check_issue_address(rest);
  }
  return 0;
}
