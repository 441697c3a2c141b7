#include "app/design/components/components/infra/kuvo_semantics.hpp"

#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/semantics_widgets.hpp"

namespace tarvik::kit {

namespace kuvo_semantics_detail {

bool preconditionMet(SemanticRolePrecondition precondition, const KuvoSemantics::Props& p) {
  switch (precondition) {
    case SemanticRolePrecondition::none:
      return true;
    case SemanticRolePrecondition::label:
      return p.label && !p.label->empty();
    case SemanticRolePrecondition::checkedState:
      return p.checked.has_value();
    // This view carries neither a tap action nor a value range.
    case SemanticRolePrecondition::selectionAndTap:
    case SemanticRolePrecondition::valueRange:
      return false;
  }
  return false;
}

}  // namespace kuvo_semantics_detail

engine::WidgetRef KuvoSemantics::build(engine::BuildContext&) const {
  const ToolkitSemanticRole role =
      (props.role ? CoreSemanticRoleToToolkit::toValue(*props.role) : std::nullopt).value_or(ToolkitSemanticRole{});
  if (role.excludeSemantics) return engine::ExcludeSemantics({.child = props.child});
  engine::SemanticsProperties s{
      .role = kuvo_semantics_detail::preconditionMet(role.precondition, props) ? role.role
                                                                               : engine::SemanticsRole::none,
      .label = props.label,
      .enabled = props.enabled,
      .checked = props.checked,
      .selected = props.selected,
      .expanded = props.expanded,
      .button = role.button.value_or(false),
      .link = role.link.value_or(false),
      .header = role.header.value_or(false),
      .image = role.image.value_or(false),
      .slider = role.slider.value_or(false),
      .liveRegion = role.liveRegion.value_or(false),
      .inMutuallyExclusiveGroup = role.inMutuallyExclusiveGroup.value_or(false),
  };
  return engine::Semantics({.properties = std::move(s),
                            .container = props.container || role.container,
                            .explicitChildNodes = props.explicitChildNodes,
                            .child = props.child});
}

}  // namespace tarvik::kit
