#include "app/cloud/workspace/customer_workspace_pages.hpp"

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "platform/async/task_set.hpp"

#include "engine/widgets/basic.hpp"

namespace tarvik {

CustomerRemoteSlot::CustomerRemoteSlot(CustomerServerService& server, boost::asio::any_io_executor executor,
                                       platform::Clock& clock)
    : controller_(std::make_unique<CustomerRemoteController>(server, executor, clock)),
      tasks_(std::make_unique<platform::TaskSet>(executor, "customer.workspace.remote")) {}

CustomerRemoteSlot::~CustomerRemoteSlot() {
  controller_->dispose();
  tasks_.reset();
}

void CustomerRemoteSlot::reset() { controller_->reset(); }

void CustomerRemoteSlot::load() { tasks_->spawn(controller_->load()); }

engine::WidgetRef customerPagePlaceholder(const std::string& name) {
  return engine::Center({.key = engine::ValueKey("customer.placeholder." + name),
                         .child = customerText(name, {.color = engine::Color(0xFF6B7077)})});
}

}  // namespace tarvik
