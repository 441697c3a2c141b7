#include "app/design/components/navigation/navigation_bar.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/navigation/glass_navigation_track.hpp"
#include "app/design/components/navigation/navigation_bar_item.hpp"
#include "app/design/components/navigation/navigation_bar_style.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"

#include "app/design/core/styles/core_gap_style.hpp"

#include "engine/painting/text_layout.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/safe_area.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <cmath>
#include <numeric>

namespace tarvik::kit {

NavigationRowPlan planNavigationRow(const std::vector<double>& naturalWidths, const std::vector<bool>& isItem,
                                    double spacing, double available, double itemMaxWidth) {
  const std::size_t n = naturalWidths.size();
  const double gaps = n > 1 ? spacing * static_cast<double>(n - 1) : 0.0;
  const double total = n == 0 ? 0.0 : std::accumulate(naturalWidths.begin(), naturalWidths.end(), 0.0) + gaps;
  // A width that is not a number makes the comparison false, so such a row scrolls.
  if (!(std::isfinite(available) && available > 0 && total <= available)) return {};
  int itemCount = 0;
  double fixed = gaps;
  for (std::size_t i = 0; i < n; ++i) {
    if (isItem[i]) {
      ++itemCount;
    } else {
      fixed += naturalWidths[i];
    }
  }
  NavigationRowPlan plan{.fits = true};
  if (std::isfinite(itemMaxWidth) && itemCount > 0 && itemMaxWidth < (available - fixed) / itemCount) {
    plan.itemWidth = itemMaxWidth;
  }
  return plan;
}

namespace navigation_bar_detail {

using engine::WidgetRef;
using K = CoreNavigationItemKind;

constexpr CoreCubicBezier kCompactCurve{0.42, 0, 0.58, 1};

/// The width and height of `text` laid out on one line.
engine::Size measureText(engine::BuildContext& context, const std::string& text, const engine::TextStyle& style) {
  engine::ParagraphStyle paragraph{.maxLines = 1, .softWrap = false};
  if (auto direction = engine::Directionality::maybeOf(context)) paragraph.textDirection = *direction;
  paragraph.textScaleFactor = engine::MediaQuery::textScaleFactorOf(context);
  const auto layout = engine::TextLayout::layout({.text = text, .style = style}, paragraph, 0, engine::kInfinity);
  return {layout->maxIntrinsicWidth(), layout->height()};
}

engine::MainAxisAlignment mainAxisAlignmentOf(CoreNavigationAlignment a) {
  switch (a) {
    case CoreNavigationAlignment::start:
      return engine::MainAxisAlignment::start;
    case CoreNavigationAlignment::end:
      return engine::MainAxisAlignment::end;
    case CoreNavigationAlignment::center:
      break;
  }
  return engine::MainAxisAlignment::center;
}

/// A vertical divider line with half the item gap before and after it.
WidgetRef dividerLine(const ResolvedNavigationBar& r) {
  return engine::Padding(
      {.padding = {.left = r.itemGap / 2, .right = r.itemGap / 2},
       .child = engine::SizedBox({.width = r.dividerThickness, .child = engine::ColoredBox({.color = r.dividerColor})})});
}

class NavigationBarState final : public engine::State<NavigationBar> {
 public:
  void initState() override { follow(); }
  void didUpdateWidget(const NavigationBar& old) override {
    compaction_.reset();
    if (old.props.contentScroll != widget().props.contentScroll) follow();
  }
  void dispose() override {
    scrollSubscription_.cancel();
    swell_->dispose();
  }
  WidgetRef build(engine::BuildContext& context) override;

 private:
  /// The bar's entries as widgets, with their natural widths and whether each is an item.
  struct Entries {
    engine::WidgetList children;
    std::vector<double> widths;
    std::vector<bool> isItem;
    /// The tallest entry: a scrolling row below an unbounded height takes it as its height.
    double rowHeight = 0;
  };

