/*
 * Writes the text files and folders that make up a pretend Steam library. Text is built in memory
 * with quoted values, then goes through write_bytes, which makes parent folders first. Libraries
 * and apps are added by separate calls, so a test can list a library that holds nothing.
 */
#include "support/steam_fixture.h"

#include <fstream>

namespace oxle::test {

namespace fs = std::filesystem;

std::string vdf_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // A backslash goes before each quote and backslash, so a"b\c becomes "a\"b\\c".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps the bytes as given, and an existing file is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_sized(const fs::path& path, std::size_t size) {
  write_bytes(path, std::string(size, 'x'));
}

void write_library_folders(const fs::path& steam, const std::vector<fs::path>& libraries) {
  std::string text = "\"libraryfolders\"\n{\n";
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t" +
            vdf_quote(libraries[i].string()) + "\n\t\t\"label\"\t\t\"\"\n\t}\n";
  }
  text += "}\n";
  write_bytes(steam / "steamapps/libraryfolders.vdf", text);
}

std::string manifest_text(std::uint32_t id, std::string_view name, std::string_view install_dir,
                          std::string_view state_flags, std::string_view extra) {
  std::string text = "\"AppState\"\n{\n";
  text += "\t\"appid\"\t\t\"" + std::to_string(id) + "\"\n";
  text += "\t\"Universe\"\t\t\"1\"\n";
  text += "\t\"name\"\t\t" + vdf_quote(name) + "\n";
  text += "\t\"StateFlags\"\t\t" + vdf_quote(state_flags) + "\n";
  text += "\t\"installdir\"\t\t" + vdf_quote(install_dir) + "\n";
  text += "\t\"LastUpdated\"\t\t\"1700000000\"\n";
  text += "\t\"SizeOnDisk\"\t\t\"123456\"\n";
  // The one depot gets the app id plus one: app 10 lists depot 11.
  text += "\t\"InstalledDepots\"\n\t{\n\t\t\"" + std::to_string(id + 1) +
          "\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"7\"\n\t\t\t\"size\"\t\t\"9\"\n\t\t}\n\t}\n";
  // Goes in unescaped, so the caller supplies its own quotes, tabs and final newline.
  text += extra;
  text += "}\n";
  return text;
}

void add_installed_app(const fs::path& library, std::uint32_t id, std::string_view name,
                       bool make_folder, std::string_view state_flags) {
  // Id 10 gives appmanifest_10.acf with the install folder "Game 10", so different ids never share
  // a folder.
  const std::string dir = "Game " + std::to_string(id);
  write_bytes(library / "steamapps" / ("appmanifest_" + std::to_string(id) + ".acf"),
              manifest_text(id, name, dir, state_flags));
  if (make_folder) fs::create_directories(library / "steamapps/common" / dir);
}

}  // namespace oxle::test
