// Files reach the page one by one: a command approves each file the page may load before it
// hands out its path. The host keeps the approved files and serves nothing else.
#pragma once

#include <expected>
#include <string>

namespace oxle {

class AssetApprover {
 public:
  virtual ~AssetApprover() = default;
  // Approves the regular file at `path`; gives its canonical path, or an error text.
  virtual std::expected<std::string, std::string> allow_file(const std::string& path) = 0;
};

}  // namespace oxle
