#pragma once

#include "app/editor/tarvik_language_id.hpp"
#include "app/editor/tarvik_syntax_scheme.hpp"
#include "engine/painting/text_style.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// A highlight scope name ("root", "keyword", "title", ...) mapped to its text style.
using HighlightTheme = std::map<std::string, engine::TextStyle>;

/// The colours of the application theme that the code editor takes over.
struct EditorChromeColors {
  engine::Color primary{};
  engine::Color secondary{};
  engine::Color onSurfaceVariant{};
  engine::Color surfaceContainer{};
  engine::Color outline{};
  bool operator==(const EditorChromeColors&) const = default;
};

/// The grammar-based colouring of the editor: the modes with the theme.
struct CodeTheme {
  HighlightModes modes{};
  HighlightTheme theme{};
  bool operator==(const CodeTheme&) const = default;
};

/// How the native code editor draws.
struct CodeEditorStyle {
  double fontSize = 13;
  std::string fontFamily{};
  std::vector<std::string> fontFamilyFallback{};
  /// Line height as a multiple of the font size.
  double fontHeight = 1;
  engine::Color textColor{};
  engine::Color backgroundColor{};
  engine::Color selectionColor{};
  engine::Color highlightColor{};
  engine::Color cursorColor{};
  engine::Color hintTextColor{};
  engine::Color surfaceContainerColor{};
  engine::Color outlineColor{};
  /// None for plain text.
  std::optional<CodeTheme> codeTheme{};
  bool operator==(const CodeEditorStyle&) const = default;
};

/// Turns a syntax scheme into the editor's look.
class TarvikEditorTheme {
 public:
  /// "root" (foreground on background) and the 39 highlight scopes, each in the colour of
  /// its role.
  static HighlightTheme toHighlightTheme(const TarvikSyntaxScheme& scheme);

  static CodeEditorStyle toEditorStyle(const EditorChromeColors& application, const HighlightModes& modes,
                                       const TarvikSyntaxScheme& scheme);

  /// The size the code control sets its text in.
  static constexpr double kCodeFontSize = 13;
  /// The code control's text, uncoloured: Geist Mono at `kCodeFontSize`, with the line
  /// height and the fallbacks of `style`.
  static engine::TextStyle codeTextStyle(const CodeEditorStyle& style);
  /// Lays out a line of code in the code control's text style, the first time only. The
  /// first layout of a font costs milliseconds on the loop (its files, its fallback set,
  /// its shaping tables); done as a file starts to open, it is not part of the frame
  /// that first shows it. Loop thread only.
  static void warmCodeFont();
};

}  // namespace tarvik
