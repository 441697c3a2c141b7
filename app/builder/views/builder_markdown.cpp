#include "app/builder/views/builder_markdown.hpp"

#include "app/builder/views/builder_markdown_document.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/selection.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;
using Node = BuilderMarkdownNode;

/// What one build needs of the theme.
struct MarkdownLook {
  engine::TextStyle base;
  engine::TextStyle bodyMedium;
  engine::TextStyle titleMedium;
  engine::TextStyle titleSmall;
  engine::TextStyle bodySmall;
  engine::TextStyle labelMedium;
  engine::Color codeFill;
  engine::Color marker;
  engine::Color quoteLine;
};

engine::TextStyle markdownRole(const engine::TextStyle& base, const CoreTextStyle& role, const kit::ThemeData& theme) {
  auto resolved = kit::CoreTextStyleToToolkit::toValue(role, theme, base.color.value_or(engine::Color(0xFFB1B5BA)));
  auto style = base;
  style.fontSize = resolved.fontSize;
  style.fontWeight = resolved.fontWeight;
  return style;
}

engine::TextStyle markdownMono(engine::TextStyle style) {
  style.fontFamily = "Geist Mono";
  style.fontFamilyFallback = std::vector<std::string>{std::string(views::kTarvikGeistMono), "packages/kuvo_widgets/GeistMono",
                                                      "Pretendard"};
  style.letterSpacing = 0;
  return style;
}

bool isBlockTag(const std::string& tag) {
  static const std::vector<std::string> blocks{"p", "ul", "ol", "pre", "blockquote", "h1", "h2", "h3",
                                               "h4", "h5", "h6", "hr", "table"};
  return std::find(blocks.begin(), blocks.end(), tag) != blocks.end();
}

std::vector<engine::TextSpan> inlineSpans(const Node& node, const MarkdownLook& look) {
  if (node.isText()) return {engine::TextSpan{.text = node.text}};
  if (node.tag == "code") {
    auto style = markdownMono({});
    style.backgroundColor = look.codeFill;
    return {engine::TextSpan{.text = node.textContent(), .style = style}};
  }
  if (node.tag == "br") return {engine::TextSpan{.text = "\n"}};
  std::vector<engine::TextSpan> children;
  for (const auto& child : node.children) {
    for (auto& span : inlineSpans(child, look)) children.push_back(std::move(span));
  }
  engine::TextStyle style;
  if (node.tag == "strong") {
    style.fontWeight = engine::FontWeight::w600;
  } else if (node.tag == "em") {
    style.fontStyle = engine::FontStyle::italic;
  } else if (node.tag == "del") {
    style.decoration = engine::TextDecoration::lineThrough();
  } else {
    return children;
  }
  return {engine::TextSpan{.style = style, .children = std::move(children)}};
}

WidgetRef paragraph(const std::vector<Node>& nodes, const engine::TextStyle& role, const MarkdownLook& look) {
  engine::TextSpan root{.style = role};
  for (const auto& node : nodes) {
    for (auto& span : inlineSpans(node, look)) root.children.push_back(std::move(span));
  }
  return engine::Text({.span = std::move(root), .style = role});
}

WidgetRef column(WidgetList children, double spacing) {
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = spacing,
                         .children = std::move(children)});
}

WidgetRef block(const Node& node, const MarkdownLook& look);

WidgetRef codeBlock(std::string text, const MarkdownLook& look) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return engine::Container({.padding = engine::EdgeInsets::all(12),
                            .decoration = engine::BoxDecoration{.color = look.codeFill,
                                                                .borderRadius = engine::BorderRadius::circular(8)},
                            .child = engine::Text({.text = std::move(text), .style = markdownMono(look.labelMedium)})});
}

WidgetRef item(const Node& li, const MarkdownLook& look) {
  WidgetList parts;
  std::vector<Node> gathered;
  auto flush = [&] {
    if (gathered.empty()) return;
    parts.push_back(paragraph(gathered, look.bodyMedium, look));
    gathered.clear();
  };
  for (const auto& child : li.children) {
    if (!child.isText() && isBlockTag(child.tag)) {
      flush();
      parts.push_back(block(child, look));
    } else {
      gathered.push_back(child);
    }
  }
  flush();
  return column(std::move(parts), 4);
}

WidgetRef list(const Node& node, const MarkdownLook& look) {
  const bool ordered = node.tag == "ol";
  const int first = builderMarkdownListStart(node);
  WidgetList rows;
  int index = 0;
  for (const auto& child : node.children) {
    if (child.tag != "li") continue;
    auto markerStyle = look.bodyMedium;
    markerStyle.color = look.marker;
    const std::string marker = ordered ? std::to_string(first + index) + "." : "•";
    rows.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::start,
         .spacing = 8,
         .children = {engine::SizedBox({.width = 22,
                                        .child = engine::Text({.text = marker, .style = markerStyle, .textAlign = engine::TextAlign::right})}),
                      engine::Expanded({.child = item(child, look)})}}));
    ++index;
  }
  return column(std::move(rows), 6);
}

WidgetRef quote(const Node& node, const MarkdownLook& look) {
  WidgetList parts;
  for (const auto& child : node.children) parts.push_back(block(child, look));
  return engine::Container(
      {.padding = engine::EdgeInsets::only(15, 0, 0, 0),
       .decoration = engine::BoxDecoration{.border = engine::Border{.left = engine::BorderSide{look.quoteLine, 3}}},
       .child = column(std::move(parts), 6)});
}

WidgetRef block(const Node& node, const MarkdownLook& look) {
  if (node.isText()) return paragraph({node}, look.bodyMedium, look);
  const auto& tag = node.tag;
  if (tag == "h1" || tag == "h2") return paragraph(node.children, look.titleMedium, look);
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '3' && tag[1] <= '6') return paragraph(node.children, look.titleSmall, look);
  if (tag == "ul" || tag == "ol") return list(node, look);
  if (tag == "pre") return codeBlock(node.textContent(), look);
  if (tag == "blockquote") return quote(node, look);
  if (tag == "hr") return engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = look.quoteLine})});
  if (tag == "table") return engine::Text({.text = builderMarkdownTableText(node), .style = markdownMono(look.bodySmall)});
  return paragraph(node.children, look.bodyMedium, look);
}

}  // namespace

engine::TextStyle builderReplyStyle() {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.color = engine::Color(0xFFB1B5BA);
  style.fontSize = 15;
  style.fontWeight = engine::FontWeight::w400;
  style.letterSpacing = -0.15;
  style.height = 1.5;
  return style;
}

WidgetRef BuilderMarkdown::build(engine::BuildContext& context) const {
  const auto& theme = kit::Theme::of(context);
  const auto& type = theme.typography();
  const auto& scheme = theme.colorScheme();
  auto color = [&](const CoreColor& c) { return kit::CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto& base = props.baseStyle;
  MarkdownLook look{base,
                    markdownRole(base, type.bodyMedium, theme),
                    markdownRole(base, type.titleMedium, theme),
                    markdownRole(base, type.titleSmall, theme),
                    markdownRole(base, type.bodySmall, theme),
                    markdownRole(base, type.labelMedium, theme),
                    color(scheme.surfaceContainerHigh()),
                    color(scheme.onSurfaceVariant()),
                    color(scheme.outlineVariant())};
  WidgetList blocks;
  for (const auto& node : parseBuilderMarkdown(props.markdown)) blocks.push_back(block(node, look));
  return engine::SelectionArea({.child = column(std::move(blocks), 10)});
}

}  // namespace tarvik
