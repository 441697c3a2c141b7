#include "app/design/components/menu/menu.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/kuvo_semantics.hpp"
#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/display/divider.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/rendering/render_box.hpp"
#include "engine/scrolling/render_viewport.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvik::kit {

namespace menu_detail {

/// Marks a menu that lies inside another menu.
class NestedMenuScope final : public engine::InheritedWidget {
 public:
  explicit NestedMenuScope(engine::WidgetRef child) : child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return false; }
  static bool of(engine::BuildContext& context) {
    return context.getInheritedWidgetOfExactType<NestedMenuScope>() != nullptr;
  }

 private:
  engine::WidgetRef child_;
};

// The menu scrolls its own rows: the engine's viewports fill their constraints, so a
// scroll view inside the panel would stretch a short menu to the full room. The hug box
// lays the scroll view out exactly as tall as the rows (at most the room) and answers the
// panel's intrinsic questions from the rows, which a viewport cannot.

class RenderMenuRows final : public engine::RenderProxyBox {};

class MenuRows final : public engine::SingleChildRenderObjectWidget {
 public:
  explicit MenuRows(engine::WidgetRef child) : child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderMenuRows>();
  }

 private:
  engine::WidgetRef child_;
};

class RenderMenuHug final : public engine::RenderProxyBox {
 public:
  /// Lazy: the rows are a lazy list that builds only what is in view.
  void setLazy(bool lazy) {
    if (lazy == lazy_) return;
    lazy_ = lazy;
    markNeedsLayout();
  }

 protected:
  static constexpr double kUnboundedRoom = 1e6;
  // Rows that are not built cannot be measured: a lazy menu asks for the panel's widest.
  static constexpr double kWidest = 1e6;

  double computeMinIntrinsicWidth(double h) override {
    if (lazy_) return 0;
    return rows() ? rows()->getMinIntrinsicWidth(h) : 0;
  }
  double computeMaxIntrinsicWidth(double h) override {
    if (lazy_) return kWidest;
    return rows() ? rows()->getMaxIntrinsicWidth(h) : 0;
  }
  double computeMinIntrinsicHeight(double w) override { return lazy_ || !rows() ? 0 : rows()->getMinIntrinsicHeight(w); }
  double computeMaxIntrinsicHeight(double w) override { return lazy_ || !rows() ? 0 : rows()->getMaxIntrinsicHeight(w); }
  engine::Size computeDryLayout(const engine::BoxConstraints& c) override {
    return c.constrain({c.maxWidth, computeMaxIntrinsicHeight(c.maxWidth)});
  }
  void performLayout() override {
    const engine::BoxConstraints& c = constraints();
    if (!child_) {
      setSize(c.smallest());
      return;
    }
    // The viewport lays the rows out at their natural height whatever its own height (a
    // lazy list: those in view, enough to know a short menu's whole height), so one pass
    // at the full room measures them and a second fits the viewport to them.
    const double room = std::isfinite(c.maxHeight) ? c.maxHeight : kUnboundedRoom;
    child_->layout({.minWidth = c.minWidth, .maxWidth = c.maxWidth, .minHeight = room, .maxHeight = room}, true);
    double natural = 0;
    if (lazy_) {
      if (engine::RenderLazyList* list = find<engine::RenderLazyList>()) natural = list->totalExtent();
    } else if (const engine::RenderBox* measured = rows(); measured && measured->hasSize()) {
      natural = measured->size().height;
    }
    const double height = c.constrainHeight(natural);
    if (height != room) {
      child_->layout({.minWidth = c.minWidth, .maxWidth = c.maxWidth, .minHeight = height, .maxHeight = height},
                     true);
    }
    setSize(c.constrain(child_->size()));
  }

 private:
  template <class R>
  R* find() const {
    R* found = nullptr;
    std::function<void(engine::RenderObject&)> visit = [&](engine::RenderObject& o) {
      if (found) return;
      if (auto* r = dynamic_cast<R*>(&o)) {
        found = r;
        return;
      }
      o.visitChildren(visit);
    };
    if (child_) visit(*child_);
    return found;
  }
  engine::RenderBox* rows() const { return find<RenderMenuRows>(); }

