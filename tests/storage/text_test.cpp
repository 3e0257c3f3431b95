/*
 * Checks the text helpers that the stores rest on: blankness, UTF-8 validation and repair,
 * lower-casing, and the JSON checks. Expected values are spelled out as bytes where the exact
 * encoding matters. The JSON part compares a quick yes-or-no check with the full parser, first on
 * chosen edge cases and then on generated texts, because the two must not disagree about what
 * counts as valid.
 */
#include "commands/json.h"
#include "storage/text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace oxle::storage {
namespace {

TEST(Text, BlankMeansOnlyUnicodeWhiteSpaceAndTheByteOrderMarkIsNotWhiteSpace) {
  struct Case {
    // The last case is a byte that is not valid UTF-8; it counts as content, so such a text is not
    // blank.
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},        {" \t\r\n\v\f", true}, {"\u00A0\u2003\u3000\u2028\u0085", true},
      {"\uFEFF", false}, {" x ", false},        {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_blank(c.text), c.blank) << c.text;
}

TEST(Text, Utf8ErrorsNameTheFirstBadSequence) {
  EXPECT_EQ(utf8_error("caf\xC3\xA9 \xF0\x9F\x98\x80"), std::nullopt);
  // The index counts bytes from zero: a and b take 0 and 1, so the bad byte is at 2.
  EXPECT_EQ(utf8_error("ab\xFF"), "invalid utf-8 sequence of 1 bytes from index 2");
  // E2 announces three bytes and 82 fits as the second, but z cannot be the third. The bad
  // sequence is therefore the two bytes from index 1.
  EXPECT_EQ(utf8_error("a\xE2\x82z"), "invalid utf-8 sequence of 2 bytes from index 1");
  // The same two bytes at the end of the text are reported as incomplete, since more input could
  // still have finished them.
  EXPECT_EQ(utf8_error("abc\xE2\x82"), "incomplete utf-8 byte sequence from index 3");
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("abcdefghij\xE2\x82"));  // cut short after a run of ASCII
  // The literal is split because a hex escape takes every hex digit that follows; written
  // together, b would become part of the escape.
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b"),
            "a\uFFFDb");
}

TEST(Text, LowerCasingIsFullUnicodeAndInvalidBytesBecomeReplacements) {
  EXPECT_EQ(unicode_lower("BEAT It"), "beat it");
  EXPECT_EQ(unicode_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  // U+0130 lower-cases to two code points; capital sharp s to ß.
  EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(unicode_lower("\xE1\xBA\x9E"), "\xC3\x9F");
  EXPECT_EQ(lossy_utf8("ok\xFFok"), "ok\xEF\xBF\xBDok");
  EXPECT_EQ(lossy_utf8("\xC3\xA9"), "\xC3\xA9");
  // A0 may not follow ED, so the three bytes do not form one sequence and each is replaced
  // separately.
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

TEST(Text, JsonChecksIgnoreLeadingByteOrderMarksOnlyWhereAsked) {
  EXPECT_TRUE(is_nonblank_json("\uFEFF\uFEFF{\"a\":1}"));
  // Once the mark is skipped only white space remains, which holds no JSON value.
  EXPECT_FALSE(is_nonblank_json("\uFEFF \n"));
  EXPECT_FALSE(parses_as_json("\uFEFF{}"));
  const auto error = json_error("{\n  \"a\": }");
  ASSERT_TRUE(error);
  // The error sits after the line break, so the position must be given by line and not only as an
  // offset.
  EXPECT_NE(error->find("line 2, column"), std::string::npos) << *error;
  // The library starts its messages with its own exception tag, which must not reach the user.
  EXPECT_EQ(error->find("[json.exception"), std::string::npos) << *error;
}

// The JSON library stops reading at a NUL byte as if the text ended there; the program's
// reader and the quick check both refuse such a text.
TEST(Text, ANulByteEndsNoJsonText) {
  using namespace std::string_literals;
  // The s suffix keeps the length of each literal, so the NUL and what follows it stay in the
  // string; conversion from a plain literal would stop at the NUL.
  for (const std::string& text : {"[1]\0"s, "{} \0 garbage"s, "[\n1,\n\0]"s}) {
    EXPECT_FALSE(parses_as_json(text)) << text;
    EXPECT_FALSE(is_nonblank_json(text)) << text;
    EXPECT_TRUE(parse_json_or_discarded(text).is_discarded()) << text;
    EXPECT_THROW((void)parse_json(text), Json::parse_error) << text;
  }
  EXPECT_EQ(json_error("[1,\n2]\n\0]"s),
            "parse error at line 3, column 1: syntax error while parsing value - unexpected null "
            "byte");
  // Inside a value the reader meets the NUL byte as the end of the text.
  EXPECT_NE(json_error("[\n1,\n\0]"s)->find("line 3, column 1: syntax error while parsing value - "
                                          "unexpected end of input"),
            std::string::npos);
}

}  // namespace
}  // namespace oxle::storage

