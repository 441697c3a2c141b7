#include "engine/widgets/basic.hpp"

#include "engine/widgets/text.hpp"

namespace tarvik::engine {

namespace {
template <class R>
R& as(RenderObject& r) {
  return static_cast<R&>(r);
}
}  // namespace

TextDirection Directionality::of(BuildContext& context) { return maybeOf(context).value_or(TextDirection::ltr); }

std::optional<TextDirection> Directionality::maybeOf(BuildContext& context) {
  auto* d = context.dependOnInheritedWidgetOfExactType<Directionality>();
  return d ? std::optional(d->props.textDirection) : std::nullopt;
}

std::unique_ptr<RenderObject> Padding::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderPadding>(props.padding, Directionality::of(context));
}
void Padding::updateRenderObject(BuildContext& context, RenderObject& r) const {
  as<RenderPadding>(r).setPadding(props.padding);
  as<RenderPadding>(r).setTextDirection(Directionality::of(context));
}

std::unique_ptr<RenderObject> Align::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderPositionedBox>(props.alignment, props.widthFactor, props.heightFactor);
  r->setTextDirection(Directionality::of(context));
  return r;
}
void Align::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& b = as<RenderPositionedBox>(r);
  b.setAlignment(props.alignment);
  b.setWidthFactor(props.widthFactor);
  b.setHeightFactor(props.heightFactor);
  b.setTextDirection(Directionality::of(context));
}

std::unique_ptr<RenderObject> SizedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedBox>(BoxConstraints::tightFor(props.width, props.height));
}
void SizedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderConstrainedBox>(r).setAdditionalConstraints(BoxConstraints::tightFor(props.width, props.height));
}

std::unique_ptr<RenderObject> ConstrainedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedBox>(props.constraints);
}
void ConstrainedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderConstrainedBox>(r).setAdditionalConstraints(props.constraints);
}

std::unique_ptr<RenderObject> LimitedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLimitedBox>(props.maxWidth, props.maxHeight);
}
void LimitedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderLimitedBox>(r).setMaxWidth(props.maxWidth);
  as<RenderLimitedBox>(r).setMaxHeight(props.maxHeight);
}

std::unique_ptr<RenderObject> FractionallySizedBox::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderFractionallySizedOverflowBox>(props.widthFactor, props.heightFactor, props.alignment);
  r->setTextDirection(Directionality::of(context));
  return r;
}
void FractionallySizedBox::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& b = as<RenderFractionallySizedOverflowBox>(r);
  b.setWidthFactor(props.widthFactor);
  b.setHeightFactor(props.heightFactor);
  b.setAlignment(props.alignment);
  b.setTextDirection(Directionality::of(context));
}

std::unique_ptr<RenderObject> AspectRatio::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderAspectRatio>(props.aspectRatio);
}
void AspectRatio::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderAspectRatio>(r).setAspectRatio(props.aspectRatio);
}

std::unique_ptr<RenderObject> OverflowBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderConstrainedOverflowBox>(
      OverflowBoxLimits{props.minWidth, props.maxWidth, props.minHeight, props.maxHeight}, props.alignment);
}
void OverflowBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderConstrainedOverflowBox>(r).setLimits({props.minWidth, props.maxWidth, props.minHeight, props.maxHeight});
  as<RenderConstrainedOverflowBox>(r).setAlignment(props.alignment);
}

std::unique_ptr<RenderObject> Baseline::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderBaseline>(props.baseline, props.baselineType);
}
void Baseline::updateRenderObject(BuildContext&, RenderObject& r) const { as<RenderBaseline>(r).setBaseline(props.baseline); }

// --- flex ---

RenderFlex::Config Flex::config(BuildContext& context) const {
  return {props.direction, props.mainAxisAlignment, props.mainAxisSize, props.crossAxisAlignment,
          props.textDirection.value_or(Directionality::of(context)), props.verticalDirection, props.textBaseline,
          props.spacing, props.clipBehavior};
}
std::unique_ptr<RenderObject> Flex::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderFlex>(config(context));
}
void Flex::updateRenderObject(BuildContext& context, RenderObject& r) const { as<RenderFlex>(r).setConfig(config(context)); }

void Flexible::applyParentData(RenderObject& r) const {
  auto* pd = dynamic_cast<FlexParentData*>(r.parentData());
  if (!pd) return;
  if (pd->flex != props.flex || pd->fit != props.fit) {
    pd->flex = props.flex;
    pd->fit = props.fit;
    if (r.parent()) r.parent()->markNeedsLayout();
  }
}

WidgetRef Spacer(int flex) { return Expanded({.flex = flex, .child = SizedBox::shrink()}); }

// --- stack ---

