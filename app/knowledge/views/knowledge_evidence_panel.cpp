#include "app/knowledge/views/knowledge_evidence_panel.hpp"

#include "app/knowledge/views/knowledge_palette.hpp"
#include "app/knowledge/views/knowledge_trace_view.hpp"
#include "app/knowledge/views/knowledge_view_key.hpp"
#include "app/main_window/renewal_look.hpp"
#include "engine/scrolling/scroll_physics.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <utility>

namespace tarvik {

namespace {

using engine::WidgetRef;

WidgetRef gap(double height) { return engine::SizedBox({.height = height}); }

WidgetRef smallGrey(std::string text, engine::Key key = {}) {
  return renewalText(std::move(text), {.color = KnowledgePalette::mutedText, .key = key, .maxLines = std::nullopt, .size = 12});
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string KnowledgeEvidencePanel::countLine(const KnowledgeTrace& trace, int drawnNodes) {
  std::string visited = "방문 " + std::to_string(trace.visited);
  if (drawnNodes < trace.visited) visited += " · 그림 " + std::to_string(drawnNodes);
  return joined({"시작 " + std::to_string(trace.seeds.size()), visited, "그래프 " + std::to_string(trace.graphSize)}, " · ");
}

std::string KnowledgeEvidencePanel::graphifyLine(GraphifyStatus status, const std::optional<std::string>& version) {
  switch (status) {
    case GraphifyStatus::absent:
      return "문서만 찾았어요. 프로젝트에 graphify-out/graph.json 이 있으면 코드도 함께 찾습니다.";
    case GraphifyStatus::merged:
      return trimmed("코드 · Graphify " + version.value_or("")) + " 그래프 포함. 실선은 원문에서 읽은 연결, 점선은 추론한 연결.";
    case GraphifyStatus::tooLarge:
      return "graphify-out/graph.json 이 너무 커서 읽지 않았어요.";
    case GraphifyStatus::unreadable:
      return "graphify-out/graph.json 을 읽지 못했어요.";
    case GraphifyStatus::unsupported:
      return "graphify-out/graph.json 형식이 이 앱보다 새로워 읽지 않았어요.";
  }
  return {};
}

std::string KnowledgeEvidencePanel::pathLine(const KnowledgeTrace& trace, const KnowledgeEvidence& evidence) {
  if (evidence.via.size() < 2) return {};
  std::vector<std::string> labels;
  for (const std::string& id : evidence.via) {
    const auto node = std::find_if(trace.nodes.begin(), trace.nodes.end(), [&](const auto& n) { return n.id == id; });
    labels.push_back(node == trace.nodes.end() ? id : node->label);
  }
  return "경로 · " + joined(labels, " → ");
}

WidgetRef KnowledgeEvidencePanel::build(engine::BuildContext&) const {
  const KnowledgeTrace& trace = *props.trace;
  engine::WidgetList column;

  column.push_back(engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .children = {engine::Expanded({.child = renewalText("근거 " + std::to_string(trace.evidence.size()),
                                                           {.maxLines = 1, .size = 20, .weight = engine::FontWeight::w700})}),
                    renewalButton("다시 재생", props.onReplay,
                                  {.height = 32, .key = knowledgeKey("knowledge.trace.replay"), .quiet = true})}}));
  column.push_back(gap(6));
  column.push_back(renewalText(trace.question, {.color = KnowledgePalette::secondaryText, .maxLines = 3}));
  column.push_back(gap(12));

