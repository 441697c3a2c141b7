#include "app/shell/workspace_resources_remote_apps.hpp"

#include "app/customer/controllers/customer_remote_controller.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

class DesktopRemoteAppsState final : public engine::State<DesktopRemoteApps> {
 public:
  void initState() override { makeController(); }

  void didUpdateWidget(const DesktopRemoteApps& old) override {
    if (old.props.client == widget().props.client) return;
    auto previous = std::move(controller_);
    makeController();
    previous->dispose();
  }

  void dispose() override { dropController(); }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    if (p.area) return p.area(context, *controller_, p.serverAllowed, p.pendingName);
    return engine::Center({.child = engine::Text({.key = engine::ValueKey(std::string("tarvik.remote_apps.unavailable")),
                                                  .text = "풀스택 앱 화면은 아직 준비 중이에요.",
                                                  .style = {.color = engine::Color(0xFF9AA0A6), .fontSize = 14}})});
  }

 private:
  void makeController() {
    const auto& p = widget().props;
    controller_ = std::make_unique<CustomerRemoteController>(*p.client, p.executor, *p.clock);
  }
  void dropController() {
    if (!controller_) return;
    controller_->dispose();
    controller_.reset();
  }

  std::unique_ptr<CustomerRemoteController> controller_;
};

}  // namespace

std::unique_ptr<engine::StateBase> DesktopRemoteApps::createState() const {
  return std::make_unique<DesktopRemoteAppsState>();
}

}  // namespace tarvik
