#pragma once

#include "app/knowledge/knowledge_graph.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// The side panel beside a played trace: a summary with controls to ask again
/// breadth-first or depth-first and one to three hops deep, a count line, the words that
/// were not found, whether the code graph was included, and one card per evidence item.
/// Pointing at a card highlights its node; a card can open its document. Stateless: the
/// page rebuilds it and every action goes back through a callback.
class KnowledgeEvidencePanel final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    const KnowledgeTrace* trace = nullptr;
    GraphifyStatus graphify = GraphifyStatus::absent;
    std::optional<std::string> graphifyVersion{};
    /// How many trace nodes the trace view has laid out.
    int drawnNodes = 0;
    std::optional<std::string> highlightedNode{};
    std::function<void(std::optional<std::string>)> onHighlight{};
    std::function<void(const KnowledgeEvidence&)> onOpen{};
    std::function<bool(const KnowledgeEvidence&)> canOpen{};
    std::function<void(KnowledgeTraversal)> onTraversal{};
    std::function<void(int)> onDepth{};
    std::function<void()> onReplay{};
  };
  explicit KnowledgeEvidencePanel(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// "시작 2 · 방문 12 · 그림 10 · 그래프 340"; the drawn part only when fewer were drawn
  /// than visited.
  static std::string countLine(const KnowledgeTrace& trace, int drawnNodes);
  static std::string graphifyLine(GraphifyStatus status, const std::optional<std::string>& version);
  /// "경로 · " and the labels along `via`; empty for fewer than two entries.
  static std::string pathLine(const KnowledgeTrace& trace, const KnowledgeEvidence& evidence);

  Props props;

 private:
  engine::WidgetRef card(const KnowledgeEvidence& evidence) const;
};

}  // namespace tarvik