  Entries entries(engine::BuildContext& context, const std::shared_ptr<const ResolvedNavigationBar>& bar,
                  bool isCompact) const;
  void addItem(engine::BuildContext& context, const std::shared_ptr<const ResolvedNavigationBar>& bar,
               const NavigationBar::Entry& entry, int index, bool isCompact, Entries& out) const;
  /// The entries in one row: spread over the width when they fit, else scrolling.
  WidgetRef row(std::shared_ptr<const ResolvedNavigationBar> bar, Entries entries) const;
  WidgetRef layRow(const ResolvedNavigationBar& rb, const Entries& entries, const engine::BoxConstraints& c) const;
  /// The bar's surface, border, blur and compaction around `row`.
  WidgetRef surface(engine::BuildContext& context, const ResolvedNavigationBar& r, WidgetRef row, bool isCompact) const;

  bool compact() const {
    switch (widget().props.compact) {
      case CoreNavigationCompact::never:
        return false;
      case CoreNavigationCompact::onScroll:
        return compaction_.compact();
      case CoreNavigationCompact::always:
        return true;
    }
    return false;
  }

  void follow() {
    scrollSubscription_.cancel();
    engine::ScrollController* scroll = widget().props.contentScroll;
    lastOffset_.reset();
    if (!scroll) return;
    scrollSubscription_ = scroll->addListener([this, scroll] {
      if (!scroll->hasClients()) return;
      const auto& position = scroll->position();
      const double pixels = position.pixels();
      const double delta = lastOffset_ ? pixels - *lastOffset_ : 0.0;
      lastOffset_ = pixels;
      const bool before = compaction_.compact();
      if (compaction_.update(delta, position.maxScrollExtent(), position.minScrollExtent(), pixels) != before) {
        setState();
      }
    });
  }

