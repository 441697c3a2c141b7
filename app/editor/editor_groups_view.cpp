#include "app/editor/editor_groups_view.hpp"

#include "app/design/components/layout/resizable.hpp"
#include "engine/dnd/draggable.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/base/enum_names.hpp"

#include <map>
#include <string>
#include <vector>

namespace tarvik {

namespace editor_groups_view_detail {

int firstLeafOf(const EditorLayoutNode& node) {
  if (const auto* leaf = std::get_if<EditorGroupLeaf>(&node.node)) return leaf->groupId;
  const auto& split = std::get<EditorSplit>(node.node);
  return split.children.empty() ? 0 : firstLeafOf(split.children.front());
}

class GroupsViewState final : public engine::State<TarvikEditorGroupsView> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const EditorLayout& layout = widget().props.layout;
    std::erase_if(groupKeys_, [&](const auto& entry) { return !layout.groups().contains(entry.first); });
    return engine::DragFeedbackLayer({.child = render(context, layout.root())});
  }

 private:
  engine::WidgetRef render(engine::BuildContext& context, const EditorLayoutNode& node) {
    const EditorLayout& layout = widget().props.layout;
    if (const auto* leaf = std::get_if<EditorGroupLeaf>(&node.node)) {
      auto it = groupKeys_.find(leaf->groupId);
      if (it == groupKeys_.end()) {
        it = groupKeys_.emplace(leaf->groupId, engine::GlobalKey("tarvik.editor.group." + std::to_string(leaf->groupId))).first;
      }
      const auto group = layout.groups().find(leaf->groupId);
      engine::WidgetRef page = group == layout.groups().end() || !widget().props.pageBuilder
                                   ? engine::SizedBox::expand()
                                   : widget().props.pageBuilder(context, group->second);
      return engine::KeyedSubtree({.key = it->second, .child = page});
    }
    const auto& split = std::get<EditorSplit>(node.node);
    std::vector<int> ids;
    for (const EditorLayoutNode& child : split.children) ids.push_back(firstLeafOf(child));
    const std::vector<double> fractions = ratios_.of(split.axis, ids);
    std::vector<kit::Resizable::Pane> panes;
    for (std::size_t i = 0; i < split.children.size(); ++i) {
      panes.push_back({.child = render(context, split.children[i]),
                       .initialSize = i < fractions.size() ? fractions[i] : 0,
                       .minSize = 0.1});
    }
    const EditorSplitAxis axis = split.axis;
    return kit::Resizable({.key = engine::ValueKey("tarvik.editor.split." + std::string(platform::enumValueName(axis)) + "." +
                                                   std::to_string(ids.empty() ? 0 : ids.front())),
                           .panes = std::move(panes),
                           .direction = axis == EditorSplitAxis::horizontal ? CoreResizableDirection::horizontal
                                                                            : CoreResizableDirection::vertical,
                           .onChanged = [this, axis, ids](std::vector<double> next) {
                             ratios_.record(axis, ids, std::move(next));
                           }});
  }

  std::map<int, engine::GlobalKey> groupKeys_;
  EditorSplitRatios ratios_;
};

}  // namespace editor_groups_view_detail

std::unique_ptr<engine::StateBase> TarvikEditorGroupsView::createState() const {
  return std::make_unique<editor_groups_view_detail::GroupsViewState>();
}

}  // namespace tarvik
