#include "engine/painting/web_fonts.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarvik::engine {
namespace web_fonts_test {

namespace fs = std::filesystem;

fs::path scratch() {
  fs::path dir = fs::temp_directory_path() / ("tarvik-web-fonts-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

fs::path bundledWoff2() {
  const char* source = std::getenv("TARVIK_SOURCE_DIR");
  const fs::path root = source && *source ? fs::path(source) : fs::current_path();
  return root / ".deps/assets/node_modules/@fontsource/geist-mono/files/geist-mono-latin-400-normal.woff2";
}

TEST(WebFonts, UnpacksOnceAndReusesTheCachedFile) {
  const fs::path woff2 = bundledWoff2();
  if (!fs::exists(woff2)) GTEST_SKIP() << "no pinned assets at " << woff2;
  const fs::path cache = scratch() / "fonts";
  const auto first = unpackWebFont(woff2, cache);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->parent_path(), cache);
  EXPECT_EQ(first->extension(), ".ttf");
  // A plain font starts with the TrueType version tag 0x00010000.
  std::ifstream in(*first, std::ios::binary);
  char tag[4] = {};
  in.read(tag, 4);
  EXPECT_EQ(std::string(tag, 4), std::string("\0\1\0\0", 4));
  EXPECT_GT(fs::file_size(*first), fs::file_size(woff2));

  const auto writtenAt = fs::last_write_time(*first);
  const auto second = unpackWebFont(woff2, cache);
  EXPECT_EQ(second, first);
  EXPECT_EQ(fs::last_write_time(*second), writtenAt);
  fs::remove_all(cache.parent_path());
}

TEST(WebFonts, AFileThatIsNoFontGivesNoneAndWritesNothing) {
  const fs::path dir = scratch();
  const fs::path bogus = dir / "bogus.woff2";
  std::ofstream(bogus) << "wOF2 but not really";
  EXPECT_EQ(unpackWebFont(bogus, dir / "fonts"), std::nullopt);
  EXPECT_EQ(unpackWebFont(dir / "missing.woff2", dir / "fonts"), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "fonts"));
  fs::remove_all(dir);
}

}  // namespace web_fonts_test
}  // namespace tarvik::engine
