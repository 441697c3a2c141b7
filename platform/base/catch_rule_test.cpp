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
    {"app/agent_team/agent_resource_monitor.cpp",
     {2, "a failure to text mapper; an unreadable capacity counts as checked"}},
    {"app/agent_team/agent_team_controller.cpp",
     {4, "a failing stream ends like a closed one; executions record their own end"}},
    {"app/agent_team/agent_team_executor.cpp", {1, "unknown trust is no trust"}},
    {"app/agent_team/agent_team_feature.cpp", {2, "closing the checks on the way out; an unreadable count is none"}},
    {"app/agent_team/agent_team_sandbox.cpp", {1, "a proxy that fails to close must not keep the others open"}},
    {"app/agent_team/team_verification_controller.cpp",
     {2, "chained writes: each outcome is recorded by its own step"}},
    {"app/agent_team/team_verification_runner.cpp",
     {2, "closing input already closed; a failed exit wait is an end too"}},
    {"app/cloud/customer_action_runner.cpp", {1, "a failure to text mapper: the generic message follows"}},
    {"app/cloud/customer_api_client.cpp", {2, "a retry classifier; the limit report must not fail the call"}},
    {"app/cloud/customer_controller.cpp", {4, "sign-in clean-up and rechecks whose outcome the state already shows"}},
    {"app/cloud/customer_server_service.cpp",
     {4, "a status mapper; sign-out and closing clear the local session whatever the server says"}},
    {"app/cloud/customer_session_keeper.cpp", {1, "stays unsaved; the next request tries again"}},
    {"app/cloud/customer_sign_in.cpp", {3, "closing a login on the way out"}},
    {"app/cloud/customer_workspace_operations.cpp", {1, "a transient-failure classifier"}},
    {"app/cloud/desktop_product_analytics.cpp", {1, "closing an analytics session on the way out"}},
    {"app/contracts/apply_file_edit_use_case.cpp",
     {2, "settling must neither replace nor hide the result or the error"}},
    {"app/editor/web/monaco_surface_core.cpp", {2, "the queue logs what its steps throw"}},
    {"app/language/language_server_service.cpp",
     {3, "a failure to text mapper; teardown of a server whose process is killed anyway"}},
    {"app/language/lsp_connection.cpp", {1, "closing a connection on the way out"}},
    {"app/language/process_lsp_transport.cpp", {2, "a pipe gone with its process; closing an input already closed"}},
    {"app/projects/cloud_watch_log_reader.cpp", {1, "an unforeseen entry inside a log read is skipped"}},
    {"app/projects/deployment_controller.cpp", {1, "a failure to text mapper"}},
    {"app/projects/deployment_health_probe.cpp", {1, "a failed probe reads as no answer"}},
    {"app/projects/github_deployment_api.cpp",
     {2, "an exchange already closed; unreadable output becomes the bad-output failure"}},
    {"app/projects/operational_log_configuration.cpp",
     {1, "any other failure becomes the invalid-configuration failure"}},
    {"app/projects/operational_log_controller.cpp", {2, "a failure to text mapper; an unreadable export is none"}},
    {"app/projects/project_registry.cpp", {1, "an earlier save's outcome does not decide this one"}},
    {"app/projects/views/deployment_page.cpp", {1, "a refresh failure shows in the snapshot's message"}},
    {"app/projects/views/project_deployment_panel.cpp", {1, "a refresh failure shows in the snapshot's message"}},
    {"app/projects/views/project_environment_page.cpp", {1, "a failed save leaves the page unsaved"}},
    {"app/settings/desktop_notifications.cpp", {1, "no notification plug-in: nothing to withdraw"}},
    {"app/settings/preview_settings_store.cpp", {2, "unreadable settings read as the defaults"}},
    {"app/settings/terminal_settings_store.cpp",
     {1, "the refused value stays in memory until a later write or reload"}},
    {"app/terminal/sessions/terminal_sessions.cpp",
     {1, "awaiting shared results on the way out; a preflight that cannot run holds nothing back"}},
    {"app/updater/ferrow/io/safe_zip_extractor.cpp",
     {1, "the failure that stopped the extraction is the one reported"}},
    {"app/updater/ferrow/io/update_stage.cpp", {2, "a stage not provably ours, or still held, is never deleted"}},
    {"app/updater/ferrow/update_client.cpp", {1, "the download's own error is the one reported"}},
    {"app/updater/update_app/preferences_update_recovery_store.cpp",
     {2, "best-effort bookkeeping of an unreadable pending install"}},
    {"app/updater/update_app/tarvik_update_dialog.cpp", {1, "the dialog's lines already name the download page"}},
    {"app/updater/update_app/tarvik_update_service.cpp", {1, "the session shows recovery failures"}},
    {"app/updater/update_app/update_failure_text.cpp", {1, "a failure to text mapper"}},
    {"app/workspace/file_edit_lock_registry.cpp",
     {1, "a failed write leaves the previous file; the table in memory counts"}},
    {"app/workspace/file_workspace_gate_commit.cpp", {1, "removing a leftover on the way out"}},
    {"app/workspace/git_command.cpp", {1, "git stopped reading: its exit code says why"}},
    {"app/workspace/ignore_matcher.cpp", {1, "git stopped reading: what it answered so far stands"}},
    {"devcloud/sqlite_database.cpp", {2, "a pool that cannot grow; a rollback after the failure worth reporting"}},
    {"engine/widgets/localizations.cpp", {1, "Locale::parse answers a malformed setting with an ArgumentError"}},
    {"install_helper/helper/install_authorizers.cpp", {1, "the release is in place whatever its floor says"}},
    {"install_helper/helper/native_install_session.cpp",
     {2, "cancelling a prepared transaction on the way out; a refusal the caller may not hear"}},
    {"install_helper/helper/prepared_transactions.cpp", {1, "removing a host on the way out"}},
    {"install_helper/recovery/recovery_authority.cpp", {1, "a key that does not decode certifies nothing"}},
    {"install_helper/recovery/recovery_checks.cpp", {3, "probes of leftovers that a later attempt repeats"}},
    {"install_helper/recovery/windows_persistent_recovery_coordinator.cpp",
     {2, "leftovers stay for a later attempt; the outcome is already durable"}},
    {"install_helper/runtime/helper_services.cpp", {1, "reporting an event never fails the helper"}},
    {"install_helper/transactions/archive_restage.cpp",
     {5, "clean-up while another failure is reported or the outcome is durable"}},
    {"install_helper/transactions/inno_restage.cpp", {2, "clean-up on release"}},
    {"install_helper/transactions/payload_seal.cpp", {1, "fewer threads, same result"}},
    {"install_helper/transactions/windows_directory_transaction.cpp",
     {1, "clean-up while another failure is reported"}},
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
