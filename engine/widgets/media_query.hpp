#pragma once

#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <vector>

namespace tarvik::engine {

/// A part of the display that splits or hides content (a hinge, a fold, a cut-out).
struct DisplayFeature {
  enum class Type { unknown, fold, hinge, cutout };
  enum class State { unknown, postureFlat, postureHalfOpened };
  Rect bounds{};
  Type type = Type::unknown;
  State state = State::unknown;
  bool operator==(const DisplayFeature&) const = default;
};

/// What the views know about the window and the user's display settings.
struct MediaQueryData {
  Size size{};
  double devicePixelRatio = 1.0;
  double textScaleFactor = 1.0;
  Brightness platformBrightness = Brightness::light;
  EdgeInsets padding{};
  EdgeInsets viewPadding{};
  EdgeInsets viewInsets{};
  EdgeInsets systemGestureInsets{};
  bool highContrast = false;
  /// The user asked for reduced motion.
  bool disableAnimations = false;
  bool boldText = false;
  /// The platform speaks announcements (`SemanticsOwner::announce`) to assistive
  /// technology. The desktop window does not publish its semantics tree, so it reports
  /// false; tests that read the announcements switch it on.
  bool supportsAnnounce = false;
  std::vector<DisplayFeature> displayFeatures{};
  bool operator==(const MediaQueryData&) const = default;
};

/// Publishes media data to a subtree. Dependants rebuild when any field changes.
class MediaQuery final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    MediaQueryData data{};
    WidgetRef child{};
  };
  explicit MediaQuery(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return !(static_cast<const MediaQuery&>(old).props.data == props.data);
  }
  /// The nearest data; throws StateError without a MediaQuery above.
  static const MediaQueryData& of(BuildContext& context);
  static const MediaQueryData* maybeOf(BuildContext& context);
  static Size sizeOf(BuildContext& context) { return of(context).size; }
  static double textScaleFactorOf(BuildContext& context) {
    auto* d = maybeOf(context);
    return d ? d->textScaleFactor : 1.0;
  }
  Props props;
};

}  // namespace tarvik::engine
