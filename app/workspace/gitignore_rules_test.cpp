#include "app/workspace/gitignore_rules.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::string rules;
  std::string path;
  bool isDirectory;
  bool ignored;
};

// Each answer is git's own (checked below against `git check-ignore --no-index`).
const Case kCases[] = {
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
    {"**/tmp", "footmp", false, false},
    {"**/tmp", "a/footmp", false, false},
    {"a/**/b", "a/b", false, true},
    {"a/**/b", "a/x/y/b", false, true},
    {"a/**/b", "a/xb", false, false},
    {"logs/**", "logs/a/b.txt", false, true},
    {"a/*/c", "a/b/x/c", false, false},
    {"*.o\r\n# comment\r\n", "src/main.o", false, true},
    {"  # indented comment\nfoo", "# indented comment", false, false},
    {"?.c", "a.c", false, true},
    {"?.c", "ab.c", false, false},
    {"a?b", "a/b", false, false},
    {"?.txt", "é.txt", false, false},
    {"[ab].c", "b.c", false, true},
    {"[!a].c", "a.c", false, false},
    {"[!a].c", "b.c", false, true},
    {"[^a].c", "b.c", false, true},
    {"[]a].c", "].c", false, true},
    {"[a-].c", "-.c", false, true},
    {"[a-c].c", "b.c", false, true},
    {"[[:digit:]].txt", "7.txt", false, true},
    {"[[:digit:]].txt", "a.txt", false, false},
    {"[x", "[x", false, false},
    {"a**b", "axyb", false, true},
    {"a**b", "ax/yb", false, false},
    {"\\#*#", "#x#", false, true},
    {"\\!x", "!x", false, true},
    {"\\*.txt", "*.txt", false, true},
    {"\\*.txt", "a.txt", false, false},
    {"foo\\ ", "foo ", false, true},
    {"foo  ", "foo", false, true},
    {"foo\t", "foo", false, false},
    {"foo\t", "foo\t", false, true},
    {"*.txt", "dir/notes.txt.bak", false, false},
    // A reversed range holds nothing, but its first character still matches.
    {"[b-a]", "b", false, true},
    {"[b-a]", "a", false, false},
    {"[b-ax]", "x", false, true},
    {"[b-ax]", "b", false, true},
    {"[b-ax]", "c", false, false},
    {"x[z-a]y", "xzy", false, true},
    // Only a line that starts with "#" is a comment; only an empty line is no rule.
    {"  #x", "  #x", false, true},
    {"  #x", "#x", false, false},
    {"\t", "\t", false, true},
    {"\t#x", "\t#x", false, true},
    {"   \nfoo", " ", false, false},
    {"!\nfoo", "foo", false, true},
    // After the literal start of a pattern with a "/", a "**" is a whole segment.
    {"c**/x", "cx", false, true},
    {"c**/x", "c/y/x", false, true},
    {"c**/x", "cz", false, false},
    {"/c**/x", "c/x", false, true},
    {"c**//", "c", true, true},
    {"a/b**", "a/bx/y", false, true},
    {"a/b*/x", "a/b/y/x", false, false},
};

TEST(GitignoreRules, DecideAsGitDoes) {
  for (const auto& c : kCases) {
    const auto rules = GitignoreRules::parse(c.rules);
    EXPECT_EQ(rules.isIgnored(c.path, c.isDirectory), c.ignored) << c.rules << " / " << c.path;
  }
}

TEST(GitignoreRules, TheTableIsGitsOwnAnswer) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  const auto dir = fs::temp_directory_path() / ("tarvik-gitignore-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && git init -q .").c_str()), 0);
  for (const auto& c : kCases) {
    const auto work = dir / "work";
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / ".gitignore", std::ios::binary) << c.rules;
    const auto entry = work / c.path;
    fs::create_directories(entry.parent_path());
    if (c.isDirectory) {
      fs::create_directories(entry);
    } else {
      std::ofstream(entry, std::ios::binary) << "";
    }
    std::ofstream(dir / "paths", std::ios::binary) << "work/" << c.path;
    const std::string command = "cd '" + dir.string() +
                                "' && git -c core.excludesFile=/dev/null check-ignore --no-index --stdin -z"
                                " < paths > answer";
    std::system(command.c_str());
    std::ifstream answer(dir / "answer", std::ios::binary);
    std::stringstream out;
    out << answer.rdbuf();
    // The rules file sits in "work", so git's answer is about the same relative path.
    EXPECT_EQ(!out.str().empty(), c.ignored) << "git disagrees on " << c.rules << " / " << c.path;
  }
  fs::remove_all(dir);
}

TEST(GitignoreRules, ARuleThatDoesNotCompileIsSkippedAndTheOthersStay) {
  EXPECT_THROW(GitignoreRule::parse("[[:nonsense:]]"), platform::FormatError);
  const auto rules = GitignoreRules::parse("*.log\n[[:nonsense:]].txt\nbuild/\n");
  EXPECT_EQ(rules.rules().size(), 2u);
  EXPECT_TRUE(rules.isIgnored("a.log", false));
  EXPECT_TRUE(rules.isIgnored("build", true));
}

TEST(GitignoreRules, ACostlyRuleIsCutShortPerPathAndLoggedOnce) {
  std::vector<std::string> logged;
  const auto previous = platform::setLogSink(
      [&](platform::LogLevel, std::string_view, std::string_view message) { logged.emplace_back(message); });
  // A "b" near the end, so that no quick check can rule the path out before trying.
  const auto path = std::string(200, 'a') + "bc";
  for (const char* line : {"*a*a*a*a*a*a*a*a*a*a*b", "a/**/**/**/**/**/**/**/**/**/b"}) {
    const auto rule = GitignoreRule::parse(line);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(rule.matches(path, false)) << line;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200)) << line;
  }
  platform::setLogSink(previous);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("*a*a*a*a*a*a*a*a*a*a*b"), std::string::npos) << logged[0];
  // Repeated "**" segments mean the same as one.
  EXPECT_TRUE(GitignoreRule::parse("a/**/**/**/b").matches("a/x/y/b", false));
  EXPECT_TRUE(GitignoreRule::parse("a/**/**/**/b").matches("a/b", false));
}

TEST(GitignoreRule, ParsesFlags) {
  const auto rule = GitignoreRule::parse("!/out/  ");
  EXPECT_TRUE(rule.negated());
  EXPECT_TRUE(rule.directoryOnly());
  EXPECT_TRUE(rule.anchored());
  EXPECT_EQ(rule.pattern(), "^out$");
  EXPECT_FALSE(GitignoreRule::parse("*.tmp").anchored());
  EXPECT_TRUE(GitignoreRules::parse("\n# x\n   \n").isEmpty());
}

}  // namespace
}  // namespace tarvik
