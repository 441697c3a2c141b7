#pragma once

#include "engine/focus/focus_manager.hpp"
#include "engine/focus/traversal.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::engine {

/// Puts a focus node into the focus tree at this place. Without `focusNode` the widget
/// makes and owns one. Settings given here override the node's; unset ones leave it
/// alone.
class Focus final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    FocusNode* focusNode = nullptr;
    bool autofocus = false;
    FocusNode::KeyHandler onKeyEvent{};
    std::function<void(bool)> onFocusChange{};
    std::optional<bool> canRequestFocus{};
    std::optional<bool> skipTraversal{};
    std::optional<bool> descendantsAreFocusable{};
    std::optional<bool> descendantsAreTraversable{};
    bool includeSemantics = true;
    std::string debugLabel{};
    WidgetRef child{};
  };
  explicit Focus(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  /// The focus node of the nearest `Focus` above `context` (the root scope without one).
  static FocusNode& of(BuildContext& context);
  static FocusNode* maybeOf(BuildContext& context);
  Props props;
};

/// A focus scope: remembers the last focused node below it and gives focus back to it.
class FocusScope final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    FocusScopeNode* node = nullptr;
    bool autofocus = false;
    FocusNode::KeyHandler onKeyEvent{};
    std::function<void(bool)> onFocusChange{};
    std::optional<bool> canRequestFocus{};
    std::string debugLabel{};
    WidgetRef child{};
  };
  explicit FocusScope(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  /// The nearest scope above `context` (the root scope without one).
  static FocusScopeNode& of(BuildContext& context);
  Props props;
};

/// Keeps every node below from taking focus while `excluding`.
class ExcludeFocus final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    bool excluding = true;
    WidgetRef child{};
  };
  explicit ExcludeFocus(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// Keeps the focusable nodes below together in Tab order and orders them by `policy`.
class FocusTraversalGroup final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<FocusTraversalPolicy> policy{};
    bool descendantsAreFocusable = true;
    bool descendantsAreTraversable = true;
    WidgetRef child{};
  };
  explicit FocusTraversalGroup(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

/// Gives the nearest focus node below it a place in an ordered traversal.
class FocusTraversalOrder final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    double order = 0;
    WidgetRef child{};
  };
  explicit FocusTraversalOrder(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const FocusTraversalOrder&>(old).props.order != props.order;
  }
  Props props;
};

}  // namespace tarvik::engine
