#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik::engine {

// Widgets that make no render object: they build their child from a callback or give it
// a key.

/// Calls `builder` with its own context (for lookups below a widget built alongside).
class Builder final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::function<WidgetRef(BuildContext&)> builder{};
  };
  explicit Builder(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override { return props.builder(context); }
  Props props;
};

/// Gives a subtree a key (to keep its state when it moves among siblings).
class KeyedSubtree final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit KeyedSubtree(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext&) const override { return props.child; }
  Props props;
};

/// Rebuilds its builder whenever the listenable notifies.
class ListenableBuilder final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    Listenable* listenable = nullptr;
    std::function<WidgetRef(BuildContext&, const WidgetRef& child)> builder{};
    WidgetRef child{};
  };
  explicit ListenableBuilder(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::engine