  bool lazy_ = false;
};

class MenuHug final : public engine::SingleChildRenderObjectWidget {
 public:
  MenuHug(bool lazy, engine::WidgetRef child) : lazy_(lazy), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    auto r = std::make_unique<RenderMenuHug>();
    r->setLazy(lazy_);
    return r;
  }
  // The viewport below is a relayout boundary, so rows that change size would not reach
  // this box; every new configuration of the menu measures them again.
  void updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const override {
    static_cast<RenderMenuHug&>(r).setLazy(lazy_);
    r.markNeedsLayout();
  }

 private:
  bool lazy_;
  engine::WidgetRef child_;
};

struct EntryContext {
  const ResolvedMenu& resolved;
  bool reserveLeading = false;
  bool reserveMark = false;
  const std::function<void()>& onClose;
};

engine::WidgetRef trailingText(const EntryContext& c, const MenuEntry& item) {
  if (!item.trailing) return nullptr;
  return engine::Text({.text = *item.trailing, .style = c.resolved.trailingTextStyle, .maxLines = 1});
}

engine::WidgetRef buildItem(const EntryContext& c, const MenuEntry& item, std::function<void()> onPressed,
                            bool selected, bool hasSubmenu = false, engine::WidgetRef mark = nullptr) {
  return MenuItem({.label = engine::Text({.text = item.label}),
                   .size = CoreMenuItemSize::sm,
                   .tone = item.tone,
                   .description = item.description ? engine::WidgetRef(engine::Text({.text = *item.description}))
                                                   : nullptr,
                   .leading = item.icon.value_or(nullptr),
                   .trailing = trailingText(c, item),
                   .mark = std::move(mark),
                   .reserveMark = c.reserveMark,
                   .hasSubmenu = hasSubmenu,
                   .selected = selected,
                   .enabled = !item.disabled,
                   .onPressed = std::move(onPressed),
                   .style = c.resolved.itemStyle});
}

engine::WidgetRef buildLabelEntry(const EntryContext& c, const MenuEntry& item) {
  const ResolvedMenu& r = c.resolved;
  engine::WidgetList row;
  if (c.reserveLeading) {
    const double w = r.labelLeadingWidth;
    row.push_back(item.icon ? engine::WidgetRef(engine::SizedBox({.width = w, .height = w, .child = *item.icon}))
                            : engine::WidgetRef(engine::SizedBox({.width = w})));
  } else if (item.icon) {
    row.push_back(*item.icon);
  }
  row.push_back(engine::Flexible({.child = engine::Text({.text = item.label, .style = r.labelTextStyle})}));
  if (engine::WidgetRef trailing = trailingText(c, item)) row.push_back(std::move(trailing));
  return engine::Padding({.padding = r.labelPadding,
                          .child = engine::Row({.spacing = r.labelGap, .children = std::move(row)})});
}

engine::WidgetRef buildActionEntry(const EntryContext& c, const MenuEntry& item) {
  const bool hasChildren = item.children && !item.children->empty();
  std::function<void()> onPressed;
  if (item.onSelected) {
    onPressed = [onClose = hasChildren ? std::function<void()>{} : c.onClose, onSelected = item.onSelected] {
      if (onClose) onClose();
      (*onSelected)();
    };
  }
  engine::WidgetRef row = buildItem(c, item, std::move(onPressed), item.highlighted, hasChildren);
  if (!hasChildren) return row;
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .children = {row, engine::Padding({.padding = engine::EdgeInsets::directional(c.resolved.submenuIndent, 0, 0, 0),
                                          .child = NestedMenuScope(Menu({.items = *item.children,
                                                                         .style = c.resolved.nestedMenuStyle}))})}});
}

