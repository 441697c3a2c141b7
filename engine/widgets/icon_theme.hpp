#pragma once

#include "engine/painting/icon_theme_data.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::engine {

/// The size, colour and opacity of icons in a subtree. Dependants rebuild when the data
/// changes.
class IconTheme final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    IconThemeData data{};
    WidgetRef child{};
  };
  explicit IconTheme(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return !(static_cast<const IconTheme&>(old).props.data == props.data);
  }
  /// The nearest data, registering `context`; empty data without an icon theme above.
  static IconThemeData of(BuildContext& context);
  /// An icon theme of the ambient data with `data`'s set fields replacing its own.
  static WidgetRef merge(BuildContext& context, const IconThemeData& data, WidgetRef child);
  Props props;
};

}  // namespace tarvik::engine
