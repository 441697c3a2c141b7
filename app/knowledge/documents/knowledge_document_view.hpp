#pragma once

#include "app/knowledge/knowledge_repository.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// A cited range of a document's lines, 1-based; `end` may lie before `start`.
struct KnowledgeLineRange {
  int start = 1;
  int end = 1;
  bool operator==(const KnowledgeLineRange&) const = default;
};

/// One knowledge document: its title, a meta line (rule summary and age of the last
/// organisation, the path, or the cited lines) and its body. Without a cited range the
/// body is the rendered markdown; with one it is the plain text with the cited lines
/// highlighted and scrolled into sight. The reading layout (the documents tab) also warns
/// when project code changed since the document was organised; the compact layout (the
/// side panel) has a close button instead.
class KnowledgeDocumentView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    KnowledgeDocument document{};
    std::function<void()> onClose{};
    bool reading = false;
    /// Sources changed since the document was organised.
    std::vector<std::string> changedSources{};
    std::optional<platform::WallTime> organizedAt{};
    /// The time the age is measured to; none takes the system time at build.
    std::optional<platform::WallTime> now{};
    std::function<void()> onReorganize{};
    std::optional<KnowledgeLineRange> highlight{};
  };
  explicit KnowledgeDocumentView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The content around a cited range: the lines before it, the cited lines (the end
  /// clamped to between the start and the last line) and the lines after it, each joined
  /// with "\n". None without a range or when its start names no line.
  struct Split {
    std::string before{};
    std::string cited{};
    std::string after{};
    bool operator==(const Split&) const = default;
  };
  static std::optional<Split> split(std::string_view content, const std::optional<KnowledgeLineRange>& range);

  /// The content without its leading level-1 title line (only at the very start).
  static std::string bodyOf(std::string_view content);

  Props props;
};

}  // namespace tarvik
