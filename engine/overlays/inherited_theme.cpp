#include "engine/overlays/inherited_theme.hpp"

#include <typeindex>
#include <unordered_set>

namespace tarvik::engine {

namespace {

class CapturedThemesWrapper final : public StatelessWidget {
 public:
  CapturedThemesWrapper(std::vector<WidgetRef> themes, WidgetRef child)
      : themes_(std::move(themes)), child_(std::move(child)) {}
  WidgetRef build(BuildContext& context) const override {
    WidgetRef result = child_;
    for (const auto& theme : themes_) result = theme.as<InheritedTheme>()->wrap(context, result);  // nearest innermost
    return result;
  }

 private:
  std::vector<WidgetRef> themes_;
  WidgetRef child_;
};

}  // namespace

CapturedThemes CapturedThemes::capture(BuildContext& from, BuildContext* to) {
  std::unordered_set<const Element*> stop;
  if (to) {
    stop.insert(to);
    to->visitAncestorElements([&](Element& e) {
      stop.insert(&e);
      return true;
    });
  }
  CapturedThemes captured;
  std::unordered_set<std::type_index> seen;
  from.visitAncestorElements([&](Element& e) {
    if (stop.count(&e)) return false;
    if (auto* theme = dynamic_cast<const InheritedTheme*>(&e.widget())) {
      // The widget is immutable; the capture shares it.
      if (seen.insert(std::type_index(typeid(*theme))).second) captured.themes_.push_back(e.widgetRef());
    }
    return true;
  });
  return captured;
}

WidgetRef CapturedThemes::wrap(WidgetRef child) const {
  if (themes_.empty()) return child;
  return WidgetRef(std::make_shared<CapturedThemesWrapper>(themes_, std::move(child)));
}

}  // namespace tarvik::engine
