#include "app/knowledge/documents/knowledge_markdown_view.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/layout/table.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/knowledge/documents/knowledge_documents_artwork.hpp"
#include "app/knowledge/knowledge_markdown_tree.hpp"
#include "app/knowledge/knowledge_text.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;
using Tree = KnowledgeMarkdownTree;

constexpr double kTableFrameMaxHeight = 480;

engine::Key viewKey(std::string name) { return engine::ValueKey(std::move(name)); }

// The renderer's own parse: the GitHub-flavoured set with strikethrough and autolinks
// beside the tables and task lists the knowledge readers use.
class RenderedMarkdown {
 public:
  explicit RenderedMarkdown(std::string_view markdown) {
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "tasklist", "strikethrough", "autolink"}) {
      if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
        cmark_parser_attach_syntax_extension(parser, extension);
      }
    }
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    root_ = cmark_parser_finish(parser);
    cmark_parser_free(parser);
  }
  ~RenderedMarkdown() {
    if (root_ != nullptr) cmark_node_free(root_);
  }
  RenderedMarkdown(const RenderedMarkdown&) = delete;
  RenderedMarkdown& operator=(const RenderedMarkdown&) = delete;
  cmark_node* root() const { return root_; }

 private:
  cmark_node* root_ = nullptr;
};

/// What one build draws with, read from the theme once.
struct Look {
  const kit::ThemeData* theme = nullptr;
  CoreTextStyle paragraph{};
  CoreTextStyle code{};
  engine::TextStyle marker{};
  engine::Color onSurface{};
  engine::Color onSurfaceVariant{};
  engine::Color line{};
  engine::Color codeFill{};
  engine::Color accent{};
  double scale = 1;

  engine::Color role(const CoreColor& color) const {
    return kit::CoreColorToToolkit::toValue(theme->colorScheme().resolve(color));
  }
};

engine::TextStyle pretendard(double size, engine::FontWeight weight, double height, double letterSpacing) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.fontSize = size;
  style.fontWeight = weight;
  style.height = height;
  style.letterSpacing = letterSpacing;
  return style;
}

std::string literalOf(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal == nullptr ? std::string() : std::string(literal);
}

std::string withoutTrailingNewlines(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// An image is never loaded: its alternative text stands in, or its address without one.
std::string imageText(cmark_node* image) {
  std::string alt = Tree::plainText(image);
  if (!alt.empty()) return alt;
  const char* url = cmark_node_get_url(image);
  return url == nullptr ? std::string() : std::string(url);
}

// The text of an inline run as the engine's selectable text takes it: one style per
// block, so emphasis, code spans and links read as their text. A single line break is a
// space; links are not followed.
void appendInline(cmark_node* node, std::string& out) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CODE:
      out += literalOf(node);
      return;
    case CMARK_NODE_SOFTBREAK:
      out.push_back(' ');
      return;
    case CMARK_NODE_LINEBREAK:
      out.push_back('\n');
      return;
    case CMARK_NODE_IMAGE:
      out += imageText(node);
      return;
    default:
      break;
  }
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr; child = cmark_node_next(child)) {
    appendInline(child, out);
  }
}

WidgetRef selectable(std::string text, CoreTextStyle style) {
  return kit::SelectableText({.text = std::move(text), .style = CoreSelectableTextStyle{.textStyle = std::move(style)}});
}

WidgetRef inlineText(cmark_node* node, CoreTextStyle style) {
  std::string text;
  for (cmark_node* child = cmark_node_first_child(node); child != nullptr; child = cmark_node_next(child)) {
    appendInline(child, text);
  }
  return selectable(std::move(text), std::move(style));
}

WidgetRef blockOf(cmark_node* node, engine::BuildContext& context, const Look& look);

WidgetRef blocks(cmark_node* parent, engine::BuildContext& context, const Look& look, double spacing) {
  WidgetList children;
  for (cmark_node* child = cmark_node_first_child(parent); child != nullptr; child = cmark_node_next(child)) {
    if (WidgetRef block = blockOf(child, context, look)) children.push_back(std::move(block));
  }
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = spacing,
                         .children = std::move(children)});
}

