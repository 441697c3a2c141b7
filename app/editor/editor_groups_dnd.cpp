#include "app/editor/editor_groups_dnd.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_file_icon.hpp"
#include "engine/dnd/draggable.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/subscription.hpp"

#include <algorithm>
#include <any>
#include <array>

namespace tarvik {

EditorDropZone editorDropZoneOf(engine::Offset position, engine::Size body) {
  if (body.width <= 0 || body.height <= 0) return EditorDropZone::center;
  const double fx = std::clamp(position.dx / body.width, 0.0, 1.0);
  const double fy = std::clamp(position.dy / body.height, 0.0, 1.0);
  const std::array<std::pair<double, EditorDropZone>, 4> distances{{{fx, EditorDropZone::left},
                                                                    {1 - fx, EditorDropZone::right},
                                                                    {fy, EditorDropZone::up},
                                                                    {1 - fy, EditorDropZone::down}}};
  auto nearest = distances[0];
  for (const auto& d : distances) {
    if (d.first < nearest.first) nearest = d;
  }
  return nearest.first < 0.25 ? nearest.second : EditorDropZone::center;
}

engine::Rect previewIn(EditorDropZone zone, engine::Size size) {
  const double w = size.width, h = size.height;
  switch (zone) {
    case EditorDropZone::center: return engine::Rect::fromLTRB(0, 0, w, h);
    case EditorDropZone::left: return engine::Rect::fromLTRB(0, 0, w / 2, h);
    case EditorDropZone::right: return engine::Rect::fromLTRB(w / 2, 0, w, h);
    case EditorDropZone::up: return engine::Rect::fromLTRB(0, 0, w, h / 2);
    case EditorDropZone::down: return engine::Rect::fromLTRB(0, h / 2, w, h);
  }
  return engine::Rect::fromLTRB(0, 0, w, h);
}

namespace editor_groups_dnd_detail {

engine::Color tokenColor(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

const EditorTabDragData* tabDragOf(const std::any& data) { return std::any_cast<EditorTabDragData>(&data); }

engine::RenderBox* boxOf(engine::BuildContext& context) {
  auto* box = dynamic_cast<engine::RenderBox*>(context.findRenderObject());
  return box && box->attached() ? box : nullptr;
}

class DraggableTabState final : public engine::State<DraggableTab> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const std::string keyPart = keyPartOf(p.tabId);
    const EditorTabDragData data{.drag = {.tabId = p.tabId, .sourceGroupId = p.dnd.groupId, .title = p.title},
                                 .track = track_};
    // The feedback's corner sits where the chip's corner was when grabbed; the card goes
    // 10 past the pointer.
    engine::WidgetRef feedback = engine::Builder({.builder = [grab = grab_, title = p.title](engine::BuildContext&) -> engine::WidgetRef {
      return engine::ExcludeSemantics(
          {.child = engine::Padding({.padding = engine::EdgeInsets::only(grab->dx + 10, grab->dy + 10, 0, 0),
                                     .child = TabDragFeedback({.title = title})})});
    }});
    engine::WidgetRef draggable = engine::Draggable({.key = engine::ValueKey("tarvik.editor.tab_drag." + keyPart),
                                                     .data = data,
                                                     .feedback = std::move(feedback),
                                                     .childWhenDragging = engine::Opacity({.opacity = 0.4, .child = p.child}),
                                                     .child = p.child});
    engine::WidgetRef handle = engine::Listener({.onPointerDown = [this](const engine::PointerEvent& e) {
                                                   *track_ = EditorTabDragTrack{.pointer = e.position};
                                                   if (engine::RenderBox* box = boxOf(this->context())) *grab_ = box->globalToLocal(e.position);
                                                 },
                                                 .onPointerMove = [this](const engine::PointerEvent& e) { track_->pointer = e.position; },
                                                 .child = std::move(draggable)});
    return engine::DragTarget(
        {.builder = [this, handle, keyPart](engine::BuildContext& c, const std::vector<std::any>& candidates,
                                            const std::vector<std::any>&) -> engine::WidgetRef {
           // The chip stays the first child in every state, so that its drag survives the mark.
           engine::WidgetList layers{handle};
           if (!candidates.empty() && insertBefore_) {
             const bool before = *insertBefore_;
             layers.push_back(engine::Positioned(
                 {.left = before ? std::optional<double>(0) : std::nullopt,
                  .top = 4,
                  .right = before ? std::nullopt : std::optional<double>(0),
                  .bottom = 4,
                  .width = 2,
                  .child = engine::ColoredBox({.key = engine::ValueKey("tarvik.editor.tab_insert_mark." + keyPart),
                                               .color = tokenColor(c, CoreColorToken::primary)})}));
           }
           return engine::Stack({.clipBehavior = engine::Clip::none, .children = std::move(layers)});
         },
         .onWillAccept = [](const engine::DragTargetDetails& d) {
           const EditorTabDragData* drag = tabDragOf(d.data);
           if (drag) ++drag->track->tabsHovered;
           return drag != nullptr;
         },
         .onAccept = [this](const engine::DragTargetDetails& d) {
           const EditorTabDragData* drag = tabDragOf(d.data);
           if (!drag) return;
           --drag->track->tabsHovered;
           const bool before = insertBefore_.value_or(true);
           setInsertBefore(std::nullopt);
           const auto& p = widget().props;
           if (p.dnd.onMoveToIndex) p.dnd.onMoveToIndex(drag->drag, before ? p.index : p.index + 1);
         },
         .onMove = [this](const engine::DragTargetDetails& d) {
           const EditorTabDragData* drag = tabDragOf(d.data);
           engine::RenderBox* box = boxOf(this->context());
           if (!drag || !box) return;
           setInsertBefore(box->globalToLocal(drag->track->pointer).dx < box->size().width / 2);
         },
         .onLeave = [this](const std::any& data) {
           if (const EditorTabDragData* drag = tabDragOf(data)) --drag->track->tabsHovered;
           setInsertBefore(std::nullopt);
         }});
  }

