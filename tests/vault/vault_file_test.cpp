/*
 * Checks what vault_read and vault_write do to the files in the vault's folder. A write checks the
 * document, moves the present file's content to the backup and stores a newly encrypted one. A
 * read also writes the file anew, and falls back to the backup if the file is absent or cannot be
 * decoded. The tests compare raw bytes to see whether a file was touched, and decode the files
 * directly to see what they hold.
 */
#include "vault/vault_file.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "data_protection/data_protection.h"
#include "support/temp_home.h"
#include "vault/document.h"
#include "vault_fixture.h"

namespace oxle::vault {
namespace {

using oxle::test::read_text;
using oxle::test::write_text;

const std::string kDoc = R"([{"id":"1","title":"Mail","currentInfo":"pw-1","history":[]}])";
const std::string kOther = R"([{"id":"2","title":"Bank","currentInfo":"pw-2","history":[]}])";

// Uses EXPECT because ASSERT cannot return from a function that has a value to give back. A failed
// encoding yields an empty string.
std::string encoded(const std::string& doc) {
  auto stored = encode_vault_payload(doc);
  EXPECT_TRUE(stored);
  return stored.value_or("");
}

class VaultFile : public test::VaultTest {
 protected:
  VaultSession session;

  void unlock() { session.complete_unlock(session.begin_unlock(), true); }
  // Reads the file without the session, so it works while the vault is locked. The text for a
  // failure is not a document, so a comparison with one fails visibly.
  std::string decoded(const std::filesystem::path& path) {
    return decode_vault_payload(read_text(path)).value_or("<undecodable>");
  }
};

TEST_F(VaultFile, LockedSessionsReadAndWriteNothing) {
  const auto required = std::unexpected(std::string(kAuthenticationRequired));
  EXPECT_EQ(vault_read(session), required);
  EXPECT_EQ(vault_write(session, kDoc), required);
  unlock();
  ASSERT_TRUE(vault_write(session, kDoc));
  session.lock();
  EXPECT_EQ(vault_read(session), required);
  EXPECT_EQ(vault_write(session, kOther), required);
  EXPECT_EQ(decoded(file), kDoc);
}

TEST_F(VaultFile, AnEmptyVaultBeforeTheFirstWriteAndTheFileAfterIt) {
  unlock();
  EXPECT_EQ(vault_read(session), "[]");
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(vault_write(session, kDoc));
  // The first write has no earlier file to keep, so no backup appears.
  EXPECT_EQ(names(), (std::set<std::string>{"vault.json"}));
  EXPECT_TRUE(read_text(file).starts_with("OXLE_VAULT_V2:"));
  EXPECT_EQ(read_text(file).find("pw-1"), std::string::npos);
  EXPECT_EQ(vault_read(session), kDoc);
}

TEST_F(VaultFile, ARefusedWriteLeavesTheFilesAsTheyWere) {
  unlock();
  ASSERT_TRUE(vault_write(session, kDoc));
  // The second write is what creates the backup: the file now holds kOther and the backup kDoc.
  ASSERT_TRUE(vault_write(session, kOther));
  const std::string before = read_text(file), bak = read_text(backup);
  EXPECT_EQ(decode_vault_payload(bak), kDoc);
  EXPECT_EQ(vault_write(session, "{}"), std::unexpected(std::string("Invalid Vault document")));
  EXPECT_EQ(vault_write(session, R"([{"id":"1","title":"t","currentInfo":"s"}])"),
            std::unexpected(std::string("Invalid Vault item. Original files were preserved.")));
  // Encrypting the same document again gives other bytes, so equal bytes mean that the file was
  // not written at all.
  EXPECT_EQ(read_text(file), before);
  EXPECT_EQ(read_text(backup), bak);
}

TEST_F(VaultFile, EveryReadWritesAFreshFileAndKeepsThePreviousAsBackup) {
  unlock();
  ASSERT_TRUE(vault_write(session, kDoc));
  const std::string written = read_text(file);
  ASSERT_EQ(vault_read(session), kDoc);
  const std::string first = read_text(file);
  EXPECT_NE(first, written) << "a new blob of the same document";
  EXPECT_EQ(read_text(backup), written);
  ASSERT_EQ(vault_read(session), kDoc);
  // The backup is one step behind: the first read moved the written blob there, and the second
  // moved the blob of the first read.
  EXPECT_EQ(read_text(backup), first);
}

TEST_F(VaultFile, RecoveryFromTheBackup) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: absent
    std::string backup;
  };
  const std::string good = encoded(kOther);
  const Case cases[] = {
      {"only the backup", std::nullopt, good},
      {"the bare prefix", "OXLE_VAULT_V2:", good},
      {"not Base64", "OXLE_VAULT_V2:%%%%", good},
      {"a document that is not a list", encoded("{}"), good},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files set aside by the case before would otherwise be counted in this one.
    std::filesystem::remove_all(folder);
    if (c.file) write_text(file, *c.file);
    write_text(backup, c.backup);
    unlock();
    EXPECT_EQ(vault_read(session), kOther);
    EXPECT_EQ(decoded(file), kOther);
    EXPECT_EQ(read_text(backup), c.backup) << "the backup is kept byte for byte";
    // An undecodable file is set aside, never made the backup.
    std::vector<std::string> aside;
    for (const auto& name : names())
      if (name.starts_with("vault.json.invalid-")) aside.push_back(name);
    if (c.file) {
      ASSERT_EQ(aside.size(), 1u);
      // The bytes set aside are exactly those that could not be decoded, so nothing is lost by the
      // recovery.
      EXPECT_EQ(read_text(folder / aside[0]), *c.file);
    } else {
      EXPECT_TRUE(aside.empty());
    }
  }
}

