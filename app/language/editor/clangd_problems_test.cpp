// The whole language path against a real server: clangd on a small C++ project, from the
// editor's open document to the problems list, a quick fix and the end of the process.

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document_source.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/language/editor/problem_quick_fix_use_case.hpp"
#include "app/language/editor/problems_bloc.hpp"
#include "app/language/file_uri.hpp"
#include "app/language/language_server_service.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Status = ProblemQuickFixStatus;

/// Starts clangd wherever the service asks for its server.
class ClangdLauncher final : public ProcessLauncher {
 public:
  explicit ClangdLauncher(boost::asio::any_io_executor executor) : real_(executor, {}) {}
  std::vector<int> pids;

  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override { return real_.run(std::move(request)); }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    return real_.startPty(std::move(request));
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    request.executable = "clangd";
    request.arguments = {"--background-index=false", "--log=error"};
    auto process = co_await real_.start(std::move(request));
    pids.push_back(process->pid());
    co_return process;
  }

 private:
  ToolchainProcessLauncher real_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

awaitable<bool> eventually(platform::Clock& clock, std::function<bool()> done) {
  const auto deadline = clock.now() + std::chrono::seconds(20);
  while (!done()) {
    if (clock.now() >= deadline) co_return false;
    co_await clock.sleepFor(std::chrono::milliseconds(5));
  }
  co_return true;
}

class ClangdProblems : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/clangd")) GTEST_SKIP() << "clangd is not installed";
    std::string pattern = (fs::temp_directory_path() / "tarvik-clangd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    for (const char* name : {"main.cpp", "compile_flags.txt"}) {
      fs::copy_file(fs::path(TARVIK_CLANGD_FIXTURE) / name, root / name);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }

  bool waitFor(std::function<bool()> done) { return loop.runUntilComplete(eventually(clock, std::move(done))); }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  fs::path root;
};

