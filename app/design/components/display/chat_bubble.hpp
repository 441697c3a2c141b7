#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/core/styles/core_chat_bubble_style.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

struct ResolvedChatBubble {
  engine::EdgeInsets padding{};  ///< not scaled
  engine::BorderRadius borderRadius{};
  engine::Color backgroundColor{};
  engine::Color foregroundColor{};
  double maxWidthFactor = 0;
  CoreChatAlignment alignment = CoreChatAlignment::start;
  bool tail = false;
  CoreChatBubbleTailEdge tailEdge = CoreChatBubbleTailEdge::bottom;
  double tailWidth = 0;
  double tailHeight = 0;
  double tailRadius = 0;
  engine::TextStyle textStyle{};
  // The content surface material; all absent for a clear fill.
  std::optional<double> surfaceBlur{};
  std::optional<double> surfaceSaturation{};
  std::optional<double> surfaceBackdropBrightness{};
  std::optional<ResolvedSurfaceSheen> surfaceSheen{};
};

ResolvedChatBubble resolveChatBubble(engine::BuildContext& context, std::optional<CoreChatAlignment> alignment,
                                     const std::optional<CoreChatBubbleStyle>& style,
                                     std::optional<CoreChatBubbleVariant> variant, bool tail = false);

/// Gives the chat bubbles below it a side of the conversation.
class ChatAlignmentScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreChatAlignment alignment = CoreChatAlignment::start;
    engine::WidgetRef child{};
  };
  explicit ChatAlignmentScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override;
  /// The nearest scope's alignment (registering the caller as its dependant), or none.
  static std::optional<CoreChatAlignment> maybeOf(engine::BuildContext& context);
  Props props;
};

/// Paints a bubble's tail: the triangle under the bubble's bottom corner on its side, its
/// tip rounded over `radius` along both edges.
class ChatTailPainter final : public engine::CustomPainter {
 public:
  ChatTailPainter(engine::Color color, double radius, bool alignEnd, bool topEdge)
      : color_(color), radius_(radius), alignEnd_(alignEnd), topEdge_(topEdge) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& old) const override;

 private:
  engine::Color color_;
  double radius_;
  bool alignEnd_;
  bool topEdge_;
};

/// One message of a conversation: a padded, rounded box coloured by its side and variant,
/// at most `maxWidthFactor` of the available width, optionally with a tail.
class ChatBubble final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    /// Unset: `primary` at the end side, `neutral` at the start.
    std::optional<CoreChatBubbleVariant> variant{};
    /// Unset: the nearest `ChatAlignmentScope`'s, else `start`.
    std::optional<CoreChatAlignment> alignment{};
    bool tail = false;
    std::optional<CoreChatBubbleStyle> style{};
  };
  explicit ChatBubble(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
