#pragma once

#include "app/design/core/geometry/core_semantic_role.hpp"

#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik::kit {

/// Lets a component announce itself with a design role instead of raw semantics flags.
///
/// The role becomes the engine's role and flags; a role whose announcement needs
/// something this view cannot carry (a label for landmarks, a checked state for checkable
/// menu items, a tap action for tabs, a value range for progress bars) falls back to plain
/// semantics while that is missing. The `presentation` role hides the whole subtree.
class KuvoSemantics final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<CoreSemanticRole> role{};
    std::optional<std::string> label{};
    std::optional<bool> selected{};
    std::optional<bool> expanded{};
    std::optional<bool> checked{};
    std::optional<bool> enabled{};
    bool container = false;
    bool explicitChildNodes = false;
    engine::WidgetRef child{};
  };
  explicit KuvoSemantics(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
