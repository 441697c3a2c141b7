#pragma once

#include "app/knowledge/knowledge_trace.hpp"
#include "app/knowledge/knowledge_trace_layout.hpp"
#include "app/knowledge/knowledge_trace_motion.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvik {

/// The replay of how a question was answered: the question bubble in the middle, dashed
/// spokes to the seeds, lines growing along the walked hops with a travelling light,
/// nodes fading in as their lines arrive, cross links, then the evidence rank badges, all
/// timed by `motion`. Hovering a node lights its chain back to its seed and dims the
/// rest; pressing one opens it. The picture sits in a pan-and-zoom viewer (0.2 to 3)
/// that fits it, centred and never enlarged, whenever the layout or the room changes.
class KnowledgeTraceView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Both held by the page for as long as the view shows them.
    const KnowledgeTrace* trace = nullptr;
    const KnowledgeTraceLayout* layout = nullptr;
    KnowledgeTraceMotion* motion = nullptr;
    double scale = 1;
    std::optional<std::string> focus{};
    std::function<void(std::optional<std::string>)> onFocus{};
    std::function<void(const KnowledgeTraceNode&)> onOpen{};
  };
  explicit KnowledgeTraceView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The evidence rank badge: the number in white on an accent pill.
  static engine::WidgetRef badge(int rank);
  /// "문서", "제목", "코드", "근거 메모" or "개념".
  static std::string_view kindCaption(KnowledgeNodeKind kind);
  /// The ids from `id` back to its seed through the nodes' parents.
  static std::set<std::string> chainOf(const KnowledgeTrace& trace, const std::optional<std::string>& id);

  Props props;
};

}  // namespace tarvik
