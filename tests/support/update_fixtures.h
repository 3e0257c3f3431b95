// Shared pieces of the update tests: a minisign key pair made with the minisign tool, and
// gzip-compressed tar packages built entry by entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace oxle::test {

using Bytes = std::vector<std::uint8_t>;
Bytes to_bytes(const std::string& text);

// A fresh minisign key pair without a password, in a temporary folder of its own.
class TestSigner {
 public:
  TestSigner();
  ~TestSigner();
  // Base64 of the public-key file, as a build carries its release key.
  std::string public_key_base64() const;
  // Base64 of the signature file of `data`, as the feed carries it; `legacy` makes the "Ed" form.
  std::string sign(const Bytes& data, const std::string& trusted_comment,
                   bool legacy = false) const;

 private:
  std::filesystem::path dir_;
};

std::string base64(const std::string& text);
std::string unbase64(const std::string& text);

struct TarEntry {
  std::string path;
  std::string content;  // regular files
  unsigned mode = 0644;
  char type = 'f';   // 'f' file, 'd' folder, 'l' symbolic link, 'h' hard link
  std::string link;  // target of 'l' and 'h'
};
Bytes tar_gz(const std::vector<TarEntry>& entries);

// The entries of a per-user package of `version` under the top folder `top`.
std::vector<TarEntry> program_entries(const std::string& version, const std::string& top = "oxle");

}  // namespace oxle::test
