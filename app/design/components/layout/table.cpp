#include "app/design/components/layout/table.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/layout/table_layout.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/services/mouse_cursor.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <cmath>
#include <memory>

namespace tarvik::kit {

namespace table_detail {

/// The cell under the mouse. Records of one row are equal only for the same column, and
/// every record of a row intersects every other, so the whole row lights up.
struct HoveredCell {
  int column = 0;
  int row = 0;
  int columnSpan = 1;
  int rowSpan = 1;

  bool operator==(const HoveredCell& other) const { return column == other.column && row == other.row; }
  bool intersects(const HoveredCell& other) const {
    return (row < other.row + other.rowSpan && other.row < row + rowSpan) || (column == other.column && row == other.row);
  }
};

using HoverNotifier = engine::ValueNotifier<std::optional<HoveredCell>>;

class TableCell final : public engine::StatelessWidget {
 public:
  struct Props {
    int row = 0;
    int column = 0;
    CoreTableCellData<engine::WidgetRef> cell;
    CoreTableRowKind kind = CoreTableRowKind::body;
    bool selected = false;
    bool lastRow = false;
    std::shared_ptr<const ResolvedTable> resolved;
    HoverNotifier* hovered = nullptr;
  };
  explicit TableCell(Props p) : props(std::move(p)) {}

  engine::WidgetRef build(engine::BuildContext&) const override {
    const HoveredCell self{.column = props.column, .row = props.row};
    const ResolvedTable& r = *props.resolved;
    // The base colour follows the kind's place in the declaration: body, then header.
    const engine::Color base = props.kind == CoreTableRowKind::body ? r.background.value_or(engine::Color::transparent())
                                                                    : r.secondKindColor;
    const bool header = props.kind == CoreTableRowKind::header;
    HoverNotifier* hovered = props.hovered;
    const bool selected = props.selected;
    const bool lastRow = props.lastRow;
    const std::shared_ptr<const ResolvedTable> resolved = props.resolved;
    const engine::WidgetRef child = props.cell.child;

    engine::WidgetRef body = engine::ListenableBuilder(
        {.listenable = hovered,
         .builder = [=](engine::BuildContext& context, const engine::WidgetRef&) -> engine::WidgetRef {
           const ResolvedTable& t = *resolved;
           const std::optional<HoveredCell>& h = hovered->value();
           const engine::Color fill = selected ? t.selectedColor : h && h->intersects(self) ? t.hoverColor : base;
           // A transparent fill would only record an empty drawing.
           engine::BoxDecoration decoration;
           if (!fill.isTransparent()) decoration.color = fill;
           if (!lastRow) {
             decoration.border = engine::Border{.bottom = {t.borderColor, t.dividerWidth, engine::BorderStyle::solid}};
           }
           engine::TextStyle text = header ? t.headerTextStyle : t.cellTextStyle;
           text.color = header ? t.headerTextColor : t.cellTextColor;
           return engine::DecoratedBox(
               {.decoration = decoration,
                .child = engine::Padding(
                    {.padding = header ? t.headerPadding : t.cellPadding,
                     .child = engine::Align({.alignment = engine::Alignment::centerLeft(),
                                             .child = engine::DefaultTextStyle::merge(context, text, child)})})});
         }});
    if (const CoreTableTapCallback& onTap = props.cell.onTap) {
      body = engine::GestureDetector(
          {.onTap = [onTap] { (*onTap)(); }, .behavior = engine::HitTestBehavior::opaque, .child = body});
    }
    return engine::MouseRegion(
        {.onEnter = [hovered, self](const engine::PointerEvent&) { hovered->setValue(self); },
         .onExit =
             [hovered, self](const engine::PointerEvent&) {
               // Entering the next cell may come first; then its record stays.
               if (hovered->value() == self) hovered->setValue(std::nullopt);
             },
         .cursor = props.cell.onTap ? engine::SystemMouseCursors::click : engine::SystemMouseCursors::basic,
         .opaque = true,
         .child = body});
  }
  Props props;
};

class TableState final : public engine::State<Table> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const Table::Props& p = widget().props;
    auto r = std::make_shared<const ResolvedTable>(resolveTable(context, p.style));
    std::size_t columns = 0;
    for (const Table::Row& row : p.rows) columns = std::max(columns, row.cells.size());

