#pragma once

#include "app/editor/editor_layout.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

/// The editor area: one page per group, laid out as the layout's split tree with dividers
/// the user drags. A group's page keeps its state (editor, image preview, drag targets)
/// while the tree around it changes shape; the fractions of each split are remembered by
/// the split's axis and the first group of each child. Tab drags show their feedback in a
/// layer of this view.
class TarvikEditorGroupsView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    EditorLayout layout = EditorLayout::single();
    std::function<engine::WidgetRef(engine::BuildContext&, const EditorGroup&)> pageBuilder{};
  };
  explicit TarvikEditorGroupsView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
