#pragma once

#include "app/design/core/styles/core_command_style.hpp"
#include "app/design/core/styles/core_item_records.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {

using CommandItem = CoreCommandItem<engine::WidgetRef>;
using CommandGroup = CoreCommandGroup<engine::WidgetRef>;

/// The kit's command palette: a query field on top, the items that match the query below
/// in titled groups, a keyboard-driven highlight and an optional footer with key hints.
///
/// The caller keeps the query: every edit goes to `onQueryChanged`, and the palette
/// filters by the `query` it is given back. Up, Down, Home and End move the highlight
/// (without wrapping), Enter chooses the highlighted item, Escape calls `onDismiss`; while
/// an input method composes in the query field those keys are its own.
class Command final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<CommandGroup> groups{};
    std::string query{};
    std::string placeholder{};
    std::string emptyTitle{};
    std::string emptyDescription{};
    bool showFooter = true;
    std::function<void(const std::string&)> onQueryChanged{};
    std::function<void(const std::string&)> onSelect{};
    std::function<void()> onDismiss{};
    CoreCommandVariant variant = CoreCommandVariant::standard;
    CoreCommandPresentation presentation = CoreCommandPresentation::inline_;
    CoreCommandSize size = CoreCommandSize::md;
    std::optional<CoreCommandStyle> style{};
  };
  explicit Command(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