CoreTextStyle headingStyle(int level, const Look& look) {
  CoreTextStyle style = look.paragraph;
  style.letterSpacing = std::nullopt;
  style.lineHeight = 1.35;
  style.fontWeight = 600;
  switch (level) {
    case 1:
      style.fontSize = 28;
      style.fontWeight = 700;
      break;
    case 2:
      style.fontSize = 22;
      break;
    case 3:
      style.fontSize = 18;
      break;
    default:
      style.fontSize = level == 4 ? 16 : 14;
      break;
  }
  return style;
}

WidgetRef taskBox(bool checked, const Look& look) {
  WidgetRef mark;
  if (checked) {
    mark = kit::Icon({.name = IconName{"lucide", "check"},
                      .style = CoreIconStyle{.size = 10, .color = CoreColor(0xFFFFFFFFu)}});
  }
  return engine::Container(
      {.width = 14,
       .height = 14,
       .alignment = engine::Alignment::center(),
       .decoration = engine::BoxDecoration{.color = checked ? std::optional(look.accent) : std::nullopt,
                                           .border = checked ? std::nullopt
                                                             : std::optional(engine::Border::all(look.onSurfaceVariant, 1.5)),
                                           .borderRadius = engine::BorderRadius::circular(3)},
       .child = mark});
}

WidgetRef listOf(cmark_node* list, engine::BuildContext& context, const Look& look) {
  const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
  int number = ordered ? cmark_node_get_list_start(list) : 0;
  WidgetList rows;
  for (cmark_node* item = cmark_node_first_child(list); item != nullptr; item = cmark_node_next(item)) {
    WidgetRef marker;
    if (Tree::typeOf(item) == "tasklist") {
      // The box sits on the first line's text: the line is 14 × 1.45 high.
      marker = engine::Padding({.padding = engine::EdgeInsets::only(0, (14 * 1.45 * look.scale - 14) / 2, 0, 0),
                                .child = taskBox(Tree::isChecked(item), look)});
    } else {
      marker = engine::Text({.text = ordered ? std::to_string(number) + "." : "•", .style = look.marker});
    }
    ++number;
    rows.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .spacing = 8,
                                .children = {engine::ConstrainedBox(
                                                 {.constraints = engine::BoxConstraints{.minWidth = 14},
                                                  .child = marker}),
                                             engine::Expanded({.child = blocks(item, context, look, 8)})}}));
  }
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 4,
                         .children = std::move(rows)});
}

// --- Knowledge tables ---------------------------------------------------------------

// The kit's shrink-wrapping scroll box around the table's two scroll views: it sizes them
// to the content it finds below them.
class FrameHeight final : public engine::SingleChildRenderObjectWidget {
 public:
  FrameHeight(double maxHeight, engine::WidgetRef child) : maxHeight_(maxHeight), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<kit::RenderShrinkWrapScroll>(maxHeight_);
  }
  void updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const override {
    static_cast<kit::RenderShrinkWrapScroll&>(r).setMaxHeight(maxHeight_);
  }

 private:
  double maxHeight_;
  engine::WidgetRef child_;
};

class FrameContent final : public engine::SingleChildRenderObjectWidget {
 public:
  explicit FrameContent(engine::WidgetRef child) : child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<kit::RenderShrinkWrapContent>();
  }

 private:
  engine::WidgetRef child_;
};

struct TableRowCells {
  std::vector<cmark_node*> cells{};
};