 private:
  void setInsertBefore(std::optional<bool> value) {
    if (value != insertBefore_ && mounted()) setState([&] { insertBefore_ = value; });
  }

  std::optional<bool> insertBefore_{};
  std::shared_ptr<EditorTabDragTrack> track_ = std::make_shared<EditorTabDragTrack>();
  std::shared_ptr<engine::Offset> grab_ = std::make_shared<engine::Offset>();
};

class TabDragFeedbackState final : public engine::State<TabDragFeedback> {
 public:
  void initState() override {
    engine::FocusManager& focus = context().binding().focusManager();
    copying_ = focus.isPressed(engine::LogicalKeyboardKey::altLeft) || focus.isPressed(engine::LogicalKeyboardKey::altRight);
    keys_ = focus.addEarlyKeyEventHandler([this](const engine::KeyEvent& event) {
      if (event.modifiers.alt != copying_ && mounted()) setState([&] { copying_ = event.modifiers.alt; });
      return engine::KeyEventResult::ignored;
    });
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const kit::ThemeData& theme = kit::Theme::of(context);
    const engine::Color onSurface = tokenColor(context, CoreColorToken::onSurface);
    engine::WidgetList row{views::TarvikFileIcon({.name = widget().props.title, .size = 14}),
                           engine::Text({.text = widget().props.title,
                                         .style = kit::CoreTextStyleToToolkit::toValue(theme.typography().labelMedium, theme,
                                                                                        onSurface),
                                         .softWrap = false,
                                         .maxLines = 1})};
    if (copying_) {
      engine::TextStyle bold = kit::CoreTextStyleToToolkit::toValue(theme.typography().labelMedium, theme,
                                                                    tokenColor(context, CoreColorToken::primary));
      bold.fontWeight = engine::FontWeight::w700;
      row.push_back(engine::Semantics({.properties = {.label = "복사"},
                                       .child = engine::Text({.key = engine::ValueKey(std::string("tarvik.editor.tab_copy_mark")),
                                                              .text = "+",
                                                              .style = bold})}));
    }
    return engine::Container(
        {.padding = engine::EdgeInsets::symmetric(10, 6),
         .decoration = engine::BoxDecoration{.color = tokenColor(context, CoreColorToken::surface),
                                             .border = engine::Border::all(tokenColor(context, CoreColorToken::outlineVariant), 1),
                                             .borderRadius = engine::BorderRadius::circular(4),
                                             .boxShadow = {engine::BoxShadow{.color = onSurface.withOpacity(0.18),
                                                                             .offset = {0, 2},
                                                                             .blurRadius = 8}}},
         .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 6, .children = std::move(row)})});
  }

 private:
  bool copying_ = false;
  platform::Subscription keys_;
};

bool isNoOpDrop(const EditorTabDnd& dnd, const EditorTabDrag& drag, EditorDropZone zone) {
  return drag.sourceGroupId == dnd.groupId && zone == EditorDropZone::center;
}

