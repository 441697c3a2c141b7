// The client against a real language server: clangd on a small C++ project.

#include "app/contracts/testing/contract_fakes.hpp"
#include "app/language/file_uri.hpp"
#include "app/language/process_lsp_transport.hpp"
#include "app/language/tarvik_lsp_client.hpp"
#include "app/language/testing/language_test_support.hpp"
#include "app/language/testing/memory_lsp_transport.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvik {
namespace {

using testing::eventually;
using testing::launch;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TARVIK_TEST_DATA_DIR) + "/clangd/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool haveClangd() { return std::filesystem::exists("/usr/bin/clangd"); }

TEST(ClangdPeer, DiagnosticsQuickFixesTokensAndDispose) {
  if (!haveClangd()) GTEST_SKIP() << "clangd is not installed";
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  testing::ScratchDir project;
  const auto source = fixture("main.cpp");
  const auto path = project.write("main.cpp", source);
  project.write("compile_flags.txt", fixture("compile_flags.txt"));
  const auto uri = fileUriOfPath(path);

  tarvik::testing::RecordingDiagnosticsSink diagnostics;
  tarvik::testing::RecordingSemanticTokenSink tokens;
  tarvik::testing::FakeTextDocumentSource documents;
  documents.open[uri] = TextDocumentSnapshot{uri, 1, source, "cpp"};
  const std::string deducedText = "int main() {\n  auto value = 42;\n  return value;\n}\n";
  const auto deducedUri = fileUriOfPath(project.write("deduced.cpp", deducedText));
  documents.open[deducedUri] = TextDocumentSnapshot{deducedUri, 1, deducedText, "cpp"};

  ToolchainProcessLauncher launcher(loop.executor(), {});
  ProcessLaunchRequest request;
  request.executable = "clangd";
  request.arguments = {"--background-index=false", "--log=error"};
  request.workingDirectory = project.path().string();
  std::shared_ptr<LaunchedProcess> process = loop.runUntilComplete(launcher.start(std::move(request)));
  auto client = std::make_unique<TarvikLspClient>(loop.executor(), clock, diagnostics, documents, tokens,
                                                  std::make_shared<ProcessLspTransport>(loop.executor(), process));
  loop.runUntilComplete(client->start(fileUriOfPath(project.path().string())));
  EXPECT_EQ(diagnostics.statuses, std::vector<LanguageServerStatus>{LanguageServerRunning{}});

  // The missing semicolon on line 4 comes back as an error.
  ASSERT_TRUE(loop.runUntilComplete(eventually(clock, [&] { return diagnostics.files.contains(uri); })));
  const auto& published = diagnostics.files.at(uri);
  const auto missing = std::find_if(published.begin(), published.end(), [](const Diagnostic& d) {
    return d.severity == DiagnosticSeverity::error && d.message.find("';'") != std::string::npos;
  });
  ASSERT_NE(missing, published.end()) << published.at(0);
  // clang reports it at the token after the gap.
  EXPECT_EQ(missing->range.startLine, 4);

  // Its fix inserts the semicolon, as a plain edit of this file.
  const auto result = loop.runUntilComplete(client->requestQuickFixes(uri, *missing));
  EXPECT_EQ(result.status, LspQuickFixStatus::success) << result.message.value_or("");
  ASSERT_FALSE(result.fixes.empty());
  const auto& fix = *result.fixes.at(0);
  EXPECT_TRUE(fix.isEnabled()) << fix.disabledReason.value_or("");
  ASSERT_EQ(fix.edits.size(), 1u);
  EXPECT_EQ(fix.edits[0].newText, ";");
  EXPECT_EQ(fix.edits[0].range, (DiagnosticRange{3, 24, 3, 24}));

  // Semantic tokens of the document decode against clangd's own legend.
  ASSERT_TRUE(loop.runUntilComplete(
      eventually(clock, [&] { return tokens.documents.contains(uri) && !tokens.documents.at(uri).isEmpty(); })));
  const auto& batch = tokens.documents.at(uri);
  EXPECT_EQ(batch.version, 1);
  const auto square = std::find_if(batch.tokens.begin(), batch.tokens.end(),
                                   [](const SemanticToken& t) { return t.line == 0 && t.startCharacter == 4; });
  ASSERT_NE(square, batch.tokens.end()) << ::testing::PrintToString(batch.tokens);
  EXPECT_EQ(square->length, 6);
  EXPECT_EQ(batch.typeNameOf(*square), "function");
  EXPECT_TRUE(batch.hasModifier(*square, "declaration")) << ::testing::PrintToString(batch.modifierNamesOf(*square));
  const auto call = std::find_if(batch.tokens.begin(), batch.tokens.end(),
                                 [](const SemanticToken& t) { return t.line == 3 && t.startCharacter == 15; });
  ASSERT_NE(call, batch.tokens.end());
  EXPECT_EQ(batch.typeNameOf(*call), "function");

  // `auto` is a type that clangd marks as deduced; the modifier survives decoding.
  ASSERT_TRUE(loop.runUntilComplete(eventually(
      clock, [&] { return tokens.documents.contains(deducedUri) && !tokens.documents.at(deducedUri).isEmpty(); })));
  const auto& deduced = tokens.documents.at(deducedUri);
  const auto autoToken = std::find_if(deduced.tokens.begin(), deduced.tokens.end(),
                                      [](const SemanticToken& t) { return t.line == 1 && t.startCharacter == 2; });
  ASSERT_NE(autoToken, deduced.tokens.end()) << ::testing::PrintToString(deduced.tokens);
  EXPECT_EQ(deduced.typeNameOf(*autoToken), "type");
  EXPECT_TRUE(deduced.hasModifier(*autoToken, "deduced"))
      << ::testing::PrintToString(deduced.modifierNamesOf(*autoToken));

  // Dispose closes the channel and the process ends.
  loop.runUntilComplete(client->dispose());
  const int exitCode = loop.runUntilComplete(process->exitCode());
  EXPECT_NE(exitCode, 0);
}

}  // namespace
}  // namespace tarvik
