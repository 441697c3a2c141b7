#include "engine/widgets/container.hpp"

namespace tarvik::engine {

WidgetRef Container::build(BuildContext&) const {
  WidgetRef current = props.child;
  if (!current && (!props.constraints || !props.constraints->isTight())) {
    current = LimitedBox({.maxWidth = 0, .maxHeight = 0, .child = ConstrainedBox({.constraints = BoxConstraints::expand()})});
  } else if (props.alignment) {
    current = Align({.alignment = *props.alignment, .child = current});
  }
  EdgeInsets padding = props.padding.value_or(EdgeInsets{});
  if (props.decoration) padding = padding + props.decoration->padding();
  if (!(padding == EdgeInsets{})) current = Padding({.padding = padding, .child = current});
  if (props.color) current = DecoratedBox({.decoration = BoxDecoration{.color = *props.color}, .child = current});
  if (props.clipBehavior != Clip::none && props.decoration) {
    current = ClipRRect({.borderRadius = props.decoration->borderRadius.value_or(BorderRadius{}),
                         .clipBehavior = props.clipBehavior,
                         .child = current});
  }
  if (props.decoration) current = DecoratedBox({.decoration = *props.decoration, .child = current});
  if (props.foregroundDecoration) {
    current = DecoratedBox(
        {.decoration = *props.foregroundDecoration, .position = DecorationPosition::foreground, .child = current});
  }
  std::optional<BoxConstraints> c = props.constraints;
  if (props.width || props.height) {
    const BoxConstraints tight = BoxConstraints::tightFor(props.width, props.height);
    c = c ? tight.enforce(*c) : tight;
  }
  if (c) current = ConstrainedBox({.constraints = *c, .child = current});
  if (props.margin) current = Padding({.padding = *props.margin, .child = current});
  if (props.transform) {
    current = Transform({.transform = *props.transform, .alignment = props.transformAlignment, .child = current});
  }
  return current;
}

// --- layout builder ---

namespace {
class LayoutBuilderElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override {
    RenderObjectElement::mount(parent, slot);
    box().setCallback([this](const BoxConstraints& c) { layout(c); });
  }
  void update(WidgetRef newWidget) override {
    RenderObjectElement::update(std::move(newWidget));
    box().markNeedsBuild();
  }
  void unmount() override {
    box().setCallback(nullptr);
    RenderObjectElement::unmount();
  }
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    if (child_) visitor(*child_);
  }
  std::unique_ptr<Element> forgetChild(Element& child) override {
    if (child_.get() != &child) return nullptr;
    return std::move(child_);
  }

 protected:
  void performRebuild() override {
    // Rebuilds (from dependencies) happen at the next layout.
    box().markNeedsBuild();
    RenderObjectElement::performRebuild();
  }

 private:
  RenderLayoutBuilderBox& box() const { return static_cast<RenderLayoutBuilderBox&>(*renderObject_); }
  void layout(const BoxConstraints& c) {
    WidgetRef built;
    try {
      built = static_cast<const LayoutBuilder&>(widget()).props.builder(*this, c);
    } catch (const std::exception& e) {
      built = makeErrorWidget(e.what());
    }
    child_ = updateChild(std::move(child_), built, Slot{});
    if (owner_) owner_->buildScope();
  }
  std::unique_ptr<Element> child_;
};
}  // namespace

std::unique_ptr<Element> LayoutBuilder::createElement() const {
  return std::make_unique<LayoutBuilderElement>(WidgetRef::unowned(*this));
}

std::unique_ptr<RenderObject> LayoutBuilder::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLayoutBuilderBox>();
}

namespace {
class StatefulBuilderState final : public State<StatefulBuilder> {
 public:
  WidgetRef build(BuildContext& context) override {
    return widget().props.builder(context, [this](const std::function<void()>& fn) { setState(fn); });
  }
};
}  // namespace

std::unique_ptr<StateBase> StatefulBuilder::createState() const { return std::make_unique<StatefulBuilderState>(); }

}  // namespace tarvik::engine
