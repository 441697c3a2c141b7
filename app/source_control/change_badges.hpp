#pragma once

#include "app/design/core/styles/core_badge_style.hpp"
#include "app/workspace/git_status_service.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/base/enum_names.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace tarvik {

/// The change shown on a row of the change list or the explorer.
enum class TarvikChangeStatus { none, modified, added, deleted, untracked, conflicted };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::TarvikChangeStatus> {
  static constexpr std::string_view type = "TarvikChangeStatus";
  static constexpr std::array<std::string_view, 6> values{"none",      "modified",  "added",
                                                          "deleted",   "untracked", "conflicted"};
};

namespace tarvik {

/// "수정됨", "추가됨", "삭제됨", "추적 안 함", "충돌"; none for `none`.
std::optional<std::string> labelOf(TarvikChangeStatus status);
TarvikChangeStatus changeStatusOf(GitChangeKind kind);

/// Each changed path's status (a later entry for a path wins) and every folder that holds
/// a change. Both are empty for anything but a non-empty `GitStatusChanges`.
using ChangeBadges = std::pair<std::map<std::string, TarvikChangeStatus>, std::set<std::string>>;
ChangeBadges changeBadgesOf(const GitStatus& status);

/// The compact look of the change list's badges: corner radius 4, height 18, 11-point text.
CoreBadgeStyle compactChangeBadgeStyle();

/// A one-letter badge of a change ("M", "A", "D", "U", "!") in the status's colours; for
/// `none`, "•" (labelled "변경 포함") on a folder that contains changes, and nothing else.
class TarvikChangeStatusBadge final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikChangeStatus status = TarvikChangeStatus::none;
    bool containsChanges = false;
    std::optional<CoreBadgeStyle> style{};
  };
  explicit TarvikChangeStatusBadge(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
