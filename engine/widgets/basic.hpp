#pragma once

#include "engine/rendering/flex.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/rendering/shifted_box.hpp"
#include "engine/rendering/stack.hpp"
#include "engine/rendering/wrap.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>

namespace tarvik::engine {

// Every widget takes one `Props` record, written with designated initializers in
// declaration order: `key` first, then settings, then `child` or `children` last.

/// The ambient text direction.
class Directionality final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    TextDirection textDirection = TextDirection::ltr;
    WidgetRef child{};
  };
  explicit Directionality(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const Directionality&>(old).props.textDirection != props.textDirection;
  }
  /// The nearest direction, left-to-right without one.
  static TextDirection of(BuildContext& context);
  static std::optional<TextDirection> maybeOf(BuildContext& context);
  Props props;
};

class Padding final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    EdgeInsets padding{};
    WidgetRef child{};
  };
  explicit Padding(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class Align : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::center();
    std::optional<double> widthFactor{};
    std::optional<double> heightFactor{};
    WidgetRef child{};
  };
  explicit Align(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class Center final : public Align {
 public:
  struct CenterProps {
    Key key{};
    std::optional<double> widthFactor{};
    std::optional<double> heightFactor{};
    WidgetRef child{};
  };
  explicit Center(CenterProps p)
      : Align({.key = p.key, .widthFactor = p.widthFactor, .heightFactor = p.heightFactor, .child = p.child}) {}
};

/// A box of a given width and/or height (the child is forced to it).
class SizedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::optional<double> width{};
    std::optional<double> height{};
    WidgetRef child{};
  };
  explicit SizedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  /// As large as the parent allows.
  static SizedBox expand(WidgetRef child = nullptr) { return SizedBox({.width = kInfinity, .height = kInfinity, .child = child}); }
  static SizedBox shrink(WidgetRef child = nullptr) { return SizedBox({.width = 0, .height = 0, .child = child}); }
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ConstrainedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    BoxConstraints constraints{};
    WidgetRef child{};
  };
  explicit ConstrainedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class LimitedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    double maxWidth = kInfinity;
    double maxHeight = kInfinity;
    WidgetRef child{};
  };
  explicit LimitedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class FractionallySizedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::center();
    std::optional<double> widthFactor{};
    std::optional<double> heightFactor{};
    WidgetRef child{};
  };
  explicit FractionallySizedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class AspectRatio final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    double aspectRatio = 1;
    WidgetRef child{};
  };
  explicit AspectRatio(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class IntrinsicWidth final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit IntrinsicWidth(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderIntrinsicWidth>();
  }
  Props props;
};

class IntrinsicHeight final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit IntrinsicHeight(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderIntrinsicHeight>();
  }
  Props props;
};

