#pragma once

#include "app/search/file_name_filter.hpp"
#include "app/views/file_tree_outline.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>

namespace tarvik {

/// The files whose names match the explorer's find text, best first, with a note when more
/// matched than are shown. Pressing a row opens its file.
class TarvikFileNameResults final : public engine::StatelessWidget {
 public:
  using BadgeBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const views::TarvikTreeNode&)>;
  struct Props {
    engine::Key key{};
    FileNameMatches matches{};
    std::optional<std::string> selectedPath{};
    std::function<void(const std::string&)> onOpen{};
    BadgeBuilder badgeBuilder{};
  };
  explicit TarvikFileNameResults(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// "250개 중 처음 200개 — 이름을 더 적어 좁혀 보세요", or none when every match is shown.
  static std::optional<std::string> truncationNote(const FileNameMatches& matches);

  Props props;
};

}  // namespace tarvik
