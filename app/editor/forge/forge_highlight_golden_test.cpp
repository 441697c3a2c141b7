// The code control's colours as the user sees them: a Dart file coloured by its grammar,
// and a C++ file coloured by the semantic tokens of a real clangd with its diagnostics in
// the gutter, each in the dark and the light scheme.

#include "app/editor/forge/tarvik_forge_surface.hpp"

#include "app/contracts/json.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/language/lsp_semantic_token_decoder.hpp"
#include "app/language/lsp_semantic_token_legend.hpp"
#include "engine/headless/widget_tester.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarvik {
namespace {

std::string highlightFixture(const std::string& name) {
  std::ifstream in(std::string(TARVIK_TEST_DATA_DIR) + "/highlight/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct HighlightScheme {
  const char* name;
  const TarvikSyntaxScheme& syntax;
  EditorChromeColors chrome;
};

const std::vector<HighlightScheme>& highlightSchemes() {
  static const std::vector<HighlightScheme> all{
      {"dark", TarvikSyntaxScheme::dark(),
       {.primary = engine::Color(0xFF4C8DFF),
        .secondary = engine::Color(0xFF9AA4B2),
        .onSurfaceVariant = engine::Color(0xFF8B949E),
        .surfaceContainer = engine::Color(0xFF1C2128),
        .outline = engine::Color(0xFF30363D)}},
      {"light", TarvikSyntaxScheme::light(),
       {.primary = engine::Color(0xFF2F6FEB),
        .secondary = engine::Color(0xFF6E7781),
        .onSurfaceVariant = engine::Color(0xFF6E7781),
        .surfaceContainer = engine::Color(0xFFF0F2F5),
        .outline = engine::Color(0xFFD0D7DE)}},
  };
  return all;
}

std::string highlightGoldenPath(const std::string& name, const HighlightScheme& scheme) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_" + scheme.name + "_x1.png";
}

TEST(ForgeHighlightGoldens, DartColouredByItsGrammar) {
  for (const HighlightScheme& scheme : highlightSchemes()) {
    SCOPED_TRACE(scheme.name);
    CodeLineEditingController document(highlightFixture("sample.dart"));
    engine::WidgetTester t({720, 480});
    t.pumpWidget(TarvikEditorView({.document = &document,
                                   .chrome = scheme.chrome,
                                   .syntaxScheme = scheme.syntax,
                                   .highlightModes = tarvikHighlightModesForFile("greeter.dart")}));
    t.pumpAndSettle();
    const auto result = t.matchesGolden(highlightGoldenPath("forge_dart_grammar", scheme));
    EXPECT_TRUE(result.matches) << result.message;
  }
}

// canvas.tokens.json holds what clangd 14 answered for canvas.cpp, captured once so the
// test needs no server: the legend from its initialize reply, the relative token data of
// textDocument/semanticTokens/full and the diagnostics of its first publishDiagnostics,
// for a project whose compile_flags.txt reads "-std=c++20" and "-Wall".
TEST(ForgeHighlightGoldens, CppColouredByClangdTokensWithItsDiagnostics) {
  const Json captured = Json::parse(highlightFixture("canvas.tokens.json"));
  const auto legend = LspSemanticTokenLegend::fromJson(captured.at("legend"));
  const auto data = captured.at("data").get<std::vector<std::int64_t>>();
  const std::string uri = "file:///w/canvas.cpp";
  TarvikSemanticTokenSink sink;
  sink.acceptTokens(LspSemanticTokenDecoder::decode(data, legend, uri, 1));
  ASSERT_FALSE(sink.tokensOf(uri).empty());
  // One mark a line, an error winning over a warning; notes and hints are not shown.
  TarvikGutterDiagnostics gutter;
  for (const Json& d : captured.at("diagnostics")) {
    const int severity = d.at("severity").get<int>();
    if (severity > 2) continue;
    const TarvikGutterDiagnostic mark{severity == 1 ? TarvikGutterSeverity::error : TarvikGutterSeverity::warning,
                                      d.at("message").get<std::string>()};
    auto [it, added] = gutter.emplace(d.at("line").get<int>(), mark);
    if (!added && mark.severity == TarvikGutterSeverity::error) it->second = mark;
  }
  ASSERT_EQ(gutter.size(), 2u);

  for (const HighlightScheme& scheme : highlightSchemes()) {
    SCOPED_TRACE(scheme.name);
    CodeLineEditingController document(highlightFixture("canvas.cpp"));
    engine::WidgetTester t({720, 740});
    t.pumpWidget(TarvikEditorView({.document = &document,
                                   .chrome = scheme.chrome,
                                   .syntaxScheme = scheme.syntax,
                                   .highlightModes = tarvikHighlightModesForFile("canvas.cpp"),
                                   .gutterDiagnostics = gutter,
                                   .tokenSink = &sink,
                                   .documentUri = uri}));
    t.pumpAndSettle();
    const auto result = t.matchesGolden(highlightGoldenPath("forge_cpp_clangd_tokens", scheme));
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace
}  // namespace tarvik
