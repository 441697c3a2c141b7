#include "engine/widgets/builders.hpp"

namespace tarvik::engine {

namespace {
class ListenableBuilderState final : public State<ListenableBuilder> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const ListenableBuilder& old) override {
    if (old.props.listenable != widget().props.listenable) listen();
  }
  void dispose() override { subscription_.cancel(); }
  WidgetRef build(BuildContext& context) override { return widget().props.builder(context, widget().props.child); }

 private:
  void listen() {
    subscription_.cancel();
    if (widget().props.listenable) subscription_ = widget().props.listenable->addListener([this] { setState(); });
  }
  Subscription subscription_;
};
}  // namespace

std::unique_ptr<StateBase> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }

}  // namespace tarvik::engine