/// Lays its child out with other constraints than its own; the child may overflow.
class OverflowBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::center();
    std::optional<double> minWidth{};
    std::optional<double> maxWidth{};
    std::optional<double> minHeight{};
    std::optional<double> maxHeight{};
    WidgetRef child{};
  };
  explicit OverflowBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class Baseline final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    double baseline = 0;
    TextBaseline baselineType = TextBaseline::alphabetic;
    WidgetRef child{};
  };
  explicit Baseline(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

// --- flex ---

class Flex : public MultiChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Axis direction = Axis::horizontal;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    std::optional<TextDirection> textDirection{};
    VerticalDirection verticalDirection = VerticalDirection::down;
    TextBaseline textBaseline = TextBaseline::alphabetic;
    double spacing = 0;
    Clip clipBehavior = Clip::none;
    WidgetList children{};
  };
  explicit Flex(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetList& children() const override { return props.children; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;

 private:
  RenderFlex::Config config(BuildContext& context) const;
};

/// Children side by side, left to right (or right to left).
class Row final : public Flex {
 public:
  struct RowProps {
    Key key{};
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    std::optional<TextDirection> textDirection{};
    TextBaseline textBaseline = TextBaseline::alphabetic;
    double spacing = 0;
    WidgetList children{};
  };
  explicit Row(RowProps p)
      : Flex({.key = p.key, .direction = Axis::horizontal, .mainAxisAlignment = p.mainAxisAlignment,
              .mainAxisSize = p.mainAxisSize, .crossAxisAlignment = p.crossAxisAlignment,
              .textDirection = p.textDirection, .textBaseline = p.textBaseline, .spacing = p.spacing,
              .children = std::move(p.children)}) {}
};

/// Children stacked top to bottom.
class Column final : public Flex {
 public:
  struct ColumnProps {
    Key key{};
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    std::optional<TextDirection> textDirection{};
    VerticalDirection verticalDirection = VerticalDirection::down;
    double spacing = 0;
    WidgetList children{};
  };
  explicit Column(ColumnProps p)
      : Flex({.key = p.key, .direction = Axis::vertical, .mainAxisAlignment = p.mainAxisAlignment,
              .mainAxisSize = p.mainAxisSize, .crossAxisAlignment = p.crossAxisAlignment,
              .textDirection = p.textDirection, .verticalDirection = p.verticalDirection, .spacing = p.spacing,
              .children = std::move(p.children)}) {}
};

/// A child of a row or column that takes a share of the free space.
class Flexible : public ParentDataWidget {
 public:
  struct Props {
    Key key{};
    int flex = 1;
    FlexFit fit = FlexFit::loose;
    WidgetRef child{};
  };
  explicit Flexible(Props p) : ParentDataWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  void applyParentData(RenderObject& r) const override;
  Props props;
};

/// A flexible child that fills its share.
class Expanded final : public Flexible {
 public:
  struct ExpandedProps {
    Key key{};
    int flex = 1;
    WidgetRef child{};
  };
  explicit Expanded(ExpandedProps p) : Flexible({.key = p.key, .flex = p.flex, .fit = FlexFit::tight, .child = p.child}) {}
};

/// Empty flexible space.
WidgetRef Spacer(int flex = 1);

// --- stack ---

class Stack : public MultiChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::topStart();
    std::optional<TextDirection> textDirection{};
    StackFit fit = StackFit::loose;
    Clip clipBehavior = Clip::hardEdge;
    WidgetList children{};
  };
  explicit Stack(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetList& children() const override { return props.children; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Shows the child at `index`; the other children keep their state.
class IndexedStack final : public Stack {
 public:
  struct IndexedProps {
    Key key{};
    Alignment alignment = Alignment::topStart();
    std::optional<TextDirection> textDirection{};
    StackFit fit = StackFit::loose;
    Clip clipBehavior = Clip::hardEdge;
    std::optional<int> index = 0;
    WidgetList children{};
  };
  explicit IndexedStack(IndexedProps p);
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  std::optional<int> index;
};

/// A child of a stack placed by its edges or size.
class Positioned final : public ParentDataWidget {
 public:
  struct Props {
    Key key{};
    std::optional<double> left{};
    std::optional<double> top{};
    std::optional<double> right{};
    std::optional<double> bottom{};
    std::optional<double> width{};
    std::optional<double> height{};
    WidgetRef child{};
  };
  explicit Positioned(Props p) : ParentDataWidget(p.key), props(std::move(p)) {}
  /// Fills the stack (all edges at 0).
  static Positioned fill(WidgetRef child, Key key = {}) {
    return Positioned({.key = key, .left = 0, .top = 0, .right = 0, .bottom = 0, .child = child});
  }
  const WidgetRef& child() const override { return props.child; }
  void applyParentData(RenderObject& r) const override;
  Props props;
};

class Wrap final : public MultiChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Axis direction = Axis::horizontal;
    WrapAlignment alignment = WrapAlignment::start;
    double spacing = 0;
    WrapAlignment runAlignment = WrapAlignment::start;
    double runSpacing = 0;
    WrapCrossAlignment crossAxisAlignment = WrapCrossAlignment::start;
    std::optional<TextDirection> textDirection{};
    VerticalDirection verticalDirection = VerticalDirection::down;
    Clip clipBehavior = Clip::none;
    WidgetList children{};
  };
  explicit Wrap(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetList& children() const override { return props.children; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class CustomMultiChildLayout final : public MultiChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<MultiChildLayoutDelegate> delegate{};
    WidgetList children{};
  };
  explicit CustomMultiChildLayout(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetList& children() const override { return props.children; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Names a child of a custom multi-child layout.
class LayoutId final : public ParentDataWidget {
 public:
  struct Props {
    Key key{};
    std::string id{};
    WidgetRef child{};
  };
  explicit LayoutId(Props p) : ParentDataWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  void applyParentData(RenderObject& r) const override;
  Props props;
};

// --- painting ---

class DecoratedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    BoxDecoration decoration{};
    DecorationPosition position = DecorationPosition::background;
    WidgetRef child{};
  };
  explicit DecoratedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// A box filled with one colour (hit by pointers over it).
class ColoredBox final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    Color color{};
    WidgetRef child{};
  };
  explicit ColoredBox(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext&) const override {
    return DecoratedBox({.decoration = BoxDecoration{.color = props.color}, .child = props.child});
  }
  Props props;
};

class CustomPaint final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<const CustomPainter> painter{};
    std::shared_ptr<const CustomPainter> foregroundPainter{};
    Size size{};
    WidgetRef child{};
  };
  explicit CustomPaint(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ClipRect final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<const CustomClipper<Rect>> clipper{};
    Clip clipBehavior = Clip::hardEdge;
    WidgetRef child{};
  };
  explicit ClipRect(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ClipRRect final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    BorderRadius borderRadius{};
    std::shared_ptr<const CustomClipper<RRect>> clipper{};
    Clip clipBehavior = Clip::antiAlias;
    WidgetRef child{};
  };
  explicit ClipRRect(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ClipOval final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Clip clipBehavior = Clip::antiAlias;
    WidgetRef child{};
  };
  explicit ClipOval(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ClipPath final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<const CustomClipper<Path>> clipper{};
    Clip clipBehavior = Clip::antiAlias;
    WidgetRef child{};
  };
  explicit ClipPath(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class Opacity final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    double opacity = 1;
    WidgetRef child{};
  };
  explicit Opacity(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class Transform final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Matrix4 transform{};
    std::optional<Offset> origin{};
    std::optional<Alignment> alignment{};
    bool transformHitTests = true;
    WidgetRef child{};
  };
  explicit Transform(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  static Transform rotate(double radians, WidgetRef child, Alignment alignment = Alignment::center());
  static Transform scale(double factor, WidgetRef child, Alignment alignment = Alignment::center());
  static Transform translate(Offset offset, WidgetRef child);
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class FittedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    BoxFit fit = BoxFit::contain;
    Alignment alignment = Alignment::center();
    Clip clipBehavior = Clip::none;
    WidgetRef child{};
  };
  explicit FittedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class Offstage final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool offstage = true;
    WidgetRef child{};
  };
  explicit Offstage(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class IgnorePointer final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool ignoring = true;
    WidgetRef child{};
  };
  explicit IgnorePointer(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class AbsorbPointer final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool absorbing = true;
    WidgetRef child{};
  };
  explicit AbsorbPointer(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class RepaintBoundary final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit RepaintBoundary(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderRepaintBoundary>();
  }
  Props props;
};