std::vector<TableRowCells> tableRows(cmark_node* table) {
  std::vector<TableRowCells> rows;
  for (cmark_node* row : Tree::children(table)) {
    const std::string_view type = Tree::typeOf(row);
    if (type != "table_row" && type != "table_header") continue;
    TableRowCells cells;
    for (cmark_node* cell : Tree::children(row)) {
      if (Tree::typeOf(cell) == "table_cell") cells.cells.push_back(cell);
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

std::optional<std::size_t> firstIndexOf(const std::vector<std::string>& names, std::string_view name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<std::size_t>(it - names.begin());
}

CoreTextStyle cellStyle(double size, int weight, double lineHeight, double letterSpacing, CoreColorToken role,
                        std::string_view family = views::kTarvikPretendard) {
  return CoreTextStyle{.fontSize = size,
                       .lineHeight = lineHeight,
                       .fontWeight = weight,
                       .letterSpacing = letterSpacing,
                       .fontFamily = std::string(family),
                       .color = CoreColor(role)};
}

WidgetRef cellText(std::string text, CoreTextStyle style) {
  return kit::SelectableText({.text = std::move(text), .style = CoreSelectableTextStyle{.textStyle = std::move(style)}});
}

struct ConfidenceLook {
  CoreColorToken background;
  CoreColorToken foreground;
  std::string_view dot;
};

std::optional<ConfidenceLook> confidenceLook(std::string_view value) {
  if (value == "높음") return ConfidenceLook{CoreColorToken::successContainer, CoreColorToken::onSuccessContainer, "local-success-dot"};
  if (value == "확인 필요") {
    return ConfidenceLook{CoreColorToken::warningContainer, CoreColorToken::onWarningContainer, "warning-dot"};
  }
  if (value == "중간") return ConfidenceLook{CoreColorToken::surfaceContainerHigh, CoreColorToken::onSurfaceVariant, "local-neutral-dot"};
  return std::nullopt;
}

// A confidence value as a toned badge; a value without a tone stays plain text.
WidgetRef confidenceBadge(std::string value, CoreTextStyle plainStyle) {
  const auto look = confidenceLook(value);
  if (!look) return cellText(std::move(value), std::move(plainStyle));
  const std::string dot = std::string(look->dot);
  WidgetRef badge = kit::Badge(
      {.key = viewKey("knowledge.markdown.confidence." + dot),
       .tone = CoreBadgeTone::neutral,
       .form = CoreBadgeForm::label,
       .size = CoreComponentSize::md,
       .label = engine::Text(std::move(value)),
       .icon = knowledgeDocumentsPicture("assets/settings/" + dot + ".svg", 6, 6),
       .style = CoreBadgeStyle{.backgroundColor = CoreColor(look->background),
                               .foregroundColor = CoreColor(look->foreground),
                               .borderWidth = 0,
                               .borderRadius = CoreBorderRadius::circular(6),
                               .padding = CoreEdgeInsets{8, 0, 8, 0},
                               .textStyle = CoreTextStyle{.token = CoreTextStyleToken::labelSmall},
                               .iconStyle = CoreIconStyle{.size = 6}}});
  return engine::ConstrainedBox({.constraints = engine::BoxConstraints{.minHeight = 24},
                                 .child = engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                         .widthFactor = 1,
                                                         .child = std::move(badge)})});
}

/// Fixed widths for the short columns of a rule table; every other column shares the rest.
std::map<int, CoreTableSize> knowledgeTableWidths(const std::vector<std::string>& headers, double scale) {
  std::map<int, CoreTableSize> widths;
  for (std::size_t j = 0; j < headers.size(); ++j) {
    double width = 0;
    if (headers[j] == "ID") {
      width = 90;
    } else if (headers[j] == "강제") {
      width = 110;
    } else if (headers[j] == "확신도") {
      width = 100;
    } else {
      continue;
    }
    widths[static_cast<int>(j)] = CoreFixedTableSize{width * scale + (j + 1 < headers.size() ? 12 : 0)};
  }
  return widths;
}

std::vector<kit::Table::Row> knowledgeTableRows(const std::vector<TableRowCells>& rows,
                                                const std::vector<std::string>& headers, bool ruleTable) {
  const auto idColumn = firstIndexOf(headers, "ID");
  const auto ruleColumn = firstIndexOf(headers, "규칙");
  const auto enforcementColumn = firstIndexOf(headers, "강제");
  auto styleFor = [&](std::size_t j) {
    if (!ruleTable) return cellStyle(14, 500, 1.45, -0.01, CoreColorToken::onSurface);
    if (idColumn == j) return cellStyle(12, 400, 1.5, 0, CoreColorToken::onSurfaceVariant, views::kTarvikGeistMono);
    if (ruleColumn == j) return cellStyle(14, 500, 1.45, -0.01, CoreColorToken::onSurface);
    if (enforcementColumn == j) return cellStyle(13, 400, 1.45, -0.01, CoreColorToken::onSurfaceVariant);
    return cellStyle(14, 400, 1.45, -0.01, CoreColorToken::onSurfaceVariant);
  };

  std::vector<kit::Table::Row> tableRowsData;
  kit::Table::Row header{.cells = {}, .kind = CoreTableRowKind::header};
  for (const std::string& name : headers) header.cells.push_back({.child = engine::Text(name)});
  tableRowsData.push_back(std::move(header));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<cmark_node*>& cells = rows[i].cells;
    kit::Table::Row row{.cells = {}, .kind = CoreTableRowKind::body};
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const std::string text = Tree::plainText(cells[j]);
      WidgetRef child = j < headers.size() && headers[j] == "확신도" ? confidenceBadge(std::string(KnowledgeText::trim(text)), styleFor(j))
                                                                   : cellText(text, styleFor(j));
      if (j + 1 < cells.size()) child = engine::Padding({.padding = engine::EdgeInsets::only(0, 0, 12, 0), .child = child});
      row.cells.push_back({.child = std::move(child)});
    }
    tableRowsData.push_back(std::move(row));
  }
  return tableRowsData;
}

