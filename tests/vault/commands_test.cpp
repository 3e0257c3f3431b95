// The vault's commands as the page calls them, through the real registry.
#include "support/fake_services.h"
#include "vault_fixture.h"

namespace oxle::vault {
namespace {

class VaultCommands : public test::VaultTest {
 protected:
  oxle::test::FakeHost host;
  void SetUp() override {
    test::VaultTest::SetUp();
    // Locking through the command keeps a session left open by an earlier test in the same process
    // from deciding the first checks.
    ASSERT_EQ(host.call("vault_lock"), Json(nullptr));  // the session is the program's own
  }
};

TEST_F(VaultCommands, UnlockEditAndLock) {
  const std::string doc =
      R"([{"id":"1","title":"Mail","currentInfo":"pw","history":[],"isFavorite":false}])";
  EXPECT_EQ(host.call("vault_read"), fail("Vault authentication required"));
  EXPECT_EQ(host.call("verify_user_biometrics"),
            fail("invalid args `reason` for command `verify_user_biometrics`: command "
                 "verify_user_biometrics missing required key reason"));
  // A failed verification is an answer of false and not an error, and the vault stays locked after
  // it.
  host.verifier.answer = false;
  EXPECT_EQ(host.call("verify_user_biometrics", {{"reason", "Unlock your Oxle Vault"}}),
            Json(false));
  EXPECT_EQ(host.call("vault_read"), fail("Vault authentication required"));

  host.verifier.answer = true;
  EXPECT_EQ(host.call("verify_user_biometrics", {{"reason", "Unlock your Oxle Vault"}}),
            Json(true));
  // The document travels as a JSON string that holds text, so an empty vault is the string "[]"
  // and not a list.
  EXPECT_EQ(host.call("vault_read"), Json("[]"));
  EXPECT_EQ(host.call("vault_write", {{"content", doc}}), Json(nullptr));
  EXPECT_EQ(host.call("vault_write", {{"content", "{}"}}), fail("Invalid Vault document"));
  // The refused write neither replaced the document nor closed the session.
  EXPECT_EQ(host.call("vault_read"), Json(doc));
  // The general commands never open the vault's folder or its payload.
  EXPECT_EQ(host.call("workspace_read", {{"subPath", "vault"}, {"filename", "vault.json"}}),
            fail("Use the authenticated Vault commands"));
  // The session is open at this point, and the general command still refuses the vault's payload.
  EXPECT_EQ(host.call("unprotect_data", {{"data", oxle::test::read_text(file)}}),
            fail("Vault authentication required"));

  EXPECT_EQ(host.call("vault_lock"), Json(nullptr));
  EXPECT_EQ(host.call("vault_read"), fail("Vault authentication required"));
  // "[]" is a valid document, so only the lock can be the reason for this refusal.
  EXPECT_EQ(host.call("vault_write", {{"content", "[]"}}), fail("Vault authentication required"));
}

}  // namespace
}  // namespace oxle::vault