/// Blurs (and colour-filters) what lies behind it, within the nearest clip.
class BackdropFilter final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    ImageFilter filter{};
    BlendMode blendMode = BlendMode::srcOver;
    bool enabled = true;
    WidgetRef child{};
  };
  explicit BackdropFilter(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ImageFiltered final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    ImageFilter imageFilter{};
    bool enabled = true;
    WidgetRef child{};
  };
  explicit ImageFiltered(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ColorFiltered final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    ColorFilter colorFilter{};
    WidgetRef child{};
  };
  explicit ColorFiltered(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

// --- builders and utilities ---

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

/// Handles notifications of type `T` bubbling from below; return true to stop them.
template <class T>
class NotificationListener final : public ProxyWidget {
 public:
  struct Props {
    Key key{};
    std::function<bool(const T&)> onNotification{};
    WidgetRef child{};
  };
  explicit NotificationListener(Props p) : ProxyWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<Element> createElement() const override {
    return std::make_unique<ListenerElement>(WidgetRef::unowned(*this));
  }
  Props props;

 private:
  class ListenerElement final : public ProxyElement {
   public:
    using ProxyElement::ProxyElement;

   protected:
    bool handleNotification(const Notification& n) override {
      auto* typed = dynamic_cast<const T*>(&n);
      const auto& w = static_cast<const NotificationListener&>(widget());
      return typed && w.props.onNotification && w.props.onNotification(*typed);
    }
  };
};

/// An inherited widget whose dependants rebuild when `notifier` notifies.
template <class T>
class InheritedNotifier : public InheritedNotifierBase {
 public:
  struct Props {
    Key key{};
    T* notifier = nullptr;
    WidgetRef child{};
  };
  explicit InheritedNotifier(Props p) : InheritedNotifierBase(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  Listenable* listenable() const override { return props.notifier; }
  Props props;
};

/// The box shown where a build failed: red with the error text, so the rest of the tree
/// keeps working.
class ErrorWidget final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::string message{};
  };
  explicit ErrorWidget(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
