#include "app/contracts/search_pattern.hpp"

#include "app/contracts/testing/contract_fakes.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

namespace tarvik {
namespace {

struct PatternCase {
  const char* query;
  bool isRegex;
  bool matchCase;
  bool wholeWord;
  const char* text;
  std::vector<std::string> matches;
};

std::vector<std::string> matchesOf(const SearchPattern& pattern, std::string_view text) {
  std::vector<std::string> out;
  for (const auto& m : pattern.allMatches(text)) out.emplace_back(text.substr(m.start, m.length));
  return out;
}

TEST(SearchPattern, WholeWordRegexAndCase) {
  for (const auto& c : std::vector<PatternCase>{
           {"foo", false, false, true, "a.foo(b)", {"foo"}},
           {"foo", false, false, true, "foo", {"foo"}},
           {"foo", false, false, true, "foobar my_foo foo1", {}},
           {"Foo", false, false, true, "FOO-bar", {"FOO"}},
           {"Foo", false, true, true, "FOO-bar Foo", {"Foo"}},
           {"foo", false, false, true, "héfoo foo\tfoo\n", {"foo", "foo"}},  // é is a word character
           {"-x", false, false, true, "a-x b -x", {"-x", "-x"}},            // may start on a separator
           {"a.b", false, false, false, "axb a.b", {"a.b"}},                 // literal: "." is not a wildcard
           {"(x)", false, false, false, "f(x) [x]", {"(x)"}},
           {"a.b", true, false, false, "axb a.b", {"axb", "a.b"}},
           {"f(o+)", true, true, false, "foo FOO fo", {"foo", "fo"}},
           {"ß|é", true, false, false, "É ß", {"É", "ß"}},                    // case folding beyond ASCII
           {"a.c", true, false, false, "a\nc a\rc abc", {"abc"}},            // "." stops at line ends
           {"x$", true, false, false, "x\nx", {"x"}},                         // "$" only at the very end
           {"\\bcat\\b", true, false, true, "cat concat cat.", {"cat", "cat"}},
           {"x*", true, false, false, "axx", {"", "xx", ""}},               // empty matches move on
           {"\\bM\\w+ller\\b", true, true, false, "Müller Mueller Mller", {"Müller", "Mueller"}},
           {"[[:alpha:]]+\\d", true, true, false, "é٣ x1", {"é٣", "x1"}},  // Unicode letters and digits
       }) {
    const auto pattern = searchPatternOf(c.isRegex, c.matchCase, c.query, c.wholeWord);
    EXPECT_EQ(matchesOf(pattern, c.text), c.matches) << c.query << " in " << c.text;
  }
}

TEST(SearchPattern, InvalidAndPathologicalExpressionsFailClearly) {
  try {
    searchPatternOf(true, false, "a(b", false);
    FAIL() << "compiled";
  } catch (const platform::FormatError& e) {
    EXPECT_NE(e.message().find("missing closing parenthesis"), std::string::npos) << e.message();
  }
  // Literal queries never fail to compile.
  EXPECT_NO_THROW(searchPatternOf(false, false, "a(b[\\", true));

  const auto pattern = searchPatternOf(true, false, "(a|aa)+$|(x+x+)+y", false);
  const std::string text = std::string(40, 'a') + "b" + std::string(40, 'x');
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(pattern.allMatches(text), SearchPatternLimitError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  EXPECT_THROW(pattern.firstMatch("\xff"), platform::ArgumentError);
}

TEST(SearchPattern, ADeadlineBoundsAnExpressionThatIsSlowAtEveryPosition) {
  // Each attempt stays under the step limit, but there is one at every position.
  const auto pattern = searchPatternOf(true, false, "(?:a?){18}a{18}b|;", false);
  std::string text;
  while (text.size() < 76'000) text += "aaaaaaaa ";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(pattern.allMatches(text, started + std::chrono::milliseconds(200)), SearchPatternLimitError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

  // A deadline changes nothing for an expression that finishes in time, options first.
  EXPECT_EQ(searchPatternOf(true, false, "(*UCP)a;", false).allMatches("xa; a;", started + std::chrono::hours(1)),
            (std::vector<SearchMatch>{{1, 2}, {4, 2}}));
}

// Line by line, whether the lines without a match are passed over by a search of the
// whole text or every line is searched: the matches are those of each line on its own.
TEST(SearchPattern, LineMatchesAreThoseOfEachLineAlone) {
  const std::string text = "int ret = 0;\r\n  return ret;\n\nab\n\n b\nλόγος αβγ\nend\n  x;";
  for (const char* expression : {R"(\bret\b)", "goto|return|ret", R"(^\s*return\b.*;$)", R"(\p{Greek}+)", R"(a\s*b)",
                                 "$", "^", R"(\w*)", R"(;\s*$)", R"(ret(?!\s))", R"(x;\z)", R"(\R)", R"(b(?<!\n b))",
                                 R"(\n)", R"(0;.)", "[^a]+b", "(?m)^ *b"}) {
    const auto pattern = searchPatternOf(true, true, expression, false);
    std::vector<std::tuple<int, std::string, SearchMatch>> expected;
    int line = 1;
    for (std::size_t start = 0;; ++line) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const auto lineText = text.substr(start, end - start);
      for (const auto& match : pattern.allMatches(lineText)) expected.emplace_back(line, lineText, match);
      if (end == text.size()) break;
      start = end + 1;
    }
    std::vector<std::tuple<int, std::string, SearchMatch>> found;
    pattern.forEachLineMatch(text, std::chrono::steady_clock::now() + std::chrono::hours(1),
                             [&](int number, std::string_view lineText, const SearchMatch& match) {
                               found.emplace_back(number, std::string(lineText), match);
                             });
    EXPECT_EQ(found, expected) << expression;
  }
}

TEST(PreserveCase, AdaptsTheReplacementToTheMatch) {
  for (const auto& [matched, replacement, expected] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"FOO", "bar", "BAR"},
           {"Foo", "bar", "Bar"},
           {"foo", "BAR", "bar"},
           {"fOO", "Bar", "bar"},             // lower-case first letter, the rest of R untouched
           {"OLD_NAME", "newName", "NEWNAME"},
           {"My-Old-Word", "your-new-term", "Your-New-Term"},
           {"old_name", "New_Name", "new_name"},
           {"Old_Name", "new_name", "New_Name"},
           {"a-B_c", "x-y_z", "x-y_z"},       // splits alike at both: whole-text rules (mixed, first lower)
           {"A-b_C", "x-y_z", "X-y_z"},
           {"1Abc", "xyz", "xyz"},
           {"123", "xyz", "XYZ"},             // no letters: equal to its upper case
           {"", "xyz", "xyz"},
           {"Foo", "", ""},
           {"Émile", "ève", "Ève"},
           {"ÉCOLE", "ève", "ÈVE"},
           // Malformed bytes are units of their own, kept as they are.
           {"Ab", "\xcd", "\xcd"},
           {"AB", "x\xcdy", "X\xcdY"},
           {"\xcd", "ab", "AB"},
           {"a\xff", "Xy", "xy"},
           {"A-\xe2\x82", "b-c", "B-C"},  // a lone fragment equals its upper case
       }) {
    EXPECT_EQ(preserveCaseOf(matched, replacement), expected) << matched << " -> " << replacement;
  }
}

TEST(SearchWorkspaceUseCase, ForwardsTheRequestAndReturnsThePortsStream) {
  platform::EventLoop loop;
  testing::FakeWorkspaceSearchPort port;
  port.hits = {SearchHit{"lib/a.dart", 3, 5, "  foo();", 3}};
  const SearchWorkspaceUseCase search(port);
  SearchRequest request{.query = "foo", .wholeWord = true, .excludes = {"build/"}};
  auto hits = loop.runUntilComplete(search.call(request));
  EXPECT_EQ(port.requests, std::vector<SearchRequest>{request});
  EXPECT_EQ(loop.runUntilComplete(hits.next()), port.hits[0]);
  EXPECT_EQ(loop.runUntilComplete(hits.next()), std::nullopt);

  port.refuseWith = std::make_exception_ptr(SearchExcludeException("[", "unterminated class"));
  try {
    loop.runUntilComplete(search.call(request));
    FAIL() << "no refusal";
  } catch (const SearchExcludeException& e) {
    EXPECT_EQ(std::string(e.what()), "SearchExcludeException([): unterminated class");
  }
}

}  // namespace
}  // namespace tarvik
