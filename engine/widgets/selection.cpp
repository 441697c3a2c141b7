#include "engine/widgets/selection.hpp"

#include <algorithm>

namespace tarvik::engine {

namespace selection_detail {

class SelectionAreaStateImpl final : public SelectionAreaState {
 public:
  void add(Selectable& selectable) override {
    if (std::find(registered_.begin(), registered_.end(), &selectable) == registered_.end()) registered_.push_back(&selectable);
  }
  void remove(Selectable& selectable) override { std::erase(registered_, &selectable); }
  std::vector<Selectable*> selectables() const override {
    std::vector<std::pair<Rect, Selectable*>> placed;
    placed.reserve(registered_.size());
    for (Selectable* s : registered_) placed.emplace_back(s->globalBounds(), s);
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
      if (a.first.top != b.first.top) return a.first.top < b.first.top;
      return a.first.left < b.first.left;
    });
    std::vector<Selectable*> out;
    out.reserve(placed.size());
    for (const auto& p : placed) out.push_back(p.second);
    return out;
  }
  WidgetRef build(BuildContext&) override {
    return SelectionRegistrarScope({.registrar = this, .child = widget().props.child});
  }

 private:
  std::vector<Selectable*> registered_;
};

}  // namespace selection_detail

SelectionRegistrar* SelectionRegistrarScope::maybeOf(BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<SelectionRegistrarScope>();
  return scope ? scope->props.registrar : nullptr;
}

std::unique_ptr<StateBase> SelectionArea::createState() const {
  return std::make_unique<selection_detail::SelectionAreaStateImpl>();
}

}  // namespace tarvik::engine
