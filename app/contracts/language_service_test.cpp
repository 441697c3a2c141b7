#include "app/contracts/contract_registry.hpp"
#include "app/contracts/diagnostic.hpp"
#include "app/contracts/language_server_status.hpp"
#include "app/contracts/semantic_token.hpp"
#include "app/contracts/testing/contract_fakes.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tarvik {
namespace {

TEST(LanguageServiceContracts, SemanticTokenNamesComeFromTheBatchLegend) {
  const SemanticTokenBatch batch{"file:///a.cpp", 2, {"type", "function"}, {"declaration", "static", "deduced"},
                                 {SemanticToken{3, 4, 5, 1, 0b101}, SemanticToken{3, 10, 4, 7, 0}}};
  const auto& a = batch.tokens[0];
  EXPECT_EQ(batch.typeNameOf(a), "function");
  EXPECT_EQ(batch.modifierNamesOf(a), (std::vector<std::string>{"declaration", "deduced"}));
  EXPECT_TRUE(batch.hasModifier(a, "deduced"));
  EXPECT_FALSE(batch.hasModifier(a, "static"));
  EXPECT_FALSE(batch.hasModifier(a, "readonly"));
  // A type index outside the legend has no name.
  EXPECT_EQ(batch.typeNameOf(batch.tokens[1]), "");
  EXPECT_EQ(a.toString(), "SemanticToken(3:4 +5 #1)");
  EXPECT_EQ(std::hash<SemanticToken>{}(a), std::hash<SemanticToken>{}(SemanticToken{3, 4, 5, 1, 0b101}));
  EXPECT_TRUE((SemanticTokenBatch{"file:///a.dart", 2, {}, {}, {}}.isEmpty()));
}

TEST(LanguageServiceContracts, StatusEqualityAndPrintedForms) {
  EXPECT_EQ(LanguageServerStatus(LanguageServerRunning{}), LanguageServerStatus(LanguageServerRunning{}));
  EXPECT_NE(LanguageServerStatus(LanguageServerRunning{}), LanguageServerStatus(LanguageServerStarting{}));
  EXPECT_NE(LanguageServerStatus(LanguageServerExited{0}), LanguageServerStatus(LanguageServerExited{1}));
  EXPECT_EQ(std::unordered_set<LanguageServerStatus>({LanguageServerRunning{}, LanguageServerRunning{}}).size(), 1u);
  EXPECT_EQ(toString(LanguageServerStarting{}), "LanguageServerStatus.starting()");
  EXPECT_EQ(toString(LanguageServerRunning{}), "LanguageServerStatus.running()");
  EXPECT_EQ(toString(LanguageServerAbsent{"dart 가 없습니다"}), "LanguageServerStatus.absent(dart 가 없습니다)");
  EXPECT_EQ(toString(LanguageServerExited{0}), "LanguageServerStatus.exited(0)");
}

TEST(LanguageServiceContracts, DiagnosticPrintedForm) {
  const Diagnostic withCode{{1, 2, 3, 4}, DiagnosticSeverity::warning, "unused import", "unused_import"};
  EXPECT_EQ(withCode.toString(), "Diagnostic(DiagnosticSeverity.warning DiagnosticRange(1:2-3:4) unused_import unused import)");
  const Diagnostic noCode{{0, 0, 0, 1}, DiagnosticSeverity::error, "boom", std::nullopt};
  EXPECT_EQ(noCode.toString(), "Diagnostic(DiagnosticSeverity.error DiagnosticRange(0:0-0:1)  boom)");
  EXPECT_NE(withCode, (Diagnostic{{1, 2, 3, 4}, DiagnosticSeverity::warning, "unused import", std::nullopt}));
}

TEST(LanguageServiceContracts, SinksAreSharedThroughTheRegistry) {
  ContractRegistry registry;
  auto diagnostics = std::make_shared<testing::RecordingDiagnosticsSink>();
  registry.registerContract<DiagnosticsSink>(diagnostics);
  registry.registerContract<SemanticTokenSink>(std::make_shared<testing::RecordingSemanticTokenSink>());
  registry.get<DiagnosticsSink>().publish("file:///a.dart", {Diagnostic{{}, DiagnosticSeverity::hint, "h"}});
  registry.get<DiagnosticsSink>().publish("file:///a.dart", {});
  EXPECT_TRUE(diagnostics->files.empty());
  EXPECT_THROW(registry.get<testing::RecordingDiagnosticsSink>(), ContractNotRegisteredError);
}

}  // namespace
}  // namespace tarvik
