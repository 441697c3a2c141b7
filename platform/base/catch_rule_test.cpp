// A `catch` whose body is empty, or holds only a comment, hides a failure without a trace,
// and hides a broken invariant with it. A failure passed over on purpose ends in
// `platform::ignoreFailure`, which says why, logs it and never swallows a `StateError` or an
// `ArgumentError`; a failure mapped to a result or a message returns it from the `catch`.
//
// The files listed below still hold such catches, each reviewed: later work removes them and
// lowers the count. A file with more than its count, or one not listed, fails the rule. Tests
// may catch what they provoke: the rule skips `*_test.cpp`, `*_test_support.*` and anything in
// a `testing/` folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path sourceRoot() {
  const char* root = std::getenv("TARVIK_SOURCE_DIR");
  return root ? fs::path(root) : (fs::path(TARVIK_TEST_DATA_DIR) / ".." / ".." / "..").lexically_normal();
}

const std::vector<std::string> kFolders{"app",    "engine",         "platform",      "install_helper",
                                        "runner", "pellant_plugin", "ferrow_plugin", "devcloud"};

bool isTestSource(const std::string& relative) {
  const auto name = fs::path(relative).filename().string();
  if (name.ends_with("_test.cpp") || name.find("_test_support.") != std::string::npos) return true;
  return ("/" + relative).find("/testing/") != std::string::npos;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The source with its comments, string literals and character literals blanked out (line
// breaks kept), so that braces and keywords inside them do not count.
std::string codeOnly(const std::string& source) {
  std::string out = source;
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (auto i = from; i < to && i < out.size(); ++i) {
      if (out[i] != '\n') out[i] = ' ';
    }
  };
  std::size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    const char next = i + 1 < source.size() ? source[i + 1] : '\0';
    if (c == '/' && next == '/') {
      const auto end = source.find('\n', i);
      const auto stop = end == std::string::npos ? source.size() : end;
      blank(i, stop);
      i = stop;
    } else if (c == '/' && next == '*') {
      const auto end = source.find("*/", i + 2);
      const auto stop = end == std::string::npos ? source.size() : end + 2;
      blank(i, stop);
      i = stop;
    } else if (c == 'R' && next == '"' && (i == 0 || !isWordChar(source[i - 1]) || source[i - 1] == '8' ||
                                           source[i - 1] == 'u' || source[i - 1] == 'U' || source[i - 1] == 'L')) {
      const auto open = source.find('(', i + 2);
      if (open == std::string::npos) break;
      const auto close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      const auto end = source.find(close, open);
      const auto stop = end == std::string::npos ? source.size() : end + close.size();
      blank(i + 1, stop);
      i = stop;
    } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])) &&
                                           std::isxdigit(static_cast<unsigned char>(next))))) {
      auto j = i + 1;
      while (j < source.size() && source[j] != c && source[j] != '\n') j += source[j] == '\\' ? 2 : 1;
      blank(i + 1, j);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// The index just past the bracket that closes the one at `open`, or npos.
std::size_t pastClosing(const std::string& code, std::size_t open, char opening, char closing) {
  int depth = 0;
  for (auto i = open; i < code.size(); ++i) {
    if (code[i] == opening) ++depth;
    if (code[i] == closing && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// The lines (1-based) of the `catch` clauses in `source` whose body holds no code.
std::vector<int> emptyCatchLines(const std::string& source) {
  const auto code = codeOnly(source);
  std::vector<int> lines;
  for (auto at = code.find("catch"); at != std::string::npos; at = code.find("catch", at + 5)) {
    if ((at > 0 && isWordChar(code[at - 1])) || (at + 5 < code.size() && isWordChar(code[at + 5]))) continue;
    auto i = code.find_first_not_of(" \t\n", at + 5);
    if (i == std::string::npos || code[i] != '(') continue;
    i = pastClosing(code, i, '(', ')');
    if (i == std::string::npos) continue;
    i = code.find_first_not_of(" \t\n", i);
    if (i == std::string::npos || code[i] != '{') continue;
    const auto end = pastClosing(code, i, '{', '}');
    if (end == std::string::npos) continue;
    if (code.find_first_not_of(" \t\n", i + 1) == end - 1) {
      lines.push_back(1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<long>(at), '\n')));
    }
  }
  return lines;
}

struct Reviewed {
  int count;
  const char* reason;
};

// The reviewed empty catches still in the tree, per file.
const std::map<std::string, Reviewed> kReviewed{
    {"app/agent/managed_agent_host.cpp",
     {3, "settling requests, awaiting shared results and closing hosts on the way out"}},
    {"app/agent/views/managed_handoff_flow.cpp", {1, "the host's state and notice report the failure"}},
    {"app/agent_team/agent_team_controller.cpp",
     {3, "waits for an execution: its failure is the task's state, one in recording it the team's save error"}},
    {"app/agent_team/agent_team_feature.cpp", {1, "closing after an opening whose failure its own caller heard"}},
    {"app/agent_team/agent_team_sandbox.cpp",
     {1, "a proxy whose start failed, on the closed flag too, has told its launcher; the others still close"}},
    {"app/editor/web/monaco_surface_core.cpp", {2, "the queue logs what its steps throw"}},
    {"app/projects/views/deployment_page.cpp", {1, "a refresh failure shows in the snapshot's message"}},
    {"app/projects/views/project_deployment_panel.cpp", {1, "a refresh failure shows in the snapshot's message"}},
    {"app/projects/views/project_environment_page.cpp", {1, "a failed save leaves the page unsaved"}},
    {"app/workspace/file_edit_lock_registry.cpp",
     {1, "a failed write leaves the previous file; the table in memory counts"}},
    {"app/workspace/file_workspace_gate_commit.cpp", {1, "removing a leftover on the way out"}},
    {"app/workspace/git_command.cpp", {1, "git stopped reading: its exit code says why"}},
    {"app/workspace/ignore_matcher.cpp", {1, "git stopped reading: what it answered so far stands"}},
    {"engine/widgets/localizations.cpp", {1, "Locale::parse answers a malformed setting with an ArgumentError"}},
    {"install_helper/runtime/helper_services.cpp",
     {1, "the failure is in reporting itself, which never fails the helper"}},
};

TEST(CatchRule, NoCatchHidesAFailureWithoutAWord) {
  const auto root = sourceRoot();
  ASSERT_TRUE(fs::is_directory(root / "app")) << root;
  std::map<std::string, std::vector<int>> found;
  for (const auto& folder : kFolders) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
      const auto relative = fs::relative(entry.path(), root).generic_string();
      if (isTestSource(relative)) continue;
      std::ifstream in(entry.path());
      const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (auto lines = emptyCatchLines(source); !lines.empty()) found[relative] = std::move(lines);
    }
  }
  std::string report;
  for (const auto& [file, lines] : found) {
    const auto listed = kReviewed.find(file);
    const int allowed = listed == kReviewed.end() ? 0 : listed->second.count;
    if (static_cast<int>(lines.size()) <= allowed) continue;
    report += "\n  " + file + ": " + std::to_string(lines.size()) + " (listed " + std::to_string(allowed) + "), lines";
    for (const int line : lines) report += " " + std::to_string(line);
  }
  for (const auto& [file, reviewed] : kReviewed) {
    const auto it = found.find(file);
    const int now = it == found.end() ? 0 : static_cast<int>(it->second.size());
    if (now < reviewed.count) {
      report += "\n  " + file + ": listed " + std::to_string(reviewed.count) + ", now " + std::to_string(now) +
                " (lower the list)";
    }
  }
  EXPECT_TRUE(report.empty()) << "end a deliberate ignore with platform::ignoreFailure(logger, reason), or return "
                                 "the result the failure maps to from the catch:"
                              << report;
}

