#pragma once

// The look every page of the main window shares: one type scale, one set of tones on the
// product's dark theme, and five small view helpers. None of them keeps state.

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::kit {
class ThemeData;
}

namespace tarvik {

/// The main window's theme and the tones its pages draw with, by role.
struct RenewalTokens {
  /// The product's dark theme, built on first use; also the window's theme.
  static const kit::ThemeData& theme();

  /// Body text and titles.
  static constexpr engine::Color primaryText{0xFFF4F5F6};
  /// Eyebrows, messages of placeholder pages, folder paths, tags without a status.
  static constexpr engine::Color secondaryText{0xFFB1B5BA};
  /// Counts and separators between words.
  static constexpr engine::Color mutedText{0xFF6B7077};
  /// The fill of content panels.
  static constexpr engine::Color panelSurface{0xFF1D2025};
  /// The title bar, the sidebar and the task panel's bottom bar.
  static constexpr engine::Color barSurface{0xFF14171B};
  /// The line between a bar and what it borders.
  static constexpr engine::Color separator{0xFF31353C};
  /// Behind everything else in the frame.
  static constexpr engine::Color frameBackground{0xFF0D1013};

  /// Status tones of tags and column headers.
  static constexpr engine::Color attentionTone{0xFFE7A719};
  static constexpr engine::Color progressTone{0xFF7FB8FD};
  static constexpr engine::Color neutralTone{0xFFB1B5BA};
  static constexpr engine::Color doneTone{0xFF73CB88};
  static constexpr engine::Color dangerTone{0xFFFD9286};
};

struct RenewalTextOptions {
  engine::Color color = RenewalTokens::primaryText;
  engine::Key key{};
  /// None: wrap without limit and without an ellipsis.
  std::optional<int> maxLines = 2;
  double size = 14;
  std::optional<engine::TextAlign> textAlign{};
  engine::FontWeight weight = engine::FontWeight::w500;
};

/// The shell's text style: Pretendard at `size` and `weight` in `color`, tracked in by a
/// hundredth of the size, lines 1.4 times the size apart.
engine::TextStyle renewalTextStyle(double size = 14, engine::FontWeight weight = engine::FontWeight::w500,
                                   engine::Color color = RenewalTokens::primaryText);

/// `text` in `renewalTextStyle`, cut with an ellipsis after `maxLines` lines.
engine::WidgetRef renewalText(std::string text, RenewalTextOptions options = {});

struct RenewalTagOptions {
  engine::Color color = RenewalTokens::secondaryText;
};

/// A small status tag: the text at 12, semi-bold, in `color` on the same colour at 13 %,
/// rounded by 6, padded 8 by 3.
engine::WidgetRef renewalTag(std::string text, RenewalTagOptions options = {});

struct RenewalPanelOptions {
  engine::Color color = RenewalTokens::panelSurface;
  engine::EdgeInsets padding = engine::EdgeInsets::all(24);
  double radius = 16;
};

/// The product's content panel around `child`.
engine::WidgetRef renewalPanel(engine::WidgetRef child, RenewalPanelOptions options = {});

struct RenewalButtonOptions {
  double height = 40;
  engine::Key key{};
  engine::WidgetRef leading{};
  bool primary = false;
  bool quiet = false;
};

/// The product's button; no action shows it disabled.
engine::WidgetRef renewalButton(std::string label, std::function<void()> onPressed, RenewalButtonOptions options = {});

/// The shell's own picture "assets/renewal/" + `name` + ".svg", drawn `size` by `size`.
/// Throws `ArgumentError` naming "name" for a picture the shell does not ship.
engine::WidgetRef renewalAsset(std::string_view name, double size = 18);
/// The same picture drawn `width` by `height` under `key`.
engine::WidgetRef renewalAsset(std::string_view name, double width, double height, engine::Key key);

/// The SVG text of the shell's picture `name` (without folder and extension); none when
/// the shell does not ship it.
std::optional<std::string_view> renewalArtwork(std::string_view name);
/// Every picture name the shell ships.
std::span<const std::string_view> renewalArtworkNames();

}  // namespace tarvik