engine::WidgetRef buildToggleEntry(const EntryContext& c, const MenuEntry& item, bool value, bool radio) {
  std::function<void()> onPressed;
  if (item.onChanged) {
    onPressed = [onChanged = item.onChanged, next = radio ? true : !value] { (*onChanged)(next); };
  }
  engine::WidgetRef mark = value ? engine::WidgetRef(Icon({.name = {"lucide", "check"}})) : nullptr;
  return KuvoSemantics({.role = radio ? CoreSemanticRole::menuItemRadio : CoreSemanticRole::menuItemCheckbox,
                        .checked = value,
                        .enabled = !item.disabled,
                        .child = MenuRowScope({.role = std::nullopt,
                                               .child = buildItem(c, item, std::move(onPressed), value, false,
                                                                  std::move(mark))})});
}

engine::WidgetRef buildDivider(const ResolvedMenu& r) {
  return engine::Padding({.padding = r.dividerPadding, .child = Divider({.style = r.dividerStyle, .semantic = true})});
}

engine::WidgetRef buildEntry(engine::BuildContext&, const EntryContext& c, const MenuEntry& item) {
  switch (item.kind) {
    case CoreMenuItemKind::label: return buildLabelEntry(c, item);
    case CoreMenuItemKind::action: return buildActionEntry(c, item);
    case CoreMenuItemKind::checkbox: return buildToggleEntry(c, item, item.checked, false);
    case CoreMenuItemKind::radio: return buildToggleEntry(c, item, item.selected, true);
    case CoreMenuItemKind::divider: return buildDivider(c.resolved);
  }
  return engine::SizedBox::shrink();
}

/// Menus up to this many entries build every row at once (and take the width of their
/// widest row); longer ones build lazily.
constexpr std::size_t kEagerEntries = 50;

engine::WidgetRef entryColumn(engine::BuildContext& context, const EntryContext& c, const std::vector<MenuEntry>& items,
                              double gap) {
  engine::WidgetList entries;
  entries.reserve(items.size());
  for (const MenuEntry& item : items) entries.push_back(buildEntry(context, c, item));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = gap,
                         .children = std::move(entries)});
}

/// What the rows of a lazy menu are built from, shared by the list's builder.
struct LazyEntries {
  ResolvedMenu resolved;
  bool reserveLeading = false;
  bool reserveMark = false;
  std::function<void()> onClose;
  std::vector<MenuEntry> items;
  double gap = 0;

  engine::WidgetRef build(engine::BuildContext& context, int i) const {
    const EntryContext c{.resolved = resolved, .reserveLeading = reserveLeading, .reserveMark = reserveMark,
                         .onClose = onClose};
    engine::WidgetRef entry = buildEntry(context, c, items[static_cast<std::size_t>(i)]);
    if (i + 1 == static_cast<int>(items.size()) || gap <= 0) return entry;
    return engine::Padding({.padding = engine::EdgeInsets::only(0, 0, 0, gap), .child = entry});
  }
};

}  // namespace menu_detail

