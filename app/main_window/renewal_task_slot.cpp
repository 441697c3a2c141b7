#include "app/main_window/renewal_task_slot.hpp"

namespace tarvik {

namespace {

class RenewalTaskHostState final : public engine::State<RenewalTaskHost> {
 public:
  void dispose() override { controller_.dispose(); }
  engine::WidgetRef build(engine::BuildContext&) override {
    return RenewalTaskScope({.notifier = &controller_, .child = widget().props.child});
  }

 private:
  RenewalTaskController controller_;
};

}  // namespace

const RenewalTaskSelection& RenewalTaskController::open(std::string id,
                                                        std::function<engine::WidgetRef(engine::BuildContext&)> builder,
                                                        std::string navigationLabel) {
  value_ = RenewalTaskSelection{.id = std::move(id), .builder = std::move(builder), .navigationLabel = std::move(navigationLabel)};
  notifyListeners();
  return *value_;
}

void RenewalTaskController::close() {
  if (!value_) return;
  value_.reset();
  notifyListeners();
}

std::function<void()> RenewalTaskController::closer() {
  return [weak = weak_.weak()] {
    if (weak && !weak->disposed()) weak->close();
  };
}

RenewalTaskController* RenewalTaskScope::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<RenewalTaskScope>();
  return scope ? scope->props.notifier : nullptr;
}

RenewalTaskController* RenewalTaskScope::lookUp(const engine::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<RenewalTaskScope>();
  return scope ? scope->props.notifier : nullptr;
}

std::unique_ptr<engine::StateBase> RenewalTaskHost::createState() const {
  return std::make_unique<RenewalTaskHostState>();
}

}  // namespace tarvik
