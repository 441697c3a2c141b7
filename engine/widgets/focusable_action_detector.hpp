#pragma once

#include "engine/widgets/actions.hpp"
#include "engine/widgets/listener.hpp"

namespace tarvik::engine {

/// Focus, shortcuts, actions, hover and cursor for one control in a single widget.
/// Reports when the focus highlight (focused while the keyboard is in use) and the hover
/// highlight turn on and off. While disabled the control cannot take focus and its
/// actions are off.
class FocusableActionDetector final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    bool enabled = true;
    FocusNode* focusNode = nullptr;
    bool autofocus = false;
    bool descendantsAreFocusable = true;
    bool descendantsAreTraversable = true;
    ShortcutMap shortcuts{};
    std::vector<std::shared_ptr<Action>> actions{};
    std::function<void(bool)> onShowFocusHighlight{};
    std::function<void(bool)> onShowHoverHighlight{};
    std::function<void(bool)> onFocusChange{};
    MouseCursor mouseCursor = MouseCursor::defer();
    bool includeFocusSemantics = true;
    WidgetRef child{};
  };
  explicit FocusableActionDetector(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::engine