ResolvedMenu resolveMenu(engine::BuildContext& context, const std::optional<CoreMenuStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreMenuStyle chain = resolveStyleChain(CoreMenuStyle{}, {style});
  const auto token = resolveSurfaceTheme(context).surfaceFor(CoreSurfaceRole::functional, SurfaceDepth::of(context));
  const bool glass = token && token->type == SurfaceType::glass;

  ResolvedMenu r;
  CorePopupStyle popup{.padding = CoreEdgeInsets::all(6), .minWidth = 240.0, .maxWidth = 280.0, .itemSpacing = 2.0};
  if (glass) popup = popup.merge(CorePopupStyle{.padding = CoreEdgeInsets::all(8), .borderRadius = CoreBorderRadius::circular(24)});
  r.popupStyle = popup.merge(chain.popupStyle);

  CoreMenuItemStyle item{.borderRadius = CoreBorderRadius::circular(8)};
  if (glass) item = item.merge(CoreMenuItemStyle{.borderRadius = CoreBorderRadius::circular(16)});
  r.itemStyle = item.merge(chain.itemStyle);

  const CoreMenuItemStyle& sm = CoreMenuItemStyle::defaultsBySize().at(CoreMenuItemSize::sm);
  engine::EdgeInsets labelPadding =
      CoreEdgeInsetsToToolkit::toValue(r.itemStyle.padding.value_or(*sm.padding), theme.geometry()) * s;
  labelPadding.bottom = 4 * s;
  r.labelPadding = labelPadding;
  r.labelGap = sm.gap->merge(r.itemStyle.gap).gap.value_or(0) * s;

  const auto text = [&](CoreTextStyleToken role, CoreColorToken color) {
    return CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = role}, theme,
                                           CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(color))));
  };
  r.labelTextStyle = text(CoreTextStyleToken::labelSmall, CoreColorToken::onSurfaceSubtle);
  r.trailingTextStyle = text(CoreTextStyleToken::bodyXs, CoreColorToken::onSurfaceVariant);
  r.dividerStyle = CoreDividerStyle{.color = CoreColor(CoreColorToken::outlineVariant)};
  r.dividerPadding = engine::EdgeInsets::symmetric(0, 4 * s);
  r.labelLeadingWidth = 16 * s;
  r.submenuIndent = 16 * s;
  const CoreColor clear(0x00000000u);
  r.nestedMenuStyle = CoreMenuStyle{.popupStyle = CorePopupStyle{.padding = CoreEdgeInsets::all(0),
                                                                 .borderRadius = CoreBorderRadius::circular(0),
                                                                 .borderWidth = 0.0,
                                                                 .backgroundColor = clear,
                                                                 .borderColor = clear,
                                                                 .shadows = std::vector<CoreShadowLayer>{},
                                                                 .minWidth = 0.0,
                                                                 .maxWidth = std::numeric_limits<double>::infinity()}};
  return r;
}

engine::WidgetRef Menu::build(engine::BuildContext& context) const {
  using namespace menu_detail;
  const ResolvedMenu r = resolveMenu(context, props.style);
  const auto has = [&](auto pred) { return std::any_of(props.items.begin(), props.items.end(), pred); };
  const bool reserveMark = has([](const MenuEntry& e) {
    return e.kind == CoreMenuItemKind::checkbox || e.kind == CoreMenuItemKind::radio;
  });
  const bool reserveLeading = reserveMark || has([](const MenuEntry& e) { return e.icon.has_value(); });
  const EntryContext c{.resolved = r, .reserveLeading = reserveLeading, .reserveMark = reserveMark, .onClose = props.onClose};

  const double gap = r.popupStyle.itemSpacing.value_or(0) * Theme::of(context).scaling();
  engine::WidgetRef rows;
  if (NestedMenuScope::of(context)) {
    // A submenu never scrolls on its own: it grows its parent instead.
    rows = entryColumn(context, c, props.items, gap);
  } else if (props.items.size() <= kEagerEntries) {
    rows = engine::Flexible(
        {.child = MenuHug(false, engine::SingleChildScrollView({.scrollDirection = engine::Axis::vertical,
                                                                .clipBehavior = engine::Clip::none,
                                                                .child = MenuRows(entryColumn(context, c, props.items, gap))}))});
  } else {
    // A long menu builds only the rows in view, so it opens as fast as a short one.
    auto shared = std::make_shared<const LazyEntries>(
        LazyEntries{.resolved = r, .reserveLeading = reserveLeading, .reserveMark = reserveMark,
                    .onClose = props.onClose, .items = props.items, .gap = gap});
    rows = engine::Flexible(
        {.child = MenuHug(true, engine::ListView({.itemCount = static_cast<int>(props.items.size()),
                                                  .itemBuilder = [shared](engine::BuildContext& ctx, int i) {
                                                    return shared->build(ctx, i);
                                                  }}))});
  }
  return KuvoSemantics(
      {.role = CoreSemanticRole::menu,
       .container = true,
       .child = MenuRowScope(
           {.role = CoreSemanticRole::menuItem,
            .child = PopupScrollScope({.scrollable = false,
                                       .child = Popup({.children = {rows},
                                                       .direction = CoreAxis::vertical,
                                                       .style = r.popupStyle})})})});
}

}  // namespace tarvik::kit