    engine::WidgetList cells;
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
      const Table::Row& row = p.rows[i];
      for (std::size_t j = 0; j < row.cells.size(); ++j) {
        engine::WidgetRef cell = TableCell({.row = static_cast<int>(i),
                                            .column = static_cast<int>(j),
                                            .cell = row.cells[j],
                                            .kind = row.kind,
                                            .selected = row.selected,
                                            .lastRow = i + 1 == p.rows.size(),
                                            .resolved = r,
                                            .hovered = &hovered_});
        cell = engine::Semantics(
            {.properties = {.role = row.kind == CoreTableRowKind::header ? engine::SemanticsRole::columnHeader
                                                                         : engine::SemanticsRole::cell},
             .container = true,
             .child = cell});
        cells.push_back(TableLayoutCell(
            {.column = static_cast<int>(j), .row = static_cast<int>(i), .child = std::move(cell)}));
      }
    }
    const engine::Clip clip = CoreClipModeToToolkit::toValue(p.clip);
    engine::WidgetRef grid = TableLayoutWidget(
        {.columnWidth = [widths = p.columnWidths, fallback = p.defaultColumnWidth](int c) {
           const auto it = widths.find(c);
           return it == widths.end() ? fallback : it->second;
         },
         .rowHeight = [heights = p.rowHeights, fallback = p.defaultRowHeight](int row) {
           const auto it = heights.find(row);
           return it == heights.end() ? fallback : it->second;
         },
         .clipBehavior = clip,
         .children = std::move(cells)});
    grid = engine::SizedBox({.width = columns == 0 ? std::optional(0.0) : std::nullopt,
                             .height = p.rows.empty() ? std::optional(0.0) : std::nullopt,
                             .child = grid});
    const engine::BorderRadius innerRadius = r->radius.deflate(r->borderWidth);
    if (clip != engine::Clip::none) {
      grid = engine::ClipRRect({.borderRadius = innerRadius, .clipBehavior = clip, .child = grid});
    }
    engine::BoxDecoration frame{.color = r->background, .borderRadius = r->radius};
    if (r->borderWidth > 0) frame.border = engine::Border::all(r->borderColor, r->borderWidth);
    engine::WidgetRef view = engine::DecoratedBox(
        {.decoration = frame,
         .child = engine::Padding({.padding = engine::EdgeInsets::all(r->borderWidth), .child = grid})});
    const bool blurs = r->blurRadius && (std::isnan(*r->blurRadius) || *r->blurRadius > 0);
    if (blurs || r->sheen) {
      view = SurfaceBlur({.blur = r->blurRadius,
                          .saturation = r->saturation,
                          .backdropBrightness = r->backdropBrightness,
                          .sheen = r->sheen,
                          .refraction = Theme::of(context).surfaceRefraction(),
                          .borderRadius = r->radius,
                          .child = view});
    }
    return InjectedCast({.shadows = r->shadows, .borderRadius = r->radius, .visible = true, .child = view});
  }

 private:
  HoverNotifier hovered_{std::nullopt};
};

}  // namespace table_detail

ResolvedTable resolveTable(engine::BuildContext& context, const std::optional<CoreTableStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const auto& scheme = theme.colorScheme();
  const CoreSurfaceGeometryConstraint& geometry = theme.geometry();
  const CoreTableStyle s = resolveStyleChain(CoreTableStyle{}, {style});
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto token = [](CoreColorToken t) { return CoreColor(t); };

  ResolvedTable out;
  if (s.backgroundColor) {
    const std::optional<CoreSurfaceToken> surface =
        theme.surfaceFor(CoreSurfaceRole::content, SurfaceDepth::of(context));
    engine::Color fill = color(*s.backgroundColor);
    if (surface) fill = fill.scaleAlpha(CoreSurfaceTokenOpacityIn::opacityIn(*surface, theme));
    out.background = fill;
    if (fill.alpha() > 0 && surface) {
      out.blurRadius = surface->blurRadius;
      out.saturation = surface->saturation;
      out.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*surface, theme);
      out.sheen = resolveSurfaceSheen(theme, CoreSurfaceRole::content);
    }
  }
  out.borderColor =
      resolveSurfaceStroke(theme, color(s.dividerColor.value_or(token(CoreColorToken::outlineVariant))));
  out.dividerWidth = resolveSurfaceStrokeWidth(theme, s.dividerWidth.value_or(1));
  out.borderWidth = resolveSurfaceStrokeWidth(theme, s.borderWidth.value_or(0));
  out.radius = CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(8), geometry) * k;
  const auto insets = [&](const CoreEdgeInsets& e) { return CoreEdgeInsetsToToolkit::toGeometry(e, geometry) * k; };
  out.headerPadding = insets(s.headerPadding.value_or(CoreEdgeInsets{4, 10, 4, 10}));
  out.cellPadding = insets(s.cellPadding.value_or(CoreEdgeInsets{4, 12, 4, 12}));
  out.secondKindColor = s.headerBackgroundColor ? color(*s.headerBackgroundColor) : engine::Color::transparent();
  out.laterKindColor = color(token(CoreColorToken::surfaceContainer));
  out.hoverColor = color(token(CoreColorToken::onSurface).scaleAlpha(0.03));
  out.selectedColor = color(s.selectedRowColor.value_or(token(CoreColorToken::surfaceContainerHigh)));

  const auto text = [&](CoreTextStyleToken role, CoreColorToken fallback, const std::optional<CoreTextStyle>& over,
                        engine::Color& colorOut) {
    CoreTextStyle base{.token = role, .color = token(fallback)};
    base = base.merge(over);
    colorOut = color(base.color.value_or(token(fallback)));
    return CoreTextStyleToToolkit::toValue(base, theme, colorOut);
  };
  out.headerTextStyle =
      text(CoreTextStyleToken::labelMedium, CoreColorToken::onSurfaceSubtle, s.headerTextStyle, out.headerTextColor);
  out.cellTextStyle = text(CoreTextStyleToken::labelLarge, CoreColorToken::onSurface, s.cellTextStyle, out.cellTextColor);
  out.shadows = resolveInjectedCast(theme);
  return out;
}

std::unique_ptr<engine::StateBase> Table::createState() const { return std::make_unique<table_detail::TableState>(); }

}  // namespace tarvik::kit
