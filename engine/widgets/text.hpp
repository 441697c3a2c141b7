#pragma once

#include "engine/rendering/paragraph.hpp"
#include "engine/widgets/framework.hpp"

#include <concepts>
#include <optional>
#include <string>

namespace tarvik::engine {

/// The text style (and paragraph settings) for text in a subtree that sets none.
class DefaultTextStyle final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    TextStyle style{};
    std::optional<TextAlign> textAlign{};
    bool softWrap = true;
    TextOverflow overflow = TextOverflow::clip;
    int maxLines = 0;
    WidgetRef child{};
  };
  explicit DefaultTextStyle(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override;
  /// The nearest default style; a plain 14 px black style without one.
  static const DefaultTextStyle& of(BuildContext& context);
  /// A default text style merged over the ambient one.
  static WidgetRef merge(BuildContext& context, TextStyle style, WidgetRef child);
  Props props;
};

/// A paragraph of styled spans with explicit settings (no ambient style).
class RichText final : public LeafRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    TextSpan text{};
    TextAlign textAlign = TextAlign::start;
    std::optional<TextDirection> textDirection{};
    bool softWrap = true;
    TextOverflow overflow = TextOverflow::clip;
    double textScaleFactor = 1.0;
    int maxLines = 0;
  };
  explicit RichText(Props p) : LeafRenderObjectWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;

 private:
  RenderParagraph::Config config(BuildContext& context) const;
};

/// Text in the ambient style, merged with `style`; scaled by the media text scale.
class Text final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::string text{};
    /// Styled spans instead of `text`.
    std::optional<TextSpan> span{};
    TextStyle style{};
    std::optional<TextAlign> textAlign{};
    std::optional<TextDirection> textDirection{};
    std::optional<bool> softWrap{};
    std::optional<TextOverflow> overflow{};
    std::optional<int> maxLines{};
    std::optional<double> textScaleFactor{};
  };
  explicit Text(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  /// Plain text in the ambient style: `Text("Hello")`.
  template <class S>
    requires std::convertible_to<S, std::string>
  explicit Text(S&& text) : Text(Props{.text = std::string(std::forward<S>(text))}) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