  static constexpr std::array<std::pair<KnowledgeTraversal, const char*>, 2> kTraversals{
      std::pair{KnowledgeTraversal::bfs, "넓게"}, std::pair{KnowledgeTraversal::dfs, "깊게"}};
  engine::WidgetList controls;
  for (const auto& [traversal, caption] : kTraversals) {
    controls.push_back(renewalButton(caption, [onTraversal = props.onTraversal, traversal] { if (onTraversal) onTraversal(traversal); },
                                     {.height = 32,
                                      .key = knowledgeKey("knowledge.trace." + std::string(platform::enumValueName(traversal))),
                                      .quiet = traversal != trace.traversal}));
  }
  controls.push_back(engine::SizedBox({.width = 4}));
  for (const int depth : {1, 2, 3}) {
    controls.push_back(renewalButton(std::to_string(depth) + "홉", [onDepth = props.onDepth, depth] { if (onDepth) onDepth(depth); },
                                     {.height = 32,
                                      .key = knowledgeKey("knowledge.trace.depth." + std::to_string(depth)),
                                      .quiet = depth != trace.depth}));
  }
  column.push_back(engine::Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(controls)}));
  column.push_back(gap(12));
  column.push_back(smallGrey(countLine(trace, props.drawnNodes)));
  if (!trace.missing.empty()) {
    column.push_back(gap(6));
    column.push_back(renewalText("찾지 못한 낱말 · " + joined(trace.missing, ", "),
                                 {.color = KnowledgePalette::warning,
                                  .key = knowledgeKey("knowledge.trace.missing"),
                                  .maxLines = std::nullopt,
                                  .size = 12}));
  }
  column.push_back(gap(6));
  column.push_back(smallGrey(graphifyLine(props.graphify, props.graphifyVersion)));
  column.push_back(gap(16));

  if (trace.evidence.empty()) {
    column.push_back(renewalText(trace.found() ? "질문의 낱말이 든 문단을 찾지 못했어요. 시작 노드 둘레만 보여 줍니다."
                                               : "그래프에서 질문의 낱말을 찾지 못했어요. 문서에 쓰인 낱말로 다시 물어 보세요.",
                                 {.color = KnowledgePalette::secondaryText, .maxLines = std::nullopt}));
  } else {
    for (std::size_t i = 0; i < trace.evidence.size(); ++i) {
      if (i > 0) column.push_back(gap(10));
      column.push_back(card(trace.evidence[i]));
    }
  }

  return engine::SingleChildScrollView(
      {.physics = std::make_shared<engine::AlwaysScrollableScrollPhysics>(),
       .child = engine::Padding({.padding = engine::EdgeInsets::all(20),
                                 .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                          .children = std::move(column)})})});
}

WidgetRef KnowledgeEvidencePanel::card(const KnowledgeEvidence& evidence) const {
  const KnowledgeTrace& trace = *props.trace;
  const bool highlighted = props.highlightedNode && *props.highlightedNode == evidence.nodeId;
  const std::string rank = std::to_string(evidence.rank);
  engine::WidgetList rows;
  rows.push_back(engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .children = {KnowledgeTraceView::badge(evidence.rank), engine::SizedBox({.width = 8}),
                    engine::Expanded({.child = renewalText(evidence.label, {.maxLines = 2, .weight = engine::FontWeight::w600})}),
                    engine::SizedBox({.width = 8}), renewalTag(std::string(KnowledgeTraceView::kindCaption(evidence.kind)))}}));
  rows.push_back(gap(6));
  rows.push_back(smallGrey(evidence.location()));
  if (!evidence.excerpt.empty()) {
    rows.push_back(gap(8));
    rows.push_back(renewalText(evidence.excerpt + (evidence.truncated ? " …" : ""),
                               {.color = KnowledgePalette::secondaryText, .maxLines = std::nullopt, .size = 13,
                                .weight = engine::FontWeight::w400}));
  }
  if (const std::string path = pathLine(trace, evidence); !path.empty()) {
    rows.push_back(gap(8));
    rows.push_back(smallGrey(path));
  }
  if (props.canOpen && props.canOpen(evidence)) {
    rows.push_back(gap(8));
    rows.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = renewalButton("문서 열기", [onOpen = props.onOpen, evidence] { if (onOpen) onOpen(evidence); },
                                {.height = 32, .key = knowledgeKey("knowledge.evidence.open." + rank), .quiet = true})}));
  }
  return engine::MouseRegion(
      {.key = knowledgeKey("knowledge.evidence." + rank),
       .onEnter = [onHighlight = props.onHighlight, id = evidence.nodeId](const engine::PointerEvent&) {
         if (onHighlight) onHighlight(id);
       },
       .onExit = [onHighlight = props.onHighlight](const engine::PointerEvent&) {
         if (onHighlight) onHighlight(std::nullopt);
       },
       .child = engine::Container(
           {.padding = engine::EdgeInsets::all(14),
            .decoration = engine::BoxDecoration{.color = highlighted ? KnowledgePalette::panelRaised : KnowledgePalette::panel,
                                                .border = engine::Border::all(highlighted ? KnowledgePalette::accent
                                                                                          : KnowledgePalette::line),
                                                .borderRadius = engine::BorderRadius::circular(12)},
            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .children = std::move(rows)})})});
}

}  // namespace tarvik
