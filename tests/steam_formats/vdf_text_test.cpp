/*
 * Runs short VDF texts through parse_vdf_text and checks what it accepts, how it stores the result
 * and what it refuses. Accepted texts are compared by the value of one key in the root object, and
 * refused ones only by the fact of the refusal, not by its message. Further cases cover repeated
 * keys, key order and the nesting limit.
 */
#include "steam_formats/vdf_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oxle::steam {
namespace {

// The text of `key` (first value) inside the root object.
std::string text_of(const VdfPair& pair, std::string_view key) {
  // Answers with a text in angle brackets where a pointer is null, so that a wrong tree shows up
  // as a readable mismatch.
  const VdfObject* root = pair.value.object();
  if (!root) return "<root is not an object>";
  const VdfValue* v = root->first(key);
  if (!v || !v->text()) return "<no text>";
  return *v->text();
}

TEST(VdfText, ReadsTheRulesOfTheFormat) {
  struct Case {
    const char* name;
    std::string text;
    std::string key;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"comment after the last brace and a trailing line feed",
       "\"root\"\n{\n\t\"k\"\t\"v\"\n}\n// done\n", "k", "v"},
      {"#base directives before the root, not read", "#base \"other.vdf\"\n#base\"x.vdf\"\nroot { k v }",
       "k", "v"},
      {"unquoted key, quoted value", "root { key \"a value\" }", "key", "a value"},
      {"slashes inside an unquoted value", "root { url http://host//x }", "url", "http://host//x"},
      {"backslashes inside an unquoted value stay", "root { p C:\\Games }", "p", "C:\\Games"},
      {"the five escapes", R"(root { k "a\"b\\c\nd\re\tf" })", "k", "a\"b\\c\nd\re\tf"},
      {"doubled backslashes of a path", R"(root { path "D:\\SteamLibrary" })", "path",
       "D:\\SteamLibrary"},
      {"line breaks inside quotes", "root { k \"two\nlines\" }", "k", "two\nlines"},
      {"one NUL byte after the root", std::string("root { k v }\n\0", 14), "k", "v"},
      {"comments between tokens", "root // c\n{ // c\n k // c\n v // c\n}", "k", "v"},
      {"no white space between tokens", "\"root\"{\"k\"\"v\"}", "k", "v"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_vdf_text(c.text);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(text_of(*parsed, c.key), c.value) << c.name;
  }
}

TEST(VdfText, KeepsEveryValueOfARepeatedKeyAndOrdersKeysByBytes) {
  // The values of `b` are spread over the object, to show that they are gathered under one key in
  // file order.
  auto parsed = parse_vdf_text("r { b 1 10 x 2 y a { n 1 } b 2 b 3 B 4 }");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->key, "r");
  const VdfObject& root = *parsed->value.object();
  std::vector<std::string> keys;
  for (const auto& [k, v] : root.entries) keys.push_back(k);
  // Compared as bytes, "10" comes before "2" because '1' is below '2', and upper case comes before
  // lower case.
  EXPECT_EQ(keys, (std::vector<std::string>{"10", "2", "B", "a", "b"}));
  const auto& b = root.entries.at("b");
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(*b[0].text(), "1");
  EXPECT_EQ(*b[2].text(), "3");
  EXPECT_EQ(*root.first("b")->text(), "1");
  ASSERT_TRUE(root.first("a")->object());
  EXPECT_EQ(*root.first("a")->object()->first("n")->text(), "1");
}

TEST(VdfText, RefusesWhatDoesNotFit) {
  // The text with two NUL bytes is the counterpart of the accepted one with a single NUL; its
  // length of 10 is 8 characters and both NULs.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unknown escape", R"(root { k "a\q" })"},
      {"unterminated quote", "root { k \"v }"},
      {"backslash at the end", "root { k \"v\\"},
      {"key without a value", "root { k }"},
      {"unterminated object", "root { k v"},
      {"closing brace as a key", "root }"},
      {"empty file", ""},
      {"only a comment", "// nothing\n"},
      {"root without a value", "root"},
      {"a second root pair", "root { } other { }"},
      {"text after the root", "root { } x"},
      {"two NUL bytes after the root", std::string("root { }\0\0", 10)},
      {"#base without a file name", "#base root { }"},
      {"unterminated #base name", "#base \"x"},
      {"object as a key", "root { { } v }"},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(parse_vdf_text(text)) << name;
}

TEST(VdfText, RefusesNestingPastTheLimitWithoutExhaustingTheStack) {
  // A depth of 2 gives `root { k { k v } }`. The root's own object is the first level, so `depth`
  // is the number of levels, and the checks below sit exactly on the limit and one past it.
  auto nested = [](int depth) {
    std::string text = "root ";
    for (int i = 0; i < depth; ++i) text += "{ k ";
    text += "v";
    for (int i = 0; i < depth; ++i) text += " }";
    return text;
  };
  EXPECT_TRUE(parse_vdf_text(nested(kMaxVdfDepth)));
  EXPECT_FALSE(parse_vdf_text(nested(kMaxVdfDepth + 1)));
  EXPECT_FALSE(parse_vdf_text("root " + std::string(1'000'000, '{')));
}

}  // namespace
}  // namespace oxle::steam