std::unique_ptr<RenderObject> Stack::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderStack>(RenderStack::Config{
      props.alignment, props.textDirection.value_or(Directionality::of(context)), props.fit, props.clipBehavior});
}
void Stack::updateRenderObject(BuildContext& context, RenderObject& r) const {
  as<RenderStack>(r).setConfig(
      {props.alignment, props.textDirection.value_or(Directionality::of(context)), props.fit, props.clipBehavior});
}

IndexedStack::IndexedStack(IndexedProps p)
    : Stack({.key = p.key, .alignment = p.alignment, .textDirection = p.textDirection, .fit = p.fit,
             .clipBehavior = p.clipBehavior, .children = std::move(p.children)}),
      index(p.index) {}

std::unique_ptr<RenderObject> IndexedStack::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderIndexedStack>(RenderStack::Config{
      props.alignment, props.textDirection.value_or(Directionality::of(context)), props.fit, props.clipBehavior});
  r->setIndex(index);
  return r;
}
void IndexedStack::updateRenderObject(BuildContext& context, RenderObject& r) const {
  Stack::updateRenderObject(context, r);
  as<RenderIndexedStack>(r).setIndex(index);
}

void Positioned::applyParentData(RenderObject& r) const {
  auto* pd = dynamic_cast<StackParentData*>(r.parentData());
  if (!pd) return;
  bool changed = pd->left != props.left || pd->top != props.top || pd->right != props.right ||
                 pd->bottom != props.bottom || pd->width != props.width || pd->height != props.height;
  if (!changed) return;
  pd->left = props.left;
  pd->top = props.top;
  pd->right = props.right;
  pd->bottom = props.bottom;
  pd->width = props.width;
  pd->height = props.height;
  if (r.parent()) r.parent()->markNeedsLayout();
}

std::unique_ptr<RenderObject> Wrap::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderWrap>(RenderWrap::Config{
      props.direction, props.alignment, props.spacing, props.runAlignment, props.runSpacing, props.crossAxisAlignment,
      props.textDirection.value_or(Directionality::of(context)), props.verticalDirection, props.clipBehavior});
}
void Wrap::updateRenderObject(BuildContext& context, RenderObject& r) const {
  as<RenderWrap>(r).setConfig({props.direction, props.alignment, props.spacing, props.runAlignment, props.runSpacing,
                               props.crossAxisAlignment, props.textDirection.value_or(Directionality::of(context)),
                               props.verticalDirection, props.clipBehavior});
}

std::unique_ptr<RenderObject> CustomMultiChildLayout::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderCustomMultiChildLayoutBox>(props.delegate);
}
void CustomMultiChildLayout::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderCustomMultiChildLayoutBox>(r).setDelegate(props.delegate);
}

void LayoutId::applyParentData(RenderObject& r) const {
  auto* pd = dynamic_cast<MultiChildLayoutParentData*>(r.parentData());
  if (!pd || pd->id == props.id) return;
  pd->id = props.id;
  if (r.parent()) r.parent()->markNeedsLayout();
}

// --- painting ---

std::unique_ptr<RenderObject> DecoratedBox::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderDecoratedBox>(props.decoration, props.position);
  r->setTextDirection(Directionality::of(context));
  return r;
}
void DecoratedBox::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& b = as<RenderDecoratedBox>(r);
  b.setDecoration(props.decoration);
  b.setPosition(props.position);
  b.setTextDirection(Directionality::of(context));
}

std::unique_ptr<RenderObject> CustomPaint::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderCustomPaint>(props.painter, props.foregroundPainter, props.size);
}
void CustomPaint::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& b = as<RenderCustomPaint>(r);
  b.setPainter(props.painter);
  b.setForegroundPainter(props.foregroundPainter);
  b.setPreferredSize(props.size);
}

std::unique_ptr<RenderObject> ClipRect::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderClip>(ClipShape::rect, props.clipBehavior);
  r->setRectClipper(props.clipper);
  return r;
}
void ClipRect::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderClip>(r).setClipBehavior(props.clipBehavior);
  as<RenderClip>(r).setRectClipper(props.clipper);
}

std::unique_ptr<RenderObject> ClipRRect::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderClip>(ClipShape::rrect, props.clipBehavior);
  r->setBorderRadius(props.borderRadius);
  r->setRRectClipper(props.clipper);
  return r;
}
void ClipRRect::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderClip>(r).setClipBehavior(props.clipBehavior);
  as<RenderClip>(r).setBorderRadius(props.borderRadius);
  as<RenderClip>(r).setRRectClipper(props.clipper);
}

std::unique_ptr<RenderObject> ClipOval::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderClip>(ClipShape::oval, props.clipBehavior);
}
void ClipOval::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderClip>(r).setClipBehavior(props.clipBehavior);
}

