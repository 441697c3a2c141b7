#pragma once

#include "engine/scrolling/scrollable.hpp"

#include <chrono>
#include <functional>

namespace tarvik::engine {

/// How many scrollables lie between the sender of `n` and `listener` (0: the sender is
/// the nearest scrollable below the listener).
int scrollNotificationDepth(const ScrollNotification& n, const Element& listener);

/// A scrollbar over its child's scrollable: a rounded thumb whose length shows how much
/// of the content is visible, shown while scrolling and faded out after `timeToFade`
/// (always shown with `thumbVisibility`). The thumb can be dragged, and a press on the
/// track pages towards it. Hover and press are reported so a look can follow them.
class RawScrollbar final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    /// The position dragged; without one, the scrollable that sends the notifications.
    ScrollController* controller = nullptr;
    bool thumbVisibility = false;
    double thickness = 6;
    Radius radius{};
    Color thumbColor = Color(0x66000000);
    Color trackColor = Color(0x00000000);
    double minThumbLength = 18;
    double mainAxisMargin = 0;
    double crossAxisMargin = 0;
    EdgeInsets padding{};
    std::chrono::milliseconds fadeDuration{300};
    std::chrono::milliseconds timeToFade{600};
    /// Which notifications the bar follows (default: those of depth 0).
    std::function<bool(const ScrollNotification&, int depth)> notificationPredicate{};
    bool interactive = true;
    std::function<void(bool)> onHoverChanged{};
    std::function<void(bool)> onThumbPressChanged{};
    WidgetRef child{};
  };
  explicit RawScrollbar(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::engine
