#pragma once

#include "app/design/components/theme/theme_data.hpp"

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>

namespace tarvik::kit {

class WrappedText;

/// The chainable text getters. Pages style a text view by chaining them instead of
/// building text styles by hand:
///
///     TextExtension(Text("Saved")).labelMedium().onSurfaceVariant().semiBold()
///
/// A role getter always wraps the view in a new `WrappedText` that sets the role's style
/// (over the theme's body style in on-surface) as the default text style of its subtree.
/// A chain getter on a `WrappedText` merges its piece into that wrapper's style; on any
/// other view it wraps it with just the piece.
template <class Self>
class TextRoleGetters {
 public:
  WrappedText headlineSmall() const;
  WrappedText titleMedium() const;
  WrappedText titleSmall() const;
  WrappedText bodyMedium() const;
  WrappedText bodySmall() const;
  WrappedText labelLarge() const;
  WrappedText labelMedium() const;
  WrappedText labelSmall() const;

  WrappedText onSurface() const;
  WrappedText onSurfaceVariant() const;
  WrappedText onPrimary() const;
  WrappedText onPrimaryContainer() const;
  WrappedText onErrorContainer() const;
  WrappedText onWarningContainer() const;
  /// The colour resolved against the theme's scheme.
  WrappedText color(const CoreColor& color) const;
  WrappedText bold() const;
  WrappedText semiBold() const;
  /// Geist Mono, falling back to the kit's mono asset and then Pretendard.
  WrappedText mono() const;

 private:
  engine::WidgetRef view() const { return static_cast<const Self&>(*this).asView(); }
};

/// A view wrapped by the text getters: at build time it reads the kit theme, turns the
/// accumulated chain into an engine text style and hands it to its child as the default
/// text style.
class WrappedText final : public engine::StatelessWidget, public TextRoleGetters<WrappedText> {
 public:
  /// A piece of style computed against the theme at build time; none adds nothing.
  using StyleFn = std::function<std::optional<engine::TextStyle>(engine::BuildContext&, const ThemeData&)>;
  using LineHeightFn = std::function<std::optional<double>(engine::BuildContext&, const ThemeData&)>;

  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    StyleFn style{};
    /// Set by a role getter: the role lies over the theme's body style in on-surface.
    bool hasRole = false;
    /// The role's line height in pixels, turned into a height factor for the font size
    /// in effect.
    LineHeightFn lineHeightPx{};
  };
  explicit WrappedText(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}

  /// The same wrapper with `piece` merged over its style (the piece's set fields win).
  WrappedText copyWithStyle(StyleFn piece) const;
  /// The same wrapper without the role's pixel line height.
  WrappedText copyWithLineHeightPx() const;
  /// Explicit text-style properties, merged over the chain. An explicit call drops the
  /// role's pixel line height, so a `height` given here holds.
  WrappedText operator()(engine::TextStyle style) const;

  engine::WidgetRef build(engine::BuildContext& context) const override;
  engine::WidgetRef asView() const { return *this; }

  Props props;
};

/// The getters on any view.
class TextExtension final : public TextRoleGetters<TextExtension> {
 public:
  explicit TextExtension(engine::WidgetRef view) : view_(std::move(view)) {}
  engine::WidgetRef asView() const { return view_; }

 private:
  engine::WidgetRef view_;
};

/// A new role wrapper around `view`.
WrappedText wrapTextRole(engine::WidgetRef view, CoreTextStyleToken role);
/// `view` with `piece` merged in when it is a `WrappedText`, else wrapped with it.
WrappedText wrapTextChain(engine::WidgetRef view, WrappedText::StyleFn piece);

namespace wrapped_text_detail {
using SlotOf = const CoreColor& (ResolvedColorScheme::*)() const;
WrappedText::StyleFn colorPiece(SlotOf slot);
WrappedText::StyleFn colorPiece(CoreColor color);
WrappedText::StyleFn weightPiece(int weight);
WrappedText::StyleFn monoPiece();
}  // namespace wrapped_text_detail

template <class Self>
WrappedText TextRoleGetters<Self>::headlineSmall() const { return wrapTextRole(view(), CoreTextStyleToken::headlineSmall); }
template <class Self>
WrappedText TextRoleGetters<Self>::titleMedium() const { return wrapTextRole(view(), CoreTextStyleToken::titleMedium); }
template <class Self>
WrappedText TextRoleGetters<Self>::titleSmall() const { return wrapTextRole(view(), CoreTextStyleToken::titleSmall); }
template <class Self>
WrappedText TextRoleGetters<Self>::bodyMedium() const { return wrapTextRole(view(), CoreTextStyleToken::bodyMedium); }
template <class Self>
WrappedText TextRoleGetters<Self>::bodySmall() const { return wrapTextRole(view(), CoreTextStyleToken::bodySmall); }
template <class Self>
WrappedText TextRoleGetters<Self>::labelLarge() const { return wrapTextRole(view(), CoreTextStyleToken::labelLarge); }
template <class Self>
WrappedText TextRoleGetters<Self>::labelMedium() const { return wrapTextRole(view(), CoreTextStyleToken::labelMedium); }
template <class Self>
WrappedText TextRoleGetters<Self>::labelSmall() const { return wrapTextRole(view(), CoreTextStyleToken::labelSmall); }

template <class Self>
WrappedText TextRoleGetters<Self>::onSurface() const {
  return wrapTextChain(view(), wrapped_text_detail::colorPiece(&ResolvedColorScheme::onSurface));
}
template <class Self>
WrappedText TextRoleGetters<Self>::onSurfaceVariant() const {
  return wrapTextChain(view(), wrapped_text_detail::colorPiece(&ResolvedColorScheme::onSurfaceVariant));
}
template <class Self>
WrappedText TextRoleGetters<Self>::onPrimary() const {
  return wrapTextChain(view(), wrapped_text_detail::colorPiece(&ResolvedColorScheme::onPrimary));
}
template <class Self>
WrappedText TextRoleGetters<Self>::onPrimaryContainer() const {
  return wrapTextChain(view(), wrapped_text_detail::colorPiece(&ResolvedColorScheme::onPrimaryContainer));
}
template <class Self>
WrappedText TextRoleGetters<Self>::onErrorContainer() const {
  return wrapTextChain(view(), wrapped_text_detail::colorPiece(&ResolvedColorScheme::onErrorContainer));
}
template <class Self>
WrappedText TextRoleGetters<Self>::onWarningContainer() const {
  return wrapTextChain(view(), wrapped_text_detail::colorPiece(&ResolvedColorScheme::onWarningContainer));
}
template <class Self>
WrappedText TextRoleGetters<Self>::color(const CoreColor& color) const {
  return wrapTextChain(view(), wrapped_text_detail::colorPiece(color));
}
template <class Self>
WrappedText TextRoleGetters<Self>::bold() const { return wrapTextChain(view(), wrapped_text_detail::weightPiece(700)); }
template <class Self>
WrappedText TextRoleGetters<Self>::semiBold() const {
  return wrapTextChain(view(), wrapped_text_detail::weightPiece(600));
}
template <class Self>
WrappedText TextRoleGetters<Self>::mono() const { return wrapTextChain(view(), wrapped_text_detail::monoPiece()); }

}  // namespace tarvik::kit
