#include "app/editor/tarvik_editor_theme.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(TarvikLanguageId, FollowsTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"main.dart", "dart"},      {"MAIN.DART", "dart"},         {"Dockerfile", "dockerfile"},
      {"DOCKERFILE", "dockerfile"}, {"dockerfile.dev", "plaintext"}, {".gitignore", "plaintext"},
      {"Makefile", "plaintext"},  {"notes.", "plaintext"},       {"app_en.arb", "json"},
      {"Info.plist", "xml"},      {"index.HTM", "html"},         {"run.zsh", "shell"},
      {"a.tsx", "typescript"},    {"b.cjs", "javascript"},       {"c.yml", "yaml"},
      {"README.md", "markdown"},  {"x.unknown", "plaintext"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(tarvikLanguageIdOf(name), id) << name;
  EXPECT_TRUE(tarvikHighlightModesOf("plaintext").empty());
  EXPECT_EQ(tarvikHighlightModesForFile("page.html"), (HighlightModes{{"html", HighlightGrammar::xml}}));
  EXPECT_EQ(tarvikHighlightModesForFile("start.sh"), (HighlightModes{{"shell", HighlightGrammar::bash}}));
}

TEST(TarvikSyntaxRole, NamesTheSemanticTokenTypesInRoleOrder) {
  EXPECT_EQ(lspNameOf(TarvikSyntaxRole::classType), "class");
  EXPECT_EQ(lspNameOf(TarvikSyntaxRole::decorator), "decorator");
  EXPECT_EQ(static_cast<int>(TarvikSyntaxRole::keyword), 15);
  EXPECT_EQ(syntaxRoleOfLspName("enumMember"), TarvikSyntaxRole::enumMember);
  EXPECT_EQ(syntaxRoleOfLspName("label"), std::nullopt);
  for (const auto role : allTarvikSyntaxRoles()) {
    EXPECT_TRUE(TarvikSyntaxScheme::dark().roles.contains(role));
    EXPECT_TRUE(TarvikSyntaxScheme::light().roles.contains(role));
  }
}

TEST(TarvikEditorTheme, ColoursScopesByRoleAndBuildsTheStyle) {
  const auto dark = TarvikEditorTheme::toHighlightTheme(TarvikSyntaxScheme::dark());
  EXPECT_EQ(dark.size(), 40u);
  EXPECT_EQ(dark.at("root"), (engine::TextStyle{.color = engine::Color(0xFFF2F2F5),
                                                .backgroundColor = engine::Color(0xFF0D1013)}));
  EXPECT_EQ(dark.at("title").color, engine::Color(0xFF82AAFF));
  EXPECT_EQ(dark.at("module-access-module").color, engine::Color(0xFF00E0E0));

  auto partial = TarvikSyntaxScheme::light();
  partial.roles.erase(TarvikSyntaxRole::function);
  EXPECT_EQ(TarvikEditorTheme::toHighlightTheme(partial).at("title").color, partial.foreground);

  const EditorChromeColors chrome{engine::Color(0xFF112233), engine::Color(0xFF445566), engine::Color(0xFF778899),
                                  engine::Color(0xFF010101), engine::Color(0xFF020202)};
  const auto plain = TarvikEditorTheme::toEditorStyle(chrome, tarvikHighlightModesForFile("notes.txt"),
                                                      TarvikSyntaxScheme::light());
  EXPECT_FALSE(plain.codeTheme);
  EXPECT_EQ(plain.selectionColor, engine::Color(0x4D112233));
  EXPECT_EQ(plain.cursorColor, engine::Color(0xFF112233));
  EXPECT_DOUBLE_EQ(plain.fontHeight * plain.fontSize, 21);
  const auto dart = TarvikEditorTheme::toEditorStyle(chrome, tarvikHighlightModesForFile("a.dart"),
                                                     TarvikSyntaxScheme::dark());
  ASSERT_TRUE(dart.codeTheme);
  EXPECT_EQ(dart.codeTheme->theme, dark);
}

}  // namespace
}  // namespace tarvik
