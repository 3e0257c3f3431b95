/*
 * Checks the rules for the vault's document and the two encrypted forms it is stored in, without a
 * session. validate_vault_document takes plain text and looks at its shape, and its parse errors
 * must not repeat any of that text. encode_vault_payload and decode_vault_payload turn a document
 * into the stored form and back, and decoding includes the check of the shape.
 */
#include "vault/document.h"

#include "data_protection/data_protection.h"
#include "vault_fixture.h"

namespace oxle::vault {
namespace {

constexpr const char* kItemError = "Invalid Vault item. Original files were preserved.";

TEST(VaultDocument, ItemChecks) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: valid
  };
  // An item must be an object with text in id, title and currentInfo and a list in history. Other
  // fields are optional and unknown ones are accepted, as are repeated byte order marks at the
  // start. One bad element fails the whole document: the last case has a good item followed by 7.
  const Case cases[] = {
      {"[]", nullptr},
      {R"([{"id":"a","title":"Mail","currentInfo":"pw","history":[]}])", nullptr},
      {R"([{"id":"a","title":"t","currentInfo":"s","history":[{"id":"h","value":"old"}],)"
       R"("category":"Login","isFavorite":false,"updatedAt":1,"extra":{"kept":true}}])",
       nullptr},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[]", nullptr},
      {"{}", "Invalid Vault document"},
      {R"("text")", "Invalid Vault document"},
      {"null", "Invalid Vault document"},
      {R"([{"id":"a","title":"t","currentInfo":"s"}])", kItemError},
      {R"([{"id":"a","title":"t","currentInfo":"s","history":{}}])", kItemError},
      {R"([{"id":1,"title":"t","currentInfo":"s","history":[]}])", kItemError},
      {R"([{"id":"a","title":null,"currentInfo":"s","history":[]}])", kItemError},
      {R"([{"id":"a","title":"t","history":[]}])", kItemError},
      {R"([["id","title","currentInfo","history"]])", kItemError},
      {R"([{"id":"a","title":"t","currentInfo":"s","history":[]},7])", kItemError},
  };
  for (const auto& c : cases) {
    const auto result = validate_vault_document(c.text);
    if (c.error) {
      EXPECT_EQ(result, std::unexpected(std::string(c.error))) << c.text;
    } else {
      EXPECT_TRUE(result) << c.text << ": " << result.error();
    }
  }
}

// The reader's message names the piece of text it last read; for a decrypted document that
// piece is a secret.
TEST(VaultDocument, AParseErrorNamesWhereButNeverWhat) {
  // The secret stands as a bare value, in an unclosed string, as a key and at the very start. The
  // fourth text also contains "'; expected", the words that follow the quoted piece in the
  // reader's message, so a cut that searches for them could be misled.
  for (const char* text :
       {R"([{"id":"a","title":"t","currentInfo":hunter2-secret}])",
        R"([{"id":"a","currentInfo":"hunter2-secret)", R"([{"id":"a","hunter2-secret" 1}])",
        "hunter2-secret'; expected end of input", "[1,]"}) {
    const auto result = validate_vault_document(text);
    ASSERT_FALSE(result) << text;
    // The position stays in the message, so the error remains of use without the content.
    EXPECT_NE(result.error().find("parse error at line 1, column"), std::string::npos)
        << result.error();
    EXPECT_EQ(result.error().find("hunter2"), std::string::npos) << result.error();
    EXPECT_EQ(result.error().find("last read"), std::string::npos) << result.error();
  }
  // Only the part from "last read" to its closing quote goes; what was expected stays.
  EXPECT_EQ(parse_message_without_content(
                "parse error at line 1, column 3: syntax error while parsing object key - "
                "invalid literal; last read: '{x'; expected string literal"),
            "parse error at line 1, column 3: syntax error while parsing object key - invalid "
            "literal; expected string literal");
  EXPECT_EQ(parse_message_without_content("no token here"), "no token here");
}

class VaultPayload : public test::VaultTest {};

TEST_F(VaultPayload, BothFormsDecodeAndTheBarePrefixIsTheCurrentFormThatFails) {
  const std::string doc = R"([{"id":"a","title":"t","currentInfo":"s","history":[]}])";
  auto current = encode_vault_payload(doc);
  ASSERT_TRUE(current);
  EXPECT_TRUE(current->starts_with("OXLE_VAULT_V2:"));
  EXPECT_EQ(decode_vault_payload(*current), doc);

  // Without a prefix, a payload is taken for the older form and decoded accordingly.
  auto legacy = data_protection::dpapi_protect(doc, false);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(decode_vault_payload(*legacy), doc);
  // The payload of the current form without its prefix lacks the entropy's associated data.
  EXPECT_EQ(decode_vault_payload(current->substr(14)),
            std::unexpected(std::string("Decryption failed")));
  // Nothing after the prefix counts as valid Base64 of no bytes, so it fails one step later than
  // "@@@@" does, at the decryption.
  EXPECT_EQ(decode_vault_payload("OXLE_VAULT_V2:"),
            std::unexpected(std::string("Decryption failed")));
  EXPECT_EQ(decode_vault_payload("OXLE_VAULT_V2:@@@@"),
            std::unexpected(std::string("Invalid base64 data")));

  // Encoding does not check the shape, which lets the test store a payload that decrypts well and
  // is refused only afterwards.
  auto not_a_list = encode_vault_payload("{}");
  ASSERT_TRUE(not_a_list);
  EXPECT_EQ(decode_vault_payload(*not_a_list),
            std::unexpected(std::string("Invalid Vault document")));
  // A payload that decrypts is not valid for that reason alone; the document inside must pass too.
  EXPECT_FALSE(is_valid_vault_payload(*not_a_list));
  EXPECT_TRUE(is_valid_vault_payload(*legacy));
}

}  // namespace
}  // namespace oxle::vault
