#pragma once

#include "app/builder/workspace_chat.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>

namespace tarvik {

/// Registers the line icons the builder views draw beyond the shared set (undo and redo),
/// taken from the same pinned icon set.
void registerBuilderIcons();

/// The card under a builder turn that changed files: applied or undone, the files it
/// touched ("M" or "A", two spaces, the path) and, on the one turn that can toggle now,
/// the undo or re-apply button (disabled without an action).
class WorkspaceChatChangeCard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    WorkspaceEdit edit{};
    bool undone = false;
    bool canToggle = false;
    std::function<void()> onToggle{};
  };
  explicit WorkspaceChatChangeCard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The file list as one text.
  static std::string fileLines(const WorkspaceEdit& edit);

  Props props;
};

}  // namespace tarvik
