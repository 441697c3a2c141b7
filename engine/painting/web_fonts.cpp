#include "engine/painting/web_fonts.hpp"

#include "platform/base/log.hpp"
#include "platform/fs/atomic_file.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace tarvik::engine {

namespace fs = std::filesystem;

namespace web_fonts_detail {

constexpr std::size_t kMaxFontBytes = 32u << 20;

// FreeType opens WOFF and WOFF2 by unpacking them into a plain font in memory; asking
// for "table 0" reads that whole font back.
std::optional<std::string> unpackedBytes(const std::string& packed) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return std::nullopt;
  std::optional<std::string> out;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(packed.data()), FT_Long(packed.size()), 0,
                         &face) == 0) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, 0, 0, nullptr, &length) == 0 && length > 0) {
      std::string bytes(length, '\0');
      if (FT_Load_Sfnt_Table(face, 0, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) == 0) {
        bytes.resize(length);
        out = std::move(bytes);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

}  // namespace web_fonts_detail

std::optional<fs::path> unpackWebFont(const fs::path& file, const fs::path& cacheDirectory) {
  try {
    const std::string packed = platform::readFileBytes(file, web_fonts_detail::kMaxFontBytes);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string_view>{}(packed));
    const fs::path target = cacheDirectory / (file.stem().string() + "-" + hash + ".ttf");
    std::error_code ec;
    if (fs::is_regular_file(target, ec)) return target;
    const auto bytes = web_fonts_detail::unpackedBytes(packed);
    if (!bytes) {
      platform::logWarning("tarvik.engine.text", "cannot read " + file.string() + " as a font");
      return std::nullopt;
    }
    fs::create_directories(cacheDirectory);
    fs::permissions(cacheDirectory, fs::perms::owner_all);
    platform::atomicReplace(target, *bytes, {.newFileMode = 0644, .beforeRename = {}});
    return target;
  } catch (const std::exception& e) {
    platform::logWarning("tarvik.engine.text", "cannot unpack " + file.string() + ": " + e.what());
    return std::nullopt;
  }
}

}  // namespace tarvik::engine
