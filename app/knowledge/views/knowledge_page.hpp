#pragma once

#include "app/knowledge/knowledge_corpus_reader.hpp"
#include "app/knowledge/knowledge_evidence_request.hpp"
#include "app/knowledge/knowledge_repository.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class KnowledgePublicationPort;

/// The main window's knowledge destination for one project folder: the folder's
/// documents as a map of eight sections, a document list and the open questions found in
/// them; questions asked of the knowledge graph, answered as a trace played beside its
/// ranked evidence; traces sent from the agent team shown the same way; and the
/// publication tools of the documents.
///
/// All state lives as long as the page stays mounted; new props rebuild it without losing
/// that state. Whether the page is shown is read from the `engine::TickerMode` above it:
/// hidden, it stops polling sources and lets its animations rest. Reading runs off the
/// loop; a read that a newer one, a stop, a folder change or unmounting overtakes changes
/// nothing. Any other failure of the current read ends it and offers to try again.
///
/// Questions are answered on the shared pool, one at a time: a question asked while one
/// runs replaces any that still waits, and only the newest one's trace is shown. A trace
/// for a graph the page no longer shows (another folder, a finished reload), or one that
/// an agent team's trace has overtaken, is dropped.
class KnowledgePage final : public engine::StatefulWidget {
 public:
  /// Reads a folder's documents and graph.
  using Open = std::function<awaitable<KnowledgeRepositoryLoad>(std::string directory, KnowledgeReadOptions options)>;
  /// Answers a question on a graph with a trace (never null). Runs on the shared pool: it
  /// must touch nothing but its arguments.
  using Search = std::function<std::shared_ptr<const KnowledgeTrace>(
      const KnowledgeGraph& graph, std::string_view question, int depth, KnowledgeTraversal traversal)>;

  struct Props {
    engine::Key key{};
    /// None when no project is chosen.
    std::optional<std::string> directory{};
    /// Run by "앱을 선택해 지식 보기" while there is no folder.
    std::function<void()> onChooseApp{};
    /// None when the project cannot be published.
    std::shared_ptr<KnowledgePublicationPort> port{};
    /// The name the folder is registered under, when it is.
    std::optional<std::string> projectName{};
    /// Opens a project-relative path at a 1-based line in the editor; none without a folder.
    std::function<void(std::string relativePath, int line)> onOpenSource{};
    /// The main window's latest evidence request; each new serial is shown once.
    std::optional<KnowledgeEvidenceRequest> request{};
    /// `KnowledgeRepository::open` when empty.
    Open open{};
    /// The retriever with the page's settings when empty.
    Search search{};
  };
  explicit KnowledgePage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The last non-empty segment of the folder path; empty without one.
  static std::string folderLabel(const std::optional<std::string>& directory);
  /// The project name, else the folder's label, else "프로젝트".
  static std::string titleOf(const std::optional<std::string>& projectName, const std::optional<std::string>& directory);

  Props props;
};

}  // namespace tarvik