WidgetRef knowledgeTableGrid(std::vector<kit::Table::Row> rows, std::map<int, CoreTableSize> widths) {
  const CoreColor low(CoreColorToken::surfaceContainerLow);
  return kit::Table(
      {.key = viewKey("knowledge.markdown.table"),
       .rows = std::move(rows),
       .defaultColumnWidth = CoreFlexTableSize{1},
       .defaultRowHeight = CoreIntrinsicTableSize{},
       .columnWidths = std::move(widths),
       .clip = CoreClipMode::hardEdge,
       .style = CoreTableStyle{.backgroundColor = low,
                               .headerBackgroundColor = low,
                               .headerPadding = CoreEdgeInsets::symmetric(4, 10),
                               .cellPadding = CoreEdgeInsets::symmetric(0, 10),
                               .dividerColor = CoreColor(CoreColorToken::surfaceContainerHigh),
                               .dividerWidth = 1,
                               .borderWidth = 0,
                               .headerTextStyle = cellStyle(13, 500, 1.4, -0.01, CoreColorToken::onSurfaceSubtle),
                               .cellTextStyle = CoreTextStyle{.fontSize = 14,
                                                              .lineHeight = 1.45,
                                                              .fontWeight = 500,
                                                              .letterSpacing = -0.01,
                                                              .fontFamily = std::string(views::kTarvikPretendard)}}});
}

WidgetRef knowledgeTable(cmark_node* table, const Look& look) {
  const std::vector<TableRowCells> rows = tableRows(table);
  if (rows.empty()) return engine::SizedBox::shrink();

  std::vector<std::string> headers;
  for (cmark_node* cell : rows.front().cells) headers.emplace_back(KnowledgeText::trim(Tree::plainText(cell)));
  const bool ruleTable = firstIndexOf(headers, "규칙").has_value();
  const double s = look.scale;
  WidgetRef grid = knowledgeTableGrid(knowledgeTableRows(rows, headers, ruleTable),
                                      ruleTable ? knowledgeTableWidths(headers, s) : std::map<int, CoreTableSize>{});

  const double minimumWidth = (ruleTable ? 640 : 480) * s;
  const CoreColor low(CoreColorToken::surfaceContainerLow);
  // The kit table draws into layers of its own; on a boundary of its own it is composited,
  // so the clips of the scroll views and of the frame around it apply to those layers too.
  grid = engine::RepaintBoundary({.child = grid});
  WidgetRef scrolled = engine::LayoutBuilder(
      {.builder = [grid, minimumWidth](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
        const double available = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 0;
        const double width = std::max(available, minimumWidth);
        // The engine's viewports fill the height they are given, so the frame measures the
        // table inside both scroll views and gives them its height, at most 480.
        return FrameHeight(kTableFrameMaxHeight,
                           engine::SingleChildScrollView(
                               {.key = viewKey("knowledge.markdown.table.horizontal"),
                                .scrollDirection = engine::Axis::horizontal,
                                .child = engine::SizedBox(
                                    {.width = width,
                                     .child = engine::SingleChildScrollView(
                                         {.key = viewKey("knowledge.markdown.table.vertical"),
                                          .child = FrameContent(grid)})})}));
      }});
  return engine::ClipRRect(
      {.borderRadius = engine::BorderRadius::circular(16),
       .child = engine::ColoredBox(
           {.color = look.role(low),
            .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(24, 6), .child = std::move(scrolled)})})});
}

