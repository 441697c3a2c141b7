#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class UnconfiguredCustomerService;
struct CoreTreeNode;

/// Lines chosen in the source view, both counted from 1 and both included.
struct CustomerSourceLines {
  int first = 0;
  int last = 0;
  bool operator==(const CustomerSourceLines&) const = default;
};

/// The source of one revision of an app, to look at and never to change: a file tree
/// beside a coloured code viewer with line numbers. Chosen lines go to the owner through
/// "이 부분 고쳐 줘" (the header's button or the chip beside the selection), which the
/// owner turns into a request in the composer. Typing, Backspace, Delete and the editing
/// shortcuts change nothing; moving, selecting and copying work.
class CustomerSourceView final : public engine::StatefulWidget {
 public:
  /// Every code line is this high: 13-unit monospace at a 1.6153846 line height.
  static constexpr double kLineHeight = 21;

  using Ask = std::function<void(const std::string& path, int firstLine, int lastLine)>;

  struct Props {
    engine::Key key{};
    /// None: the view shows its load failure.
    UnconfiguredCustomerService* client = nullptr;
    std::string projectId{};
    std::string revisionId{};
    Ask onAsk{};
  };
  explicit CustomerSourceView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The tree of `paths` below `prefix`: folders before files, each kind in UTF-16 order,
  /// every node expanded; a node's id is its path (a folder's without the trailing "/").
  static std::vector<CoreTreeNode> nodes(const std::vector<std::string>& paths, const std::string& prefix = "");
  /// The first path in UTF-16 code-unit order, none without files.
  static std::optional<std::string> firstPath(const std::map<std::string, std::string>& files);
  /// The lines a selection from (startLine, startColumn) to (endLine, endColumn), counted
  /// from 0, covers: an end at the start of a later line leaves that line out.
  static std::optional<CustomerSourceLines> linesOf(int startLine, int startColumn, int endLine, int endColumn);

  Props props;
};

}  // namespace tarvik