TEST_F(VaultFile, ALegacyFileIsReadAndRewrittenInTheCurrentForm) {
  auto legacy = data_protection::dpapi_protect(kDoc, false);
  ASSERT_TRUE(legacy);
  write_text(file, *legacy);
  unlock();
  EXPECT_EQ(vault_read(session), kDoc);
  EXPECT_TRUE(read_text(file).starts_with("OXLE_VAULT_V2:"));
  EXPECT_EQ(decoded(file), kDoc);
  // The backup keeps the older form unchanged, and it can still be decoded from there if the new
  // file is damaged.
  EXPECT_EQ(read_text(backup), *legacy);
}

TEST_F(VaultFile, NothingThatDecodesChangesNothing) {
  // This is well-formed Base64, so the file fails at the decryption and not at the decoding of its
  // text.
  write_text(file, "OXLE_VAULT_V2:AAAA");
  write_text(backup, "garbage");
  unlock();
  EXPECT_EQ(vault_read(session), std::unexpected(std::string(kCannotRecover)));
  // With no usable backup, the bad file is not set aside either; both keep their names and bytes.
  EXPECT_EQ(names(), (std::set<std::string>{"vault.json", "vault.json.bak"}));
  EXPECT_EQ(read_text(file), "OXLE_VAULT_V2:AAAA");
  EXPECT_EQ(read_text(backup), "garbage");
}

// Clears the calling thread's capabilities that pass over file permissions, so that a test run
// as root meets the permission bits too. Capabilities belong to each thread.
bool drop_file_override_capabilities() {
  // The process id 0 stands for the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the interface passes the sets as two blocks of 32 bits each, so the kernel fills
  // two elements.
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // Both capabilities have numbers below 32, 1 and 2, so their bits are in the first block. Only
  // the effective set is changed, which is the one the kernel consults for file access.
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[0].effective &= ~(1u << cap);
  return ::syscall(SYS_capset, &header, data) == 0;
}

// A vault that cannot be examined is an error, never an empty vault that the next save would
// write over the real one.
TEST_F(VaultFile, OnlyAbsentFilesReadAsAnEmptyVault) {
  unlock();
  ASSERT_TRUE(vault_write(session, kDoc));
  // Read permission alone lets a folder's names be listed, but without the search bit the files in
  // it can be neither examined nor opened.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read);
  std::expected<std::string, std::string> read;
  // The capabilities are dropped in a thread of their own, which ends with them; the main thread
  // keeps its rights for the rest of the run.
  std::thread([&] {
    // If they cannot be dropped, read keeps its initial value, an empty success, and the check
    // below fails.
    if (drop_file_override_capabilities()) read = vault_read(session);
  }).join();
  // The permissions come back before the checks, as decoding the file needs access to the folder
  // again.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(read, std::unexpected(std::string("Permission denied (os error 13)")));
  EXPECT_EQ(decoded(file), kDoc);
}

}  // namespace
}  // namespace oxle::vault
