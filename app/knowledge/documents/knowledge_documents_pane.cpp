#include "app/knowledge/documents/knowledge_documents_pane.hpp"

#include "app/design/components/form/select.hpp"
#include "app/design/components/menu/menu_item.hpp"
#include "app/knowledge/documents/knowledge_document_view.hpp"
#include "app/knowledge/knowledge_document_changes.hpp"
#include "app/knowledge/knowledge_text.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/views/tarvik_fonts.hpp"
// The tracker's header names its watcher only by declaration.
#include "app/workspace/directory_watcher.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr double kNavigationWidth = 240;
constexpr double kWideFrom = 720;

int outlineRank(const KnowledgeDocument& document) {
  const std::string text = KnowledgeText::toLower(document.path + " " + document.title);
  if (text.find("용어집") != std::string::npos || text.find("glossary") != std::string::npos) return 8;
  return document.section();
}

engine::TextStyle labelStyle() {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.fontSize = 14;
  style.fontWeight = engine::FontWeight::w500;
  style.letterSpacing = -0.14;
  style.height = 1.4;
  return style;
}

WidgetRef navigation(const KnowledgeDocumentsPane::Props& p, const std::vector<KnowledgeDocument>& ordered,
                     const std::string& currentPath) {
  const CoreMenuItemStyle itemStyle{.height = 36,
                                    .padding = CoreEdgeInsets::symmetric(10, 8),
                                    .labelTextStyle = CoreTextStyle{.fontSize = 14,
                                                                    .lineHeight = 1.4,
                                                                    .fontWeight = 500,
                                                                    .letterSpacing = -0.01,
                                                                    .fontFamily = std::string(views::kTarvikPretendard)},
                                    .foregroundColor = CoreColor(CoreColorToken::onSurface),
                                    .selectedBackgroundColor = CoreColor(CoreColorToken::onSurface, 0.08),
                                    .selectedForegroundColor = CoreColor(CoreColorToken::onSurface)};
  WidgetList items;
  for (const KnowledgeDocument& document : ordered) {
    items.push_back(kit::MenuItem({.key = engine::ValueKey("knowledge.document.open." + document.path),
                                   .label = engine::Text({.text = document.title,
                                                          .style = labelStyle(),
                                                          .overflow = engine::TextOverflow::ellipsis,
                                                          .maxLines = 1}),
                                   .size = CoreMenuItemSize::sm,
                                   .tone = CoreMenuItemTone::neutral,
                                   .selected = document.path == currentPath,
                                   .onPressed = [onSelect = p.onSelect, document] {
                                     if (onSelect) onSelect(document);
                                   },
                                   .style = itemStyle}));
  }
  return engine::Container(
      {.key = engine::ValueKey(std::string("knowledge.document.navigation")),
       .width = kNavigationWidth,
       .decoration = engine::BoxDecoration{.color = RenewalTokens::barSurface,
                                           .border = engine::Border{.right = engine::BorderSide{RenewalTokens::separator, 1}}},
       .child = engine::SingleChildScrollView(
           {.child = engine::Padding({.padding = engine::EdgeInsets::symmetric(12, 16),
                                      .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                               .spacing = 2,
                                                               .children = std::move(items)})})})});
}

WidgetRef selectBox(const KnowledgeDocumentsPane::Props& p, const std::vector<KnowledgeDocument>& ordered,
                    const std::string& currentPath) {
  std::vector<CoreSelectItem<std::string>> items;
  for (const KnowledgeDocument& document : ordered) {
    items.push_back({.value = document.path, .label = document.title, .enabled = true});
  }
  return kit::Select<std::string>(
      {.key = engine::ValueKey(std::string("knowledge.document.select")),
       .items = std::move(items),
       .value = currentPath,
       .variant = CoreSelectVariant::defaultVariant,
       .size = CoreSelectSize::md,
       .onChanged =
           [documents = p.documents, onSelect = p.onSelect](const std::string& path) {
             const auto it = std::find_if(documents.begin(), documents.end(),
                                          [&](const KnowledgeDocument& d) { return d.path == path; });
             if (it != documents.end() && onSelect) onSelect(*it);
           },
       .popoverPlacement = CorePopoverPlacement::bottomStart,
       .popoverCollisions = {CorePopoverCollision::flip, CorePopoverCollision::shift},
       .popoverConstraint = CorePopoverConstraint::anchorFixedSize});
}

}  // namespace

std::vector<KnowledgeDocument> KnowledgeDocumentsPane::outlineOrder(const std::vector<KnowledgeDocument>& documents) {
  std::vector<std::pair<int, const KnowledgeDocument*>> ranked;
  ranked.reserve(documents.size());
  for (const KnowledgeDocument& document : documents) ranked.emplace_back(outlineRank(document), &document);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return KnowledgeText::less(a.second->path, b.second->path);
  });
  std::vector<KnowledgeDocument> out;
  out.reserve(ranked.size());
  for (const auto& entry : ranked) out.push_back(*entry.second);
  return out;
}

std::optional<KnowledgeDocument> KnowledgeDocumentsPane::currentOf(const std::vector<KnowledgeDocument>& documents,
                                                                   const std::optional<KnowledgeDocument>& selected) {
  if (documents.empty()) return std::nullopt;
  if (selected) {
    for (const KnowledgeDocument& document : documents) {
      if (document.path == selected->path) return document;
    }
  }
  return documents.front();
}

engine::WidgetRef KnowledgeDocumentsPane::build(engine::BuildContext&) const {
  const std::optional<KnowledgeDocument> current = currentOf(props.documents, props.selected);
  if (!current) return engine::Center({.child = renewalText("아직 문서가 없습니다")});

  const std::vector<KnowledgeDocument> ordered = outlineOrder(props.documents);
  const KnowledgeDocumentChanges* changes = props.changes;
  WidgetRef document = KnowledgeDocumentView(
      {.key = engine::ValueKey("knowledge.document." + current->path),
       .document = *current,
       .onClose = props.onClose,
       .reading = true,
       .changedSources = changes ? changes->sourcesFor(current->path) : std::vector<std::string>{},
       .organizedAt = changes ? changes->organizedAt() : std::nullopt,
       .now = changes ? std::optional(changes->now()) : std::nullopt,
       .onReorganize = props.onReorganize});

  const Props& p = props;
  return engine::LayoutBuilder(
      {.builder = [p, ordered, document, path = current->path](engine::BuildContext& context,
                                                              const engine::BoxConstraints& constraints) -> WidgetRef {
        const double s = engine::MediaQuery::textScaleFactorOf(context);
        if (constraints.maxWidth >= kWideFrom && 14 * s <= 21) {
          return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                              .children = {navigation(p, ordered, path), engine::Expanded({.child = document})}});
        }
        return engine::Column(
            {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
             .children = {engine::Padding({.padding = engine::EdgeInsets::all(12), .child = selectBox(p, ordered, path)}),
                          engine::Expanded({.child = document})}});
      }});
}

}  // namespace tarvik