  std::shared_ptr<GlassBarSwell> swell_ = std::make_shared<GlassBarSwell>();
  CoreNavigationScrollCompaction compaction_;
  platform::Subscription scrollSubscription_;
  std::optional<double> lastOffset_;
};

WidgetRef NavigationBarState::build(engine::BuildContext& context) {
  const auto bar = std::make_shared<const ResolvedNavigationBar>(resolveNavigationBar(
      context, CoreNavigationSelectionIndicator::color, CoreNavigationBarMode::bar, widget().props.style));
  const bool isCompact = compact();
  WidgetRef items = row(bar, entries(context, bar, isCompact));
  return surface(context, *bar, std::move(items), isCompact);
}

NavigationBarState::Entries NavigationBarState::entries(engine::BuildContext& context,
                                                        const std::shared_ptr<const ResolvedNavigationBar>& bar,
                                                        bool isCompact) const {
  const ResolvedNavigationBar& r = *bar;
  Entries out;
  int index = 0;
  for (const auto& entry : widget().props.items) {
    switch (entry.kind) {
      case K::item:
        addItem(context, bar, entry, index++, isCompact, out);
        break;
      case K::section: {
        const std::string text = entry.label.value_or("");
        out.children.push_back(engine::Padding(
            {.padding = r.sectionLabelPadding,
             .child = engine::Text({.text = text, .style = r.sectionLabelStyle, .maxLines = 1})}));
        const engine::Size label = measureText(context, text, r.sectionLabelStyle);
        out.widths.push_back(r.sectionLabelPadding.horizontal() + label.width);
        out.rowHeight = std::max(out.rowHeight, r.sectionLabelPadding.vertical() + label.height);
        out.isItem.push_back(false);
        break;
      }
      case K::divider:
        out.children.push_back(dividerLine(r));
        out.widths.push_back(r.dividerThickness + r.itemGap);
        out.isItem.push_back(false);
        break;
      case K::gap: {
        out.children.push_back(Gap());
        out.widths.push_back(4 * Theme::of(context).scaling());
        out.isItem.push_back(false);
        break;
      }
    }
  }
  return out;
}

void NavigationBarState::addItem(engine::BuildContext& context, const std::shared_ptr<const ResolvedNavigationBar>& bar,
                                 const NavigationBar::Entry& entry, int i, bool isCompact, Entries& out) const {
  const auto& p = widget().props;
  const ResolvedNavigationBar& r = *bar;
  const CoreNavigationLabelMode labelMode = defaultLabelModeFor(CoreNavigationBarMode::bar, r.glassNavigation);
  const double stackedIcon = r.scaledIconSize + r.iconPadding.horizontal();
  const bool selected = p.selectedIndex == i;
  const bool showLabel = labelMode == CoreNavigationLabelMode::all ||
                         (labelMode == CoreNavigationLabelMode::selected && selected);
  double w = stackedIcon;
  double h = r.iconSize + r.iconPadding.vertical();
  if (showLabel && entry.label && !entry.label->empty()) {
    const engine::Size label = measureText(context, *entry.label, selected ? r.selectedLabelStyle : r.labelStyle);
    w = std::isnan(label.width) || std::isnan(stackedIcon) ? std::nan("") : std::max(label.width, stackedIcon);
    h += r.labelGap + label.height;
  }
  out.rowHeight = std::max(out.rowHeight, std::max(r.itemMinHeight, h + r.itemPadding.vertical()));
  std::optional<bool> compactFlag;
  if (r.canCompact) compactFlag = isCompact;
  out.children.push_back(NavigationBarItem(
      {.key = engine::ValueKey(i),
       .icon = entry.icon.value_or(nullptr),
       .label = entry.label,
       .selected = selected,
       .enabled = true,
       .onPressed = [this, i] {
         if (const auto& cb = widget().props.onSelected) cb(i);
       },
       .mode = CoreNavigationBarMode::bar,
       .overflow = CoreNavigationOverflow::ellipsis,
       .selectionMark = CoreNavigationSelectionMark::none,
       .selectionIndicator = CoreNavigationSelectionIndicator::color,
       .style = p.style,
       .composition = NavigationItemComposition{.bar = bar, .index = i, .compact = compactFlag}}));
  out.widths.push_back(r.itemPadding.horizontal() + w);
  out.isItem.push_back(true);
}

WidgetRef NavigationBarState::row(std::shared_ptr<const ResolvedNavigationBar> bar, Entries entries) const {
  return engine::LayoutBuilder({.builder = [this, bar = std::move(bar), entries = std::move(entries)](
                                               engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
    return layRow(*bar, entries, c);
  }});
}

WidgetRef NavigationBarState::layRow(const ResolvedNavigationBar& rb, const Entries& entries,
                                     const engine::BoxConstraints& c) const {
  const auto& props = widget().props;
  const auto& children = entries.children;
  const auto& isItem = entries.isItem;
  const double spacing = children.size() >= 2 ? rb.itemGap : 0.0;
  const bool allItems = !isItem.empty() && std::all_of(isItem.begin(), isItem.end(), [](bool b) { return b; });
  const double available = c.maxWidth - rb.barPadding.horizontal();
  const NavigationRowPlan plan = planNavigationRow(entries.widths, isItem, spacing, available, rb.itemMaxWidth);
  const auto rowOf = [&](engine::WidgetList list, engine::MainAxisSize size) -> WidgetRef {
    // A scrolling row has no width to measure intrinsic heights against: its items keep
    // their own heights (all at least the item height) instead of stretching.
    const bool scrolls = size == engine::MainAxisSize::min;
    WidgetRef row = engine::Row({.mainAxisAlignment = mainAxisAlignmentOf(props.alignment),
                                 .mainAxisSize = size,
                                 .crossAxisAlignment = scrolls ? engine::CrossAxisAlignment::center
                                                               : engine::CrossAxisAlignment::stretch,
                                 .spacing = spacing,
                                 .children = std::move(list)});
    if (!scrolls) row = engine::IntrinsicHeight({.child = row});
    return TouchTarget({.minimum = rb.minTouchTarget, .child = row});
  };
  if (plan.fits) {
    engine::WidgetList list;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (!isItem[i]) {
        list.push_back(children[i]);
      } else if (plan.itemWidth) {
        list.push_back(engine::SizedBox({.width = *plan.itemWidth, .child = children[i]}));
      } else {
        list.push_back(engine::Expanded({.child = children[i]}));
      }
    }
    WidgetRef content = rowOf(std::move(list), engine::MainAxisSize::max);
    if (rb.glassNavigation && !plan.itemWidth && allItems) {
      content = GlassNavigationTrack({.selectedIndex = props.selectedIndex,
                                      .enabledItems = std::vector<bool>(children.size(), true),
                                      .onSelect = props.onSelected,
                                      .resolved = rb,
                                      .swell = swell_,
                                      .capsulePadding = rb.barPadding,
                                      .child = content});
    }
    return engine::Padding({.padding = rb.barPadding, .child = content});
  }
  WidgetRef content = NavigationRowExtent({.child = rowOf(children, engine::MainAxisSize::min)});
  if (std::isfinite(c.maxWidth) && available > 0) {
    content = engine::ConstrainedBox({.constraints = {.minWidth = available,
                                                      .maxWidth = engine::kInfinity,
                                                      .minHeight = 0,
                                                      .maxHeight = engine::kInfinity},
                                      .child = content});
  }
  WidgetRef scroll = engine::SingleChildScrollView({.scrollDirection = engine::Axis::horizontal,
                                                    .clipBehavior = engine::Clip::hardEdge,
                                                    .child = engine::Padding({.padding = rb.barPadding, .child = content})});
  // A scroll view needs a bounded cross axis.
  if (!std::isfinite(c.maxHeight)) {
    scroll = engine::SizedBox(
        {.height = std::max(entries.rowHeight, rb.minTouchTarget) + rb.barPadding.vertical(), .child = scroll});
  }
  return scroll;
}

WidgetRef NavigationBarState::surface(engine::BuildContext& context, const ResolvedNavigationBar& r, WidgetRef row,
                                      bool isCompact) const {
  const bool hasRadius = r.barRadius != engine::BorderRadius{};
  engine::BoxDecoration decoration{.color = r.background};
  if (hasRadius) decoration.borderRadius = r.barRadius;
  if (r.sideBorderWidth > 0) {
    decoration.border = engine::Border{.right = engine::BorderSide{.color = r.borderColor, .width = r.sideBorderWidth}};
  }
  WidgetRef surface = engine::DecoratedBox({.decoration = decoration, .child = row});
  if (r.topBorderWidth > 0) {
    engine::BoxDecoration top{.border = engine::Border{.top = engine::BorderSide{.color = r.borderColor,
                                                                                  .width = r.topBorderWidth}}};
    if (hasRadius) top.borderRadius = r.barRadius;
    surface = engine::DecoratedBox({.decoration = top, .position = engine::DecorationPosition::foreground, .child = surface});
  }
  surface = SurfaceBlur({.blur = r.blurRadius,
                         .saturation = r.saturation,
                         .backdropBrightness = r.backdropBrightness,
                         .sheen = r.sheen,
                         .refraction = r.refraction,
                         .borderRadius = r.barRadius,
                         .child = surface});
  if (r.glassNavigation) surface = GlassBarSwellTransform({.swell = swell_, .child = surface});
  surface = engine::TweenAnimationBuilder<double>(
      {.value = isCompact ? r.compactScale : 1.0,
       .duration = r.compactDuration,
       .curve = CoreCubicBezierToToolkit::toValue(kCompactCurve),
       .builder = [](engine::BuildContext&, const double& s, const WidgetRef& child) -> WidgetRef {
         return engine::Transform::scale(s, child, engine::Alignment::bottomCenter());
       },
       .child = surface});
  surface = engine::Padding({.padding = r.barMargin, .child = surface});
  surface = engine::Semantics({.properties = {.label = std::string(KuvoLocalizations::of(context).navigationLabel())},
                               .container = true,
                               .child = surface});
  if (r.glassSurface) surface = engine::SafeArea({.top = false, .child = surface});
  return surface;
}

}  // namespace navigation_bar_detail

std::unique_ptr<engine::StateBase> NavigationBar::createState() const {
  return std::make_unique<navigation_bar_detail::NavigationBarState>();
}

}  // namespace tarvik::kit
