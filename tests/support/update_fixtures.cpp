/*
 * Makes the raw material of the update tests: Base64 text, minisign signatures and gzip-compressed
 * tar packages. A package usually starts as program_entries, becomes bytes in tar_gz and then goes
 * to TestSigner::sign, which runs the minisign tool through the shell. The signer keeps its keys
 * and scratch files in one temporary folder under fixed names, so a later sign call overwrites the
 * files of an earlier one, and two calls on one signer must not overlap.
 */
#include "support/update_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/temp_home.h"

namespace oxle::test {
namespace fs = std::filesystem;

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string base64(const std::string& text) {
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a closing NUL, which must not stay in the string: 3 bytes give a
  // length of 5, cut here to 4 characters.
  out.resize(out.size() - 1);
  return out;
}

std::string unbase64(const std::string& text) {
  // Base64 decodes to fewer bytes than it has characters, so the input's size is always room
  // enough; the real length is set afterwards.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // No characters are ignored and no end pointer is taken, so a stray space, a newline or trailing
  // text makes the decoding fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("not Base64");
  out.resize(length);
  return out;
}

namespace {
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("failed: " + command);
}
}  // namespace

TestSigner::TestSigner() {
  std::string pattern = (fs::temp_directory_path() / "oxle-signer-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  // -W leaves the secret key without a password, as a prompt would block the test.
  run("minisign -G -W -p '" + (dir_ / "key.pub").string() + "' -s '" + (dir_ / "key.sec").string() +
      "'");
}

TestSigner::~TestSigner() {
  std::error_code ec;
  // The error_code overload does not throw on a failed removal, which matters inside a destructor.
  fs::remove_all(dir_, ec);
}

std::string TestSigner::public_key_base64() const { return base64(read_text(dir_ / "key.pub")); }

std::string TestSigner::sign(const Bytes& data, const std::string& trusted_comment,
                             bool legacy) const {
  const fs::path file = dir_ / "package";
  write_text(file, std::string(data.begin(), data.end()));
  // Without this, a signature left by an earlier call could be read as the result of this one.
  fs::remove(dir_ / "package.minisig");
  // The comment goes through a file so no shell quoting can change it.
  write_text(dir_ / "comment", trusted_comment);
  // Inside double quotes the shell does not split the output of cat, so tabs in the comment
  // survive; trailing newlines are dropped.
  run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + (dir_ / "key.sec").string() +
      "' -m '" + file.string() + "' -t \"$(cat '" + (dir_ / "comment").string() + "')\"");
  return base64(read_text(dir_ / "package.minisig"));
}

Bytes tar_gz(const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  std::vector<char> buffer(16u << 20);
  std::size_t used = 0;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.type) {
      case 'd':
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case 'l':
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.link.c_str());
        break;
      case 'h':
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.link.c_str());
        break;
      default:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The tar header stores the size, so it has to be set before the header is written.
        // Folders and links carry no data.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    archive_write_header(a, entry);
    if (e.type == 'f') archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressed tail into the buffer, so used is final only after it.
  archive_write_close(a);
  archive_write_free(a);
  return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
}

std::vector<TarEntry> program_entries(const std::string& version, const std::string& top) {
  return {
      {top, "", 0755, 'd'},
      {top + "/oxle", "#!/bin/sh\necho " + version + "\n", 0755},
      {top + "/Oxle.self-update", "", 0644},
      {top + "/version", version + "\n", 0644},
      {top + "/share", "", 0755, 'd'},
      {top + "/share/notes.txt", "notes", 0644},
  };
}

}  // namespace oxle::test
