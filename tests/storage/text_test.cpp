#include "storage/text.h"

#include <gtest/gtest.h>

namespace oxle::storage {
namespace {

TEST(Text, BlankMeansOnlyUnicodeWhiteSpaceAndTheByteOrderMarkIsNotWhiteSpace) {
  struct Case {
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\r\n\v\f", true},
      {"\u00A0\u2003\u3000\u2028\u0085", true},
      {"\uFEFF", false},
      {" x ", false},
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_blank(c.text), c.blank) << c.text;
}

TEST(Text, Utf8ErrorsNameTheFirstBadSequence) {
  EXPECT_EQ(utf8_error("caf\xC3\xA9 \xF0\x9F\x98\x80"), std::nullopt);
  EXPECT_EQ(utf8_error("ab\xFF"), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(utf8_error("a\xE2\x82z"), "invalid utf-8 sequence of 2 bytes from index 1");
  EXPECT_EQ(utf8_error("abc\xE2\x82"), "incomplete utf-8 byte sequence from index 3");
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\uFFFDb");
}

TEST(Text, JsonChecksIgnoreLeadingByteOrderMarksOnlyWhereAsked) {
  EXPECT_TRUE(is_nonblank_json("\uFEFF\uFEFF{\"a\":1}"));
  EXPECT_FALSE(is_nonblank_json("\uFEFF \n"));
  EXPECT_FALSE(parses_as_json("\uFEFF{}"));
  const auto error = json_error("{\n  \"a\": }");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("line 2, column"), std::string::npos) << *error;
  EXPECT_EQ(error->find("[json.exception"), std::string::npos) << *error;
}

}  // namespace
}  // namespace oxle::storage
