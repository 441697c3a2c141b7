#include "app/store_screenshots/store_screenshots_step_title.hpp"

#include "app/main_window/renewal_look.hpp"
#include "engine/widgets/basic.hpp"

namespace tarvik {

engine::WidgetRef StoreScreenshotsStepTitle::build(engine::BuildContext&) const {
  engine::WidgetList children{engine::Expanded(
      {.child = renewalText(props.title, {.maxLines = 1, .size = 18, .weight = engine::FontWeight::w700})})};
  if (props.tag) {
    children.push_back(engine::SizedBox({.width = 8}));
    children.push_back(renewalTag(*props.tag, {.color = props.tagColor.value_or(RenewalTokens::secondaryText)}));
  }
  return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center, .children = std::move(children)});
}

}  // namespace tarvik