TEST(CatchRule, RecognisesEmptyAndCommentOnlyBodies) {
  const std::vector<std::pair<const char*, std::vector<int>>> cases{
      {"try { f(); } catch (...) {}", {1}},
      {"try { f(); } catch (const std::exception&) {\n  // nothing to do\n}", {1}},
      {"try { f(); }\ncatch (E& e) { /* gone */ }", {2}},
      {"try { f(); } catch (...) { ignoreFailure(kLogger, \"gone\"); }", {}},
      {"try { f(); } catch (const E& e) { return e.message(); } catch (...) { throw; }", {}},
      {"auto s = \"catch (...) {}\"; // catch (...) {}", {}},
      {"auto s = R\"(catch (...) {})\"; char c = '{'; int n = 1'000;\ntry {} catch (...) {}", {2}},
      {"void dispatch_catch(int) {} bool catcher = true;", {}},
      {"try { f(); } catch (const std::pair<int, int>&) {\n\n}", {1}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(emptyCatchLines(text), want) << text;
  for (const auto* path : {"app/x/y_test.cpp", "app/x/y_test_support.hpp", "app/language/testing/fake.hpp"}) {
    EXPECT_TRUE(isTestSource(path)) << path;
  }
  EXPECT_FALSE(isTestSource("app/x/y.cpp"));
}

}  // namespace
