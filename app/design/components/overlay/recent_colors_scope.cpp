#include "app/design/components/overlay/recent_colors_scope.hpp"

#include <algorithm>

namespace tarvik::kit {

RecentColorsStorage::RecentColorsStorage(std::vector<CoreColor> initial, std::size_t capacity)
    : colors_(std::move(initial)), capacity_(capacity) {
  if (colors_.size() > capacity_) colors_.erase(colors_.begin() + std::ptrdiff_t(capacity_), colors_.end());
}

void RecentColorsStorage::addHistory(const CoreColor& color) {
  if (disposed()) return;
  std::vector<CoreColor> next;
  next.reserve(colors_.size() + 1);
  next.push_back(color);
  std::copy_if(colors_.begin(), colors_.end(), std::back_inserter(next), [&](const CoreColor& c) { return !(c == color); });
  if (next.size() > capacity_) next.erase(next.begin() + std::ptrdiff_t(capacity_), next.end());
  colors_ = std::move(next);
  notifyListeners();
}

engine::Subscription RecentColorsStorage::addListener(std::function<void()> listener) {
  if (disposed()) return {};
  return ChangeNotifier::addListener(std::move(listener));
}

void RecentColorsStorage::disposeListeners() {
  if (!disposed()) dispose();
}

namespace recent_colors_detail {

// The storage object never changes while the scope lives, so dependants never rebuild
// through this widget; they listen to the storage instead.
class RecentColorsInherited final : public engine::InheritedWidget {
 public:
  RecentColorsInherited(RecentColorsStorage* storage, engine::WidgetRef child)
      : storage(storage), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override {
    return static_cast<const RecentColorsInherited&>(oldWidget).storage != storage;
  }
  RecentColorsStorage* storage;

 private:
  engine::WidgetRef child_;
};

class RecentColorsScopeState final : public engine::State<RecentColorsScope> {
 public:
  void initState() override {
    storage_ = std::make_unique<RecentColorsStorage>(widget().props.initialColors, widget().props.maxColors);
  }
  void dispose() override { storage_->disposeListeners(); }
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::WidgetRef(std::make_shared<RecentColorsInherited>(storage_.get(), widget().props.child));
  }

 private:
  std::unique_ptr<RecentColorsStorage> storage_;
};

}  // namespace recent_colors_detail

std::unique_ptr<engine::StateBase> RecentColorsScope::createState() const {
  return std::make_unique<recent_colors_detail::RecentColorsScopeState>();
}

RecentColorsStorage* RecentColorsScope::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<recent_colors_detail::RecentColorsInherited>();
  return scope ? scope->storage : nullptr;
}

}  // namespace tarvik::kit
