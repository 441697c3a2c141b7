#include "app/editor/tarvik_editor_theme.hpp"

#include "app/views/tarvik_fonts.hpp"
#include "engine/painting/text_layout.hpp"

#include <limits>
#include <utility>

namespace tarvik {
namespace {

using R = TarvikSyntaxRole;

const std::vector<std::pair<std::string, R>>& scopeRoles() {
  static const std::vector<std::pair<std::string, R>> table{
      {"comment", R::comment},
      {"quote", R::comment},
      {"doctag", R::comment},
      {"keyword", R::keyword},
      {"literal", R::keyword},
      {"string", R::string},
      {"meta-string", R::string},
      {"constructor-string", R::string},
      {"subst", R::string},
      {"symbol", R::string},
      {"number", R::number},
      {"regexp", R::regexp},
      {"operator", R::operator_},
      {"punctuation", R::operator_},
      {"type", R::type},
      {"built_in", R::type},
      {"tag", R::type},
      {"tag-name", R::type},
      {"selector-tag", R::type},
      {"name", R::type},
      {"class", R::classType},
      {"class-title", R::classType},
      {"function", R::function},
      {"function-title", R::function},
      {"title", R::function},
      {"params", R::parameter},
      {"function-params", R::parameter},
      {"variable", R::variable},
      {"template-variable", R::variable},
      {"property", R::property},
      {"attr", R::property},
      {"attribute", R::property},
      {"selector-id", R::property},
      {"selector-class", R::property},
      {"selector-attr", R::property},
      {"tag-attr", R::property},
      {"meta", R::decorator},
      {"meta-keyword", R::decorator},
      {"module-access-module", R::namespace_},
  };
  return table;
}

}  // namespace

HighlightTheme TarvikEditorTheme::toHighlightTheme(const TarvikSyntaxScheme& scheme) {
  HighlightTheme theme;
  theme["root"] = engine::TextStyle{.color = scheme.foreground, .backgroundColor = scheme.background};
  for (const auto& [scope, role] : scopeRoles()) theme[scope] = engine::TextStyle{.color = scheme.colorOf(role)};
  return theme;
}

CodeEditorStyle TarvikEditorTheme::toEditorStyle(const EditorChromeColors& application, const HighlightModes& modes,
                                                 const TarvikSyntaxScheme& scheme) {
  CodeEditorStyle style;
  style.fontSize = 13;
  style.fontFamily = "packages/ui/GeistMono";
  style.fontFamilyFallback = {"packages/ui/D2Coding", "Geist Mono", "Pretendard"};
  style.fontHeight = 21.0 / 13.0;
  style.textColor = scheme.foreground;
  style.backgroundColor = scheme.background;
  style.selectionColor = application.primary.withOpacity(0.3);
  style.highlightColor = application.secondary.withOpacity(0.3);
  style.cursorColor = application.primary;
  style.hintTextColor = application.onSurfaceVariant;
  style.surfaceContainerColor = application.surfaceContainer;
  style.outlineColor = application.outline;
  if (!modes.empty()) style.codeTheme = CodeTheme{modes, toHighlightTheme(scheme)};
  return style;
}

engine::TextStyle TarvikEditorTheme::codeTextStyle(const CodeEditorStyle& style) {
  views::ensureTarvikFontsRegistered();
  engine::TextStyle text = views::tarvikFontStyle(views::kTarvikGeistMono);
  text.fontSize = kCodeFontSize;
  text.height = style.fontHeight;
  if (!style.fontFamilyFallback.empty()) {
    std::vector<std::string> fallbacks = text.fontFamilyFallback.value_or(std::vector<std::string>{});
    fallbacks.insert(fallbacks.end(), style.fontFamilyFallback.begin(), style.fontFamilyFallback.end());
    text.fontFamilyFallback = std::move(fallbacks);
  }
  return text;
}

void TarvikEditorTheme::warmCodeFont() {
  static bool warmed = false;
  if (warmed) return;
  warmed = true;
  // The fallbacks are the same in every scheme: any one gives the control's font set.
  const CodeEditorStyle style = toEditorStyle({}, {}, TarvikSyntaxScheme::dark());
  const auto layout = engine::TextLayout::layout(
      engine::TextSpan{.text = "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ (){}[]<>;:,.'\"=+-*/_",
                       .style = codeTextStyle(style)},
      engine::ParagraphStyle{.softWrap = false}, 0, std::numeric_limits<double>::infinity());
  static_cast<void>(layout->maxIntrinsicWidth());
}

}  // namespace tarvik
