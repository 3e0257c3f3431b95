/*
 * Feeds hand-built catalogs of layouts 28 and 29 to parse_appinfo and checks the tree or the exact
 * error text that comes back. Well-formed catalogs come from the support writer, which the
 * parameterised cases run for both layouts. Malformed ones are put together byte by byte, mostly
 * on the version 28 header, where keys are stored inline instead of in a string table. Most error
 * cases go through one helper that parses the bytes twice, so building the apps and merely
 * checking them must agree.
 */
#include "steam_formats/appinfo.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/appinfo_writer.h"

namespace oxle::steam {
namespace {

using test::AppEntry;
using test::AppinfoWriter;
using test::le32;
using test::le64;

// Needs a successful parse whose root is an object, as the pointer is dereferenced at once. The
// reference belongs to `pair`, which must outlive it.
const CatalogObject& apps_of(const CatalogPair& pair) { return *pair.value.object(); }

// Null stands both for a missing key and for a value of another kind.
const CatalogObject* object_at(const CatalogObject& o, std::string_view key) {
  const CatalogValue* v = o.find(key);
  return v ? v->object() : nullptr;
}

// The outcome of a parse, the same whether the apps are built or only checked.
std::string error_of(std::string_view bytes) {
  // Leaving out the second argument keeps all apps, while the empty list in the next call keeps
  // none and still checks the entries. If the two outcomes differ, the joined text matches no
  // expected error, so the calling test fails and shows both.
  auto built = parse_appinfo(bytes);
  auto checked = parse_appinfo(bytes, std::span<const std::uint32_t>{});
  const std::string a = built ? "ok" : built.error();
  const std::string b = checked ? "ok" : checked.error();
  return a == b ? a : "built: " + a + ", checked: " + b;
}

// The parameter is the layout version, 28 or 29.
class AppinfoLayouts : public ::testing::TestWithParam<int> {};

TEST_P(AppinfoLayouts, ReadsEveryValueKindOfBothLayouts) {
  const int version = GetParam();
  std::vector<AppEntry> apps = {
      test::catalog_app(570, "Dota 2", "Game",
                        {test::kv_int32("negative", -5), test::kv_float("ratio", 1.5f),
                         test::kv_pointer("ptr", 0xDEADBEEF),
                         test::kv_wide("wide", u"Caf\u00e9 \U0001F3AE"),
                         test::kv_wide("broken", std::u16string{u'a', char16_t(0xD800), u'b'}),
                         test::kv_color("color", 1, 2, 3, 4),
                         test::kv_uint64("big", 0xFFFFFFFFFFFFFFFFull),
                         test::kv_text("invalid", "a\xFF" "b"),
                         test::kv_object("empty", {})}),
      test::catalog_app(440, "Old name"),
      test::catalog_app(440, "Team Fortress 2"),  // a later entry replaces the earlier
      {730, {test::kv_text("a", "1"), test::kv_text("b", "2"), test::kv_text("a", "3")}, {}},
  };
  // The 7 is the universe number, which comes back as the end of the root key.
  auto parsed = parse_appinfo(test::write_appinfo(version, apps, 7));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->key, "appinfo_universe_7");
  const CatalogObject& all = apps_of(*parsed);
  // Four entries were written, but the two for 440 share one place. The order is that of the file,
  // with 570 before 440, and not sorted by id.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.key_at(0), "570");
  EXPECT_EQ(all.key_at(1), "440");