TEST_F(ClangdProblems, DiagnosticsReachTheProblemsListAndAFixAppliesOnlyToItsText) {
  const auto uriOf = [this](const std::string& key) { return fileUriOfPath((root / key).string()); };
  const auto pathOf = [this](const std::string& uri) {
    return fs::path(pathOfFileUri(uri).value_or("")).lexically_relative(root).generic_string();
  };
  DocumentBufferRegistry registry(clock);
  EditorDocumentSource source(registry, uriOf);
  TarvikDiagnosticsSink diagnostics;
  TarvikSemanticTokenSink tokens;
  ClangdLauncher launcher(loop.executor());
  LanguageServerService service(loop.executor(), clock, launcher, source, tokens, diagnostics, root.string());
  ProblemQuickFixUseCase useCase(
      registry, source,
      [&](TarvikProblemEntryRef entry, std::function<bool()>) -> awaitable<bool> {
        return [](DocumentBufferRegistry& r, std::string key) -> awaitable<bool> { co_return r.isOpen(key); }(
            registry, entry->path);
      },
      [](std::string) -> awaitable<void> { return []() -> awaitable<void> { co_return; }(); },
      [](std::string) {
        return []() -> awaitable<std::optional<std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>>>> {
          co_return std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>>{};
        }();
      },
      [&](std::string uri, Diagnostic d) { return service.requestQuickFixes(std::move(uri), std::move(d)); });
  ProblemsBloc problems(loop.executor(), clock, useCase, pathOf, diagnostics);

  const std::string text = readFile(root / "main.cpp");
  auto document = registry.open(contentHashOfText(text), "main.cpp", "cpp", "main.cpp", text);
  loop.runUntilComplete(service.start());
  EXPECT_EQ(diagnostics.status(), LanguageServerStatus(LanguageServerRunning{}));

  // The missing semicolon reaches the list as a 1-based row of main.cpp.
  const auto missingSemicolon = [&]() -> TarvikProblemEntryRef {
    for (const auto& e : problems.state().entries) {
      if (e->severity == TarvikProblemSeverity::error && e->message.find("';'") != std::string::npos) return e;
    }
    return nullptr;
  };
  ASSERT_TRUE(waitFor([&] {
    return missingSemicolon() && std::holds_alternative<LanguageServerRunning>(problems.state().serverStatus);
  }));
  EXPECT_EQ(missingSemicolon()->path, "main.cpp");
  EXPECT_EQ(missingSemicolon()->line, 5);

  // Semantic tokens arrive as syntax roles: "square" is a function.
  const auto mainUri = uriOf("main.cpp");
  ASSERT_TRUE(waitFor([&] { return !tokens.tokensOf(mainUri).empty(); }));
  const auto roles = tokens.tokensOf(mainUri);
  const auto square = std::find_if(roles.begin(), roles.end(), [](const TarvikRoleToken& t) {
    return t.line == 0 && t.column == 4 && t.length == 6;
  });
  ASSERT_NE(square, roles.end());
  EXPECT_EQ(square->role, TarvikSyntaxRole::function);
  EXPECT_FALSE(square->deprecated);

  // Fixes computed for the text are refused once the text changed.
  problems.add(QuickFixRequested{missingSemicolon()});
  ASSERT_TRUE(waitFor([&] { return problems.state().quickFix->status != Status::loading; }));
  ASSERT_EQ(problems.state().quickFix->status, Status::ready) << problems.state().quickFix->message.value_or("");
  const auto fix = problems.state().quickFix->fixes.at(0);
  CodeLineEditingValue typed = document->controller().value();
  typed.lines.push_back("// typed meanwhile");
  document->controller().setValue(typed);
  const auto typedText = document->controller().text();
  problems.add(QuickFixApplied{fix});
  loop.runUntilComplete(clock.sleepFor(std::chrono::milliseconds(20)));
  EXPECT_EQ(problems.state().quickFix->status, Status::stale);
  EXPECT_EQ(document->controller().text(), typedText);

  // Back to the text the fix was computed for (undone before it settled, so the server
  // never saw the typing): asked again, the fix is written into the document.
  document->controller().undo();
  EXPECT_EQ(document->controller().text(), text);
  problems.add(QuickFixRequested{missingSemicolon()});
  ASSERT_TRUE(waitFor([&] { return problems.state().quickFix->status != Status::loading; }));
  ASSERT_EQ(problems.state().quickFix->status, Status::ready);
  problems.add(QuickFixApplied{problems.state().quickFix->fixes.at(0)});
  ASSERT_TRUE(waitFor([&] { return problems.state().quickFix->status == Status::applied; }));
  EXPECT_NE(document->controller().text().find("square(3);"), std::string::npos);
  EXPECT_EQ(readFile(root / "main.cpp"), text);  // never saved

  // Stop ends the server process and takes its problems and tokens with it; the list
  // says the server is gone.
  CodeLineEditingValue broken = document->controller().value();
  broken.lines.push_back("int broken = ;");
  document->controller().setValue(broken);
  ASSERT_TRUE(waitFor([&] { return !problems.state().entries.empty(); }));
  problems.add(ProblemSelected{problems.state().entries.at(0)});
  loop.runUntilComplete(service.stop());
  const int pid = launcher.pids.at(0);
  EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; }));
  EXPECT_TRUE(tokens.tokensOf(mainUri).empty());
  ASSERT_TRUE(waitFor([&] { return problems.state().entries.empty(); }));
  EXPECT_EQ(problems.state().serverStatus, LanguageServerStatus(LanguageServerAbsent{"언어 서버를 멈췄어요. «언어 서버 다시 시작»으로 다시 켤 수 있어요."}));
  EXPECT_EQ(problems.state().selected, nullptr);
  EXPECT_EQ(problems.state().quickFix->status, Status::idle);
  loop.runUntilComplete(problems.close());
  source.dispose();
}

}  // namespace
}  // namespace tarvik
