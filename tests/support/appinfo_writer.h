// A small writer of Steam's binary application catalog for tests and benchmarks, producing both
// layouts Steam has shipped: version 28 (keys inline; entries, a zero app id, end of file) and
// version 29 (keys as indices; the string table's offset in the header, entries, a zero app id,
// then the string table).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace oxle::test {

struct KvField {
  std::uint8_t type = 1;
  std::string key;
  std::string payload;            // the encoded value of every type but objects
  std::vector<KvField> children;  // type 0
};

inline std::string le32(std::uint32_t v) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &v, 4);
  return out;
}
inline std::string le64(std::uint64_t v) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &v, 8);
  return out;
}

inline KvField kv_object(std::string key, std::vector<KvField> children) {
  return {0, std::move(key), {}, std::move(children)};
}
inline KvField kv_text(std::string key, const std::string& value) {
  return {1, std::move(key), value + std::string(1, '\0'), {}};
}
inline KvField kv_int32(std::string key, std::int32_t value) {
  return {2, std::move(key), le32(static_cast<std::uint32_t>(value)), {}};
}
inline KvField kv_float(std::string key, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return {3, std::move(key), le32(bits), {}};
}
inline KvField kv_pointer(std::string key, std::uint32_t value) {
  return {4, std::move(key), le32(value), {}};
}
inline KvField kv_wide(std::string key, const std::u16string& value) {
  std::string payload;
  for (char16_t u : value) {
    payload += static_cast<char>(u & 0xFF);
    payload += static_cast<char>(u >> 8);
  }
  payload += std::string(2, '\0');
  return {5, std::move(key), payload, {}};
}
inline KvField kv_color(std::string key, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        std::uint8_t a) {
  return {6, std::move(key), std::string{char(r), char(g), char(b), char(a)}, {}};
}
inline KvField kv_uint64(std::string key, std::uint64_t value) {
  return {7, std::move(key), le64(value), {}};
}

struct AppEntry {
  std::uint32_t app_id = 0;
  std::vector<KvField> fields;
  std::optional<std::string> raw_data;  // used as the entry's data instead of `fields`
};

// The usual shape of an app: appinfo { appid, common { name, type } }.
inline AppEntry catalog_app(std::uint32_t id, const std::string& name,
                            const std::string& type = "game",
                            std::vector<KvField> extra = {}) {
  std::vector<KvField> common = {kv_text("name", name), kv_text("type", type)};
  for (auto& f : extra) common.push_back(std::move(f));
  return {id,
          {kv_object("appinfo", {kv_int32("appid", static_cast<std::int32_t>(id)),
                                 kv_object("common", std::move(common))})},
          std::nullopt};
}

class AppinfoWriter {
 public:
  explicit AppinfoWriter(int version, std::uint32_t universe = 1)
      : version_(version), universe_(universe) {}

  // The index a key gets in the version 29 string table.
  std::uint32_t string_index(const std::string& key) {
    auto [it, added] = index_.emplace(key, static_cast<std::uint32_t>(strings_.size()));
    if (added) strings_.push_back(key);
    return it->second;
  }

  // The content of an object: its fields and the end marker.
  std::string object_content(const std::vector<KvField>& fields) {
    std::string out;
    for (const KvField& f : fields) {
      out += static_cast<char>(f.type);
      if (version_ == 29) {
        out += le32(string_index(f.key));
      } else {
        out += f.key;
        out += '\0';
      }
      out += f.type == 0 ? object_content(f.children) : f.payload;
    }
    out += '\x08';
    return out;
  }

  // One entry: app id, size, 60 bytes of metadata, data.
  static std::string entry(std::uint32_t app_id, const std::string& data) {
    std::string out = le32(app_id) + le32(static_cast<std::uint32_t>(60 + data.size()));
    for (int i = 0; i < 60; ++i) out += static_cast<char>(i);  // state, times, hashes
    return out + data;
  }

  std::string write(const std::vector<AppEntry>& apps) {
    std::string body;
    for (const AppEntry& app : apps)
      body += entry(app.app_id, app.raw_data ? *app.raw_data : object_content(app.fields));
    body += le32(0);
    const std::uint32_t magic = version_ == 29 ? 0x07564429 : 0x07564428;
    std::string out = le32(magic) + le32(universe_);
    if (version_ == 28) return out + body;
    out += le64(16 + body.size());
    out += body;
    out += le32(static_cast<std::uint32_t>(strings_.size()));
    for (const auto& s : strings_) out += s + std::string(1, '\0');
    return out;
  }

 private:
  int version_;
  std::uint32_t universe_;
  std::vector<std::string> strings_;
  std::map<std::string, std::uint32_t> index_;
};

inline std::string write_appinfo(int version, const std::vector<AppEntry>& apps,
                                 std::uint32_t universe = 1) {
  return AppinfoWriter(version, universe).write(apps);
}

}  // namespace oxle::test
