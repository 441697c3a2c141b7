#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <functional>
#include <string>

namespace tarvik::views {

enum class TarvikTabChipVariant { panel, editor };

/// The tab of the editor's tab strip (`editor`) and of panel tab rows (`panel`): leading
/// view, one-line label, trailing views and an optional close button, with hover and
/// selection looks. Announced as a page tab with its selected state; the keyboard reaches
/// it and Enter or Space selects it.
class TarvikTabChip final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string label{};
    bool selected = false;
    std::function<void()> onTap{};
    /// Shows the close button when given.
    std::function<void()> onClose{};
    engine::WidgetRef leading{};
    engine::WidgetList trailing{};
    engine::Key closeKey{};
    std::string closeLabel{};
    /// Shown over the close button on hover when not empty.
    std::string closeTooltip{};
    double maxLabelWidth = 220;
    TarvikTabChipVariant variant = TarvikTabChipVariant::editor;
  };
  explicit TarvikTabChip(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::views

template <>
struct tarvik::platform::EnumNames<tarvik::views::TarvikTabChipVariant> {
  static constexpr std::string_view type = "TarvikTabChipVariant";
  static constexpr std::array<std::string_view, 2> values{"panel", "editor"};
};