namespace oxle::storage {
namespace {

// The quick JSON check must agree with the JSON reader on every text.
TEST(Text, TheQuickJsonCheckAgreesWithTheReader) {
  const char* corpus[] = {
      "0",
      "-0",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "1e+",
      "1E-2",
      "2.0",
      "1e400",
      "-1e400",
      "1e-400",
      "123456789012345678901234567890",
      "18446744073709551616",
      "true",
      "tru",
      "truex",
      "nul",
      "null ",
      " [1, 2 ,3] ",
      "[1,]",
      "[,1]",
      "[",
      "]",
      "{}",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "{\"a\":1 \"b\":2}",
      "\"\\u0041\"",
      "\"\\ud83d\\ude00\"",
      "\"\\ud83d\"",
      "\"\\ude00\"",
      "\"\\ud83d\\u0041\"",
      "\"\\x\"",
      "\"\\u12\"",
      "\"tab\there\"",
      "\"\xC3\xA9\"",
      "\"\xFF\"",
      "\"\xED\xA0\x80\"",
      "\"unterminated",
      "[[[[[]]]]]",
      "[[[[[]]]]",
      "{\"a\":{\"b\":[null]}}",
      "1 2",
      "\"a\"\"b\"",
      "",
      " ",
      "\t\r\n",
      "\xEF\xBB\xBF{}",
      "\f{}",
      "[1]\x00",
      "{\"\":\"\"}",
      "[-]",
      "[-1.5e+3]",
      "[true,false,null]",
      "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"",
  };
  // The library skips a leading byte order mark and the quick check does not, so texts starting
  // with one are expected to be refused whatever the library says.
  for (const char* text : corpus)
    EXPECT_EQ(parses_as_json(text), nlohmann::json::accept(std::string_view(text)) &&
                                        !std::string_view(text).starts_with("\xEF\xBB\xBF"))
        << text;

  // Random texts built from JSON's pieces and stray bytes.
  const char* pieces[] = {"{",  "}",     "[",    "]",    ",",   ":",    "\"k\"", "\"",
                          "1",  "-",     "0",    ".",    "e",   "true", "null",  " ",
                          "\\", "\\u00", "\xC3", "\xA9", "2.5", "\n",   "x"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  // Unsigned arithmetic wraps modulo 2^32, which is well defined and serves as the generator's
  // modulus.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Each text has 1 to 12 pieces; short ones are valid often enough to exercise both answers.
    const int count = 1 + static_cast<int>(next() % 12);
    for (int k = 0; k < count; ++k) text += pieces[next() % std::size(pieces)];
    // No exception for the byte order mark is needed here, since no piece contains its first byte,
    // EF.
    ASSERT_EQ(parses_as_json(text), nlohmann::json::accept(text)) << text;
  }
  // With 100,000 nested arrays, a check that called itself for each bracket could exhaust the
  // stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(parses_as_json(deep));
}

}  // namespace
}  // namespace oxle::storage