std::unique_ptr<RenderObject> ClipPath::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderClip>(ClipShape::path, props.clipBehavior);
  r->setPathClipper(props.clipper);
  return r;
}
void ClipPath::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderClip>(r).setClipBehavior(props.clipBehavior);
  as<RenderClip>(r).setPathClipper(props.clipper);
}

std::unique_ptr<RenderObject> Opacity::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderOpacity>(props.opacity);
}
void Opacity::updateRenderObject(BuildContext&, RenderObject& r) const { as<RenderOpacity>(r).setOpacity(props.opacity); }

Transform Transform::rotate(double radians, WidgetRef child, Alignment alignment) {
  return Transform({.transform = Matrix4::rotationZ(radians), .alignment = alignment, .child = std::move(child)});
}
Transform Transform::scale(double factor, WidgetRef child, Alignment alignment) {
  return Transform({.transform = Matrix4::diagonal3Values(factor, factor), .alignment = alignment, .child = std::move(child)});
}
Transform Transform::translate(Offset offset, WidgetRef child) {
  return Transform({.transform = Matrix4::translationValues(offset.dx, offset.dy), .child = std::move(child)});
}
std::unique_ptr<RenderObject> Transform::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderTransform>(props.transform);
  updateRenderObject(context, *r);
  return r;
}
void Transform::updateRenderObject(BuildContext& context, RenderObject& r) const {
  auto& t = as<RenderTransform>(r);
  t.setTransform(props.transform);
  t.setOrigin(props.origin);
  t.setAlignment(props.alignment);
  t.setTextDirection(Directionality::of(context));
  t.setTransformHitTests(props.transformHitTests);
}

std::unique_ptr<RenderObject> FittedBox::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderFittedBox>(props.fit, props.alignment, props.clipBehavior);
}
void FittedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderFittedBox>(r).setFit(props.fit);
  as<RenderFittedBox>(r).setAlignment(props.alignment);
  as<RenderFittedBox>(r).setClipBehavior(props.clipBehavior);
}

std::unique_ptr<RenderObject> Offstage::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderOffstage>(props.offstage);
}
void Offstage::updateRenderObject(BuildContext&, RenderObject& r) const { as<RenderOffstage>(r).setOffstage(props.offstage); }

std::unique_ptr<RenderObject> IgnorePointer::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderIgnorePointer>(props.ignoring);
}
void IgnorePointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderIgnorePointer>(r).setIgnoring(props.ignoring);
}

std::unique_ptr<RenderObject> AbsorbPointer::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderAbsorbPointer>(props.absorbing);
}
void AbsorbPointer::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderAbsorbPointer>(r).setAbsorbing(props.absorbing);
}

std::unique_ptr<RenderObject> BackdropFilter::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderBackdropFilter>(props.filter, props.blendMode, props.enabled);
}
void BackdropFilter::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderBackdropFilter>(r).setFilter(props.filter);
  as<RenderBackdropFilter>(r).setBlendMode(props.blendMode);
  as<RenderBackdropFilter>(r).setEnabled(props.enabled);
}

std::unique_ptr<RenderObject> ImageFiltered::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderImageFiltered>(props.imageFilter, props.enabled);
}
void ImageFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderImageFiltered>(r).setFilter(props.imageFilter);
  as<RenderImageFiltered>(r).setEnabled(props.enabled);
}

std::unique_ptr<RenderObject> ColorFiltered::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderColorFiltered>(props.colorFilter);
}
void ColorFiltered::updateRenderObject(BuildContext&, RenderObject& r) const {
  as<RenderColorFiltered>(r).setFilter(props.colorFilter);
}

// --- listenable builder ---

namespace {
class ListenableBuilderState final : public State<ListenableBuilder> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const ListenableBuilder& old) override {
    if (old.props.listenable != widget().props.listenable) listen();
  }
  void dispose() override { subscription_.cancel(); }
  WidgetRef build(BuildContext& context) override { return widget().props.builder(context, widget().props.child); }

 private:
  void listen() {
    subscription_.cancel();
    if (widget().props.listenable) subscription_ = widget().props.listenable->addListener([this] { setState(); });
  }
  Subscription subscription_;
};
}  // namespace

std::unique_ptr<StateBase> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }

// --- errors ---

WidgetRef ErrorWidget::build(BuildContext&) const {
  return DecoratedBox(
      {.decoration = BoxDecoration{.color = Color(0xFFB00020)},
       .child = Padding({.padding = EdgeInsets::all(4),
                         .child = Text({.text = props.message,
                                        .style = TextStyle{.color = Color(0xFFFFFF66), .fontSize = 12},
                                        .overflow = TextOverflow::ellipsis,
                                        .maxLines = 6})})});
}

WidgetRef makeErrorWidget(const std::string& message) { return ErrorWidget({.message = message}); }

}  // namespace tarvik::engine