  const CatalogObject* common = object_at(*object_at(*object_at(all, "570"), "appinfo"), "common");
  ASSERT_TRUE(common);
  EXPECT_EQ(*common->find("name")->text(), "Dota 2");
  EXPECT_EQ(*common->find("type")->text(), "Game");
  // std::get throws when the variant holds another type, so these lines check the kind of each
  // value as well as its content.
  EXPECT_EQ(std::get<std::int32_t>(common->find("negative")->value), -5);
  EXPECT_EQ(std::get<float>(common->find("ratio")->value), 1.5f);
  EXPECT_EQ(std::get<CatalogPointer>(common->find("ptr")->value).value, 0xDEADBEEFu);
  // The last character takes two UTF-16 units in the file; they must be joined before the
  // conversion to UTF-8.
  EXPECT_EQ(*common->find("wide")->text(), "Caf\u00e9 \U0001F3AE");
  // A surrogate without its partner becomes one U+FFFD, and the unit after it is kept.
  EXPECT_EQ(*common->find("broken")->text(), "a\uFFFDb");
  EXPECT_EQ(std::get<CatalogColor>(common->find("color")->value).bytes,
            (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(std::get<std::uint64_t>(common->find("big")->value), 0xFFFFFFFFFFFFFFFFull);
  // One byte that is not UTF-8 is replaced in the same way and does not fail the parse.
  EXPECT_EQ(*common->find("invalid")->text(), "a\uFFFDb");
  // An object without fields stays in the tree instead of being dropped.
  EXPECT_EQ(object_at(*common, "empty")->size(), 0u);

  const CatalogObject* tf2 = object_at(*object_at(*object_at(all, "440"), "appinfo"), "common");
  EXPECT_EQ(*tf2->find("name")->text(), "Team Fortress 2");

  // A repeated key keeps its first place and takes the later value.
  const CatalogObject& repeated = *object_at(all, "730");
  ASSERT_EQ(repeated.size(), 2u);
  EXPECT_EQ(repeated.key_at(0), "a");
  EXPECT_EQ(*repeated.value_at(0).text(), "3");
}

TEST_P(AppinfoLayouts, KeepsOnlyTheAskedAppsButChecksEveryEntry) {
  const int version = GetParam();
  std::vector<AppEntry> apps;
  for (std::uint32_t id = 1; id <= 100; ++id) apps.push_back(test::catalog_app(id, "App"));
  // App 1000 is not in the catalog. An id that is not found is no error, so two apps remain.
  const std::vector<std::uint32_t> only = {7, 50, 1000};
  auto parsed = parse_appinfo(test::write_appinfo(version, apps), only);
  ASSERT_TRUE(parsed) << parsed.error();
  const CatalogObject& kept = apps_of(*parsed);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept.find("7") && kept.find("50"));

  // A broken entry that is not kept still makes the whole catalog unreadable.
  apps[80].raw_data = std::string("\x09");
  // Index 80 is app 81, which is not on the list. Its data is a lone type byte with no key behind
  // it, so the answer also shows that the type is judged before the key is read.
  EXPECT_EQ(parse_appinfo(test::write_appinfo(version, apps), only).error(), "unknown type");
}

// A non-zero app id needs 64 bytes after it, as ChecksEachEntryHeader shows, so a zero id has to
// be recognised before that length is checked.
TEST_P(AppinfoLayouts, EndsTheEntriesAtAZeroAppIdRightBeforeTheEnd) {
  // Real files of both layouts: one small entry, then the zero app id with nothing (version 28)
  // or only a short string table (version 29) after it.
  const std::string bytes = test::write_appinfo(GetParam(), {{5, {test::kv_text("k", "v")}, {}}});
  auto parsed = parse_appinfo(bytes);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(apps_of(*parsed).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, AppinfoLayouts, ::testing::Values(28, 29));

// Magic and universe, 8 bytes in all; the first entry follows directly.
std::string header28() { return le32(kAppinfoMagic28) + le32(1); }

// A version 28 catalog with one entry whose data is `data` (no end marker added).
std::string with_data28(const std::string& data) {
  return header28() + AppinfoWriter::entry(9, data) + le32(0);
}

TEST(Appinfo, ChecksTheHeaderAndTheStringTable) {
  // The first 8 bytes of a version 29 file. The 64-bit offset of the string table comes next and
  // ends the header at byte 16, so `le64(16)` below puts the table right behind the header.
  const std::string v29 = le32(kAppinfoMagic29) + le32(1);
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // The offsets are chosen against the file's length. With 20 bytes in the file, offset 20 leaves
  // nothing and offset 18 leaves two bytes, too few for the count. The count of 0xFFFFFFFF must
  // stop at the missing second string, just as a count of 2 does. Files under 16 bytes are refused
  // in both layouts.
  const std::vector<Case> cases = {
      {"15 bytes", std::string("\x28\x44\x56\x07", 4) + std::string(11, '\0'),
       "reading appinfo header"},
      {"15 bytes of version 29", (v29 + le64(15)).substr(0, 15), "reading appinfo header"},
      {"unknown magic", std::string("\x27\x44\x56\x07", 4) + std::string(20, '\0'),
       "unknown magic"},
      {"string table at the file's end", v29 + le64(20) + le32(0), "reading string table"},
      {"string table offset far past the end", v29 + le64(~0ull) + le32(0),
       "reading string table"},
      {"string table without its count", v29 + le64(18) + le32(0), "reading u32"},
      {"string table with fewer strings than counted", v29 + le64(16) + le32(2) + "a" + '\0',
       "reading string table entry"},
      {"string table string without its NUL", v29 + le64(16) + le32(1) + "abc",
       "reading null-terminated string"},
      {"huge string count", v29 + le64(16) + le32(0xFFFFFFFF) + "a" + '\0',
       "reading string table entry"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.name;

  // A count of 0 and no entries: an empty apps object.
  auto empty = parse_appinfo(v29 + le64(16) + le32(0));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(apps_of(*empty).size(), 0u);
}

TEST(Appinfo, ChecksEachEntryHeader) {
  // One text field, k = v, and the end marker 0x08. The explicit length of 6 is needed because the
  // literal holds NUL bytes, at which the string would otherwise end.
  const std::string data = std::string("\x01k\0v\0\x08", 6);
  const std::string entry = AppinfoWriter::entry(9, data);
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // After the app id come a 4-byte size and 60 bytes of metadata, which explains the limit of 64.
  // The size counts the metadata, so 60 means no data and 59 is impossible. That case has 64 bytes
  // behind its size field, so that only the size can be at fault.
  const std::vector<Case> cases = {
      {"entries end at the end of the file without a zero id", header28() + entry, "ok"},
      {"fewer than 4 bytes for the next app id", header28() + entry + std::string(2, '\0'),
       "reading app entry header"},
      {"an app id with fewer than 64 bytes after it",
       header28() + le32(9) + std::string(63, '\0'), "reading app entry header"},
      {"an entry size below 60", header28() + le32(9) + le32(59) + std::string(64, '\0'),
       "reading VDF data"},
      {"an entry size past the end", header28() + entry.substr(0, entry.size() - 1),
       "reading VDF data"},
      {"an entry size past the end of a large file",
       header28() + le32(9) + le32(0xFFFFFFFF) + std::string(200, '\0'), "reading VDF data"},
      {"data without an end marker", with_data28(std::string("\x01k\0v\0", 5)), "ok"},
      {"nothing after the metadata", with_data28(""), "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.name;
}

TEST(Appinfo, RefusesEveryShortValue) {
  struct Case {
    const char* name;
    std::string data;
    const char* error;
  };
  using namespace std::string_literals;
  // The `s` suffix keeps the NUL bytes inside the literals. A hex escape takes in as many hex
  // digits as follow it, so the keys are letters such as k and o; a key "a" right after `\x01`
  // would become part of the escape.
  const std::vector<Case> cases = {
      {"key without its NUL", "\x01kk"s, "reading null-terminated string"},
      {"text without its NUL", "\x01k\0vv"s, "reading null-terminated string"},
      {"int32", "\x02k\0\x01\x02\x03"s, "reading int32"},
      {"float", "\x03k\0\x01\x02\x03"s, "reading float"},
      {"pointer", "\x04k\0\x01\x02\x03"s, "reading u32"},
      {"wide string without its zero unit", "\x05k\0a\0b\0"s, "reading null-terminated wide string"},
      {"wide string with an odd last byte", "\x05k\0a\0\0"s, "reading null-terminated wide string"},
      {"color", "\x06k\0\x01\x02\x03"s, "reading color"},
      {"uint64", "\x07k\0\x01\x02\x03\x04\x05\x06\x07"s, "reading uint64"},
      {"nested value short", "\x00o\0\x02k\0\x01"s, "reading int32"},
      {"type 9", "\x09k\0"s, "unknown type"},
      {"type 255", "\xFFk\0"s, "unknown type"},
      {"a value reaching into the next entry", "\x02k\0\x01\x02"s, "reading int32"},
  };
  for (const Case& c : cases) {
    // A second entry follows, so a read past the first entry's data would find bytes.
    const std::string bytes = header28() + AppinfoWriter::entry(9, c.data) +
                              AppinfoWriter::entry(10, "\x02k\0\x01\x02\x03\x04"s) + le32(0);
    EXPECT_EQ(error_of(bytes), c.error) << c.name;
  }
}

TEST(Appinfo, ResolvesVersion29KeysThroughTheStringTable) {
  AppinfoWriter writer(29);
  // Registers the name first so that its index is known: the raw data below refers to it as 0.
  writer.string_index("common");  // index 0
  auto good = writer.write({{1, {}, std::string("\x01") + le32(0) + "x" + '\0'}});
  auto parsed = parse_appinfo(good);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*object_at(apps_of(*parsed), "1")->find("common")->text(), "x");

  AppinfoWriter other(29);
  other.string_index("common");
  // The table holds one string, so index 1 is the first one out of range.
  EXPECT_EQ(error_of(other.write({{1, {}, std::string("\x01") + le32(1) + "x" + '\0'}})),
            "invalid string index");
  // Only two bytes of the four-byte key index are there.
  EXPECT_EQ(error_of(other.write({{1, {}, std::string("\x01\x00\x00", 3)}})), "reading u32");
}

TEST(Appinfo, RefusesNestingPastTheLimit) {
  // Wraps one text field in `depth` objects, from the inside out. The app's object is added around
  // them, so `depth` gives depth + 1 levels, and a depth of kMaxCatalogDepth - 1 lands exactly on
  // the limit.
  auto nested = [](int depth) {
    std::vector<test::KvField> inner = {test::kv_text("k", "v")};
    for (int i = 0; i < depth; ++i) inner = {test::kv_object("o", std::move(inner))};
    return test::write_appinfo(28, {{1, std::move(inner), {}}});
  };
  // The app's own object is the first level.
  EXPECT_EQ(error_of(nested(kMaxCatalogDepth - 1)), "ok");
  EXPECT_EQ(error_of(nested(kMaxCatalogDepth)), "objects nested too deeply");
  std::string deep;
  // 300,000 bytes that open objects and close none; the depth limit has to end the parse long
  // before the data does.
  for (int i = 0; i < 100000; ++i) deep += std::string("\x00o\0", 3);
  EXPECT_EQ(error_of(with_data28(deep)), "objects nested too deeply");
}

}  // namespace
}  // namespace oxle::steam
