#include "app/search/file_name_filter.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace file_name_filter_test {

TEST(FileNameFilter, RanksExactPrefixNameThenPath) {
  const FileNameIndex index({"README.md", "docs/mainframe/app.txt", "test/old_main_notes.txt", "src/main.txt",
                             "main.txt", "bin/main"});
  const FileNameMatches want{{"bin/main", "main.txt", "src/main.txt", "test/old_main_notes.txt", "docs/mainframe/app.txt"},
                             5};
  EXPECT_EQ(filterFilesByName(index, "main"), want);
  EXPECT_EQ(filterFilesByName(index, "  MAIN "), want);
}

TEST(FileNameFilter, RankCases) {
  const struct {
    std::string path;
    std::string needle;
    std::optional<int> rank;
  } cases[] = {
      {"src/main.txt", "src/ma", 3},  // through the "/"
      {"src/main.txt", "main.txt", 0},
      {"main.txt", "in.t", 2},
      {"srcx/a", "src", 3},
      {"a/b", "a/b/c", std::nullopt},
      {"readme.md", "main", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fileNameRankOf(c.path, c.needle), c.rank) << c.path << " " << c.needle;
}

TEST(FileNameFilter, BlankNeedleAndTheCutAt200) {
  std::vector<std::string> paths;
  for (int i = 0; i < 250; ++i) paths.push_back("lib/widget_" + std::to_string(i) + ".dart");
  paths.push_back("other.txt");
  const FileNameIndex index(paths);
  EXPECT_EQ(filterFilesByName(index, " \t"), FileNameMatches{});
  const auto matches = filterFilesByName(index, "widget");
  EXPECT_EQ(matches.total, 250);
  ASSERT_EQ(matches.paths.size(), 200u);
  EXPECT_EQ(matches.paths.front(), "lib/widget_0.dart");
}

TEST(FileNameFilter, TiesSortByUtf16CodeUnits) {
  // Same rank and length: upper case before lower case; a surrogate pair before U+FFxx.
  const FileNameIndex index({"b/xa", "b/Xa", "\xEF\xBD\x81\xEF\xBD\x81x", "\xF0\x9F\x98\x80x"});
  EXPECT_EQ(filterFilesByName(index, "x").paths,
            (std::vector<std::string>{"b/Xa", "b/xa", "\xF0\x9F\x98\x80x", "\xEF\xBD\x81\xEF\xBD\x81x"}));
}

TEST(FileNameFilter, LowerCasesFullUnicode) {
  EXPECT_EQ(lowerCasedText("ÄÖÜ ΣΑΣ İ Main"), "äöü σασ i\xCC\x87 main");
}

}  // namespace file_name_filter_test
}  // namespace tarvik