WidgetRef blockOf(cmark_node* node, engine::BuildContext& context, const Look& look) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
      return inlineText(node, look.paragraph);
    case CMARK_NODE_HEADING:
      return inlineText(node, headingStyle(cmark_node_get_heading_level(node), look));
    case CMARK_NODE_LIST:
      return listOf(node, context, look);
    case CMARK_NODE_BLOCK_QUOTE:
      return engine::Container(
          {.padding = engine::EdgeInsets::only(12, 0, 0, 0),
           .decoration = engine::BoxDecoration{.border = engine::Border{.left = engine::BorderSide{look.line, 3}}},
           .child = blocks(node, context, look, 8)});
    case CMARK_NODE_CODE_BLOCK:
      return engine::Container(
          {.padding = engine::EdgeInsets::all(12),
           .decoration = engine::BoxDecoration{.color = look.codeFill, .borderRadius = engine::BorderRadius::circular(8)},
           .child = selectable(withoutTrailingNewlines(literalOf(node)), look.code)});
    case CMARK_NODE_HTML_BLOCK: {
      std::string text = withoutTrailingNewlines(literalOf(node));
      if (text.empty()) return nullptr;
      return selectable(std::move(text), look.paragraph);
    }
    case CMARK_NODE_THEMATIC_BREAK:
      return engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = look.line})});
    default:
      break;
  }
  if (Tree::typeOf(node) == "table") return knowledgeTable(node, look);
  return blocks(node, context, look, 16);
}

}  // namespace

engine::WidgetRef KnowledgeMarkdownView::build(engine::BuildContext& context) const {
  const kit::ThemeData& theme = kit::Theme::of(context);
  Look look{.theme = &theme};
  look.onSurface = look.role(CoreColor(CoreColorToken::onSurface));
  look.onSurfaceVariant = look.role(CoreColor(CoreColorToken::onSurfaceVariant));
  look.line = look.role(CoreColor(CoreColorToken::outlineVariant));
  look.codeFill = look.role(CoreColor(CoreColorToken::surfaceContainerHigh));
  look.accent = engine::Color(0xFF3182F6);
  look.scale = engine::MediaQuery::textScaleFactorOf(context);
  look.paragraph = CoreTextStyle{.fontSize = 14,
                                 .lineHeight = 1.45,
                                 .fontWeight = 400,
                                 .letterSpacing = -0.01,
                                 .fontFamily = std::string(views::kTarvikPretendard),
                                 .color = CoreColor(CoreColorToken::onSurface)};
  look.code = CoreTextStyle{.fontSize = 12,
                            .fontFamily = std::string(views::kTarvikD2Coding),
                            .color = CoreColor(CoreColorToken::onSurface)};
  look.marker = pretendard(14, engine::FontWeight::w400, 1.45, -0.14);
  look.marker.color = look.onSurfaceVariant;

  RenderedMarkdown markdown(props.markdown);
  return blocks(markdown.root(), context, look, 16);
}

}  // namespace tarvik
