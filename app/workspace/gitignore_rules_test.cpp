#include "app/workspace/gitignore_rules.hpp"

#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

struct Case {
  std::string rules;
  std::string path;
  bool isDirectory;
  bool ignored;
};

TEST(GitignoreRules, DecideAsTheLastMatchingRule) {
  const Case cases[] = {
      {"build/", "build", true, true},
      {"build/", "a/b/build", true, true},
      {"build/", "build", false, false},
      {"/build", "build", true, true},
      {"/build", "a/build", true, false},
      {"doc/*.txt", "doc/a.txt", false, true},
      {"doc/*.txt", "doc/x/a.txt", false, false},
      {"doc/*.txt", "a/doc/a.txt", false, false},
      {"*.log\n!keep.log", "x/debug.log", false, true},
      {"*.log\n!keep.log", "x/keep.log", false, false},
      {"**/tmp", "tmp", true, true},
      {"**/tmp", "a/b/tmp", false, true},
      // "**/" stands for folders, never for part of a name.
      {"**/tmp", "footmp", false, false},
      {"**/tmp", "a/footmp", false, false},
      {"a/**/b", "a/b", false, true},
      {"a/**/b", "a/x/y/b", false, true},
      {"a/**/b", "a/xb", false, false},
      {"logs/**", "logs/a/b.txt", false, true},
      {"*.o\r\n# comment\r\n", "src/main.o", false, true},
      {"  # indented comment\nfoo", "# indented comment", false, false},
      {"?.c", "a.c", false, true},
      {"?.c", "ab.c", false, false},
      {"[ab].c", "b.c", false, true},
      {"[!a].c", "!.c", false, true},
      {"a\\b", "a\\b", false, true},
      {"[x", "[x", false, true},
      {"*.txt", "dir/notes.txt.bak", false, false},
  };
  for (const auto& c : cases) {
    const auto rules = GitignoreRules::parse(c.rules);
    EXPECT_EQ(rules.isIgnored(c.path, c.isDirectory), c.ignored) << c.rules << " / " << c.path;
  }
}

TEST(GitignoreRules, ARuleThatDoesNotCompileIsSkippedAndTheOthersStay) {
  EXPECT_THROW(GitignoreRule::parse("[z-a].txt"), platform::FormatError);
  const auto rules = GitignoreRules::parse("*.log\n[z-a].txt\nbuild/\n");
  EXPECT_EQ(rules.rules().size(), 2u);
  EXPECT_TRUE(rules.isIgnored("a.log", false));
  EXPECT_TRUE(rules.isIgnored("build", true));
}

TEST(GitignoreRule, ParsesFlags) {
  const auto rule = GitignoreRule::parse("!/out/ \t");
  EXPECT_TRUE(rule.negated());
  EXPECT_TRUE(rule.directoryOnly());
  EXPECT_TRUE(rule.anchored());
  EXPECT_EQ(rule.pattern(), "^out$");
  EXPECT_FALSE(GitignoreRule::parse("*.tmp").anchored());
  EXPECT_TRUE(GitignoreRules::parse("\n# x\n   \n").isEmpty());
}

}  // namespace
}  // namespace tarvik