class BodyDropTargetState final : public engine::State<BodyDropTarget> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::DragTarget(
        {.builder = [this](engine::BuildContext& c, const std::vector<std::any>& candidates,
                           const std::vector<std::any>&) -> engine::WidgetRef {
           const auto& p = widget().props;
           engine::WidgetList layers{p.child};
           const EditorTabDragData* drag = candidates.empty() ? nullptr : tabDragOf(candidates.back());
           if (drag && zone_ && !isNoOpDrop(p.dnd, drag->drag, *zone_)) {
             const engine::Rect r = previewIn(*zone_, size_);
             const engine::Color primary = tokenColor(c, CoreColorToken::primary);
             layers.push_back(engine::Positioned(
                 {.left = r.left,
                  .top = r.top,
                  .width = r.right - r.left,
                  .height = r.bottom - r.top,
                  .child = engine::IgnorePointer({.child = engine::Container(
                                                      {.key = engine::ValueKey("tarvik.editor.drop_preview." +
                                                                               std::string(platform::enumValueName(*zone_))),
                                                       .decoration = engine::BoxDecoration{
                                                           .color = primary.withOpacity(0.12),
                                                           .border = engine::Border::all(primary.withOpacity(0.5), 1)}})})}));
           }
           return engine::Stack({.fit = engine::StackFit::expand, .children = std::move(layers)});
         },
         .onWillAccept = [this](const engine::DragTargetDetails& d) {
           const EditorTabDragData* drag = tabDragOf(d.data);
           if (!drag) return false;
           const auto& p = widget().props;
           return !(drag->drag.sourceGroupId == p.dnd.groupId && p.tabCount <= 1);
         },
         .onAccept = [this](const engine::DragTargetDetails& d) {
           const EditorTabDragData* drag = tabDragOf(d.data);
           const EditorDropZone zone = zone_.value_or(EditorDropZone::center);
           setZone(std::nullopt);
           const auto& p = widget().props;
           if (!drag || isNoOpDrop(p.dnd, drag->drag, zone)) return;
           if (p.dnd.onDropZone) p.dnd.onDropZone(drag->drag, zone);
         },
         .onMove = [this](const engine::DragTargetDetails& d) {
           const EditorTabDragData* drag = tabDragOf(d.data);
           engine::RenderBox* box = boxOf(this->context());
           if (!drag || !box) return;
           size_ = box->size();
           setZone(editorDropZoneOf(box->globalToLocal(drag->track->pointer), size_));
         },
         .onLeave = [this](const std::any&) { setZone(std::nullopt); }});
  }

 private:
  void setZone(std::optional<EditorDropZone> zone) {
    if (zone != zone_ && mounted()) setState([&] { zone_ = zone; });
  }
  std::optional<EditorDropZone> zone_{};
  engine::Size size_{};
};

class TabStripDropTargetState final : public engine::State<TabStripDropTarget> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::DragTarget(
        {.builder = [this](engine::BuildContext& c, const std::vector<std::any>&,
                           const std::vector<std::any>&) -> engine::WidgetRef {
           // The strip stays the first child in every state, so that a drag from it survives the tint.
           engine::WidgetList layers{widget().props.child};
           if (hoveringFreeEnd_) {
             layers.push_back(engine::Positioned::fill(engine::IgnorePointer(
                 {.child = engine::ColoredBox(
                      {.key = engine::ValueKey("tarvik.editor.tab_strip_drop_tint." + std::to_string(widget().props.dnd.groupId)),
                       .color = tokenColor(c, CoreColorToken::primary).withOpacity(0.08)})})));
           }
           return engine::Stack({.fit = engine::StackFit::passthrough, .children = std::move(layers)});
         },
         .onWillAccept = [](const engine::DragTargetDetails& d) { return tabDragOf(d.data) != nullptr; },
         .onAccept = [this](const engine::DragTargetDetails& d) {
           setHovering(false);
           const EditorTabDragData* drag = tabDragOf(d.data);
           const auto& p = widget().props;
           if (!drag || !p.dnd.onMoveToIndex) return;
           // A tab under the pointer takes the drop before the strip does: this is the free end.
           p.dnd.onMoveToIndex(drag->drag, p.tabCount);
         },
         .onMove = [this](const engine::DragTargetDetails& d) {
           if (const EditorTabDragData* drag = tabDragOf(d.data)) setHovering(drag->track->tabsHovered <= 0);
         },
         .onLeave = [this](const std::any&) { setHovering(false); }});
  }

 private:
  void setHovering(bool value) {
    if (value != hoveringFreeEnd_ && mounted()) setState([&] { hoveringFreeEnd_ = value; });
  }
  bool hoveringFreeEnd_ = false;
};

}  // namespace editor_groups_dnd_detail

std::unique_ptr<engine::StateBase> DraggableTab::createState() const {
  return std::make_unique<editor_groups_dnd_detail::DraggableTabState>();
}
std::unique_ptr<engine::StateBase> TabDragFeedback::createState() const {
  return std::make_unique<editor_groups_dnd_detail::TabDragFeedbackState>();
}
std::unique_ptr<engine::StateBase> BodyDropTarget::createState() const {
  return std::make_unique<editor_groups_dnd_detail::BodyDropTargetState>();
}
std::unique_ptr<engine::StateBase> TabStripDropTarget::createState() const {
  return std::make_unique<editor_groups_dnd_detail::TabStripDropTargetState>();
}

}  // namespace tarvik
