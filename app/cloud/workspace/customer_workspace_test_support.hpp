#pragma once

// A session controller for view tests and benchmarks: on the caller's loop and clock, with
// a client that never reaches a server, and a snapshot given by hand.

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "platform/async/event_loop.hpp"

#include <memory>
#include <string>

namespace tarvik::testing {

class OfflineCustomerController {
 public:
  OfflineCustomerController(platform::EventLoop& loop, platform::Clock& clock) : loop_(loop) {
    const std::string base = "http://127.0.0.1:9/";
    CustomerServiceEnvironment environment;
    environment.executor = loop.executor();
    environment.clock = &clock;
    environment.loginPort = 0;
    client_ = std::make_unique<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault_, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault_, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(vault_, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault_, base, CustomerSessionEntry::session));
    controller_ = std::make_unique<CustomerController>(*client_, loop.executor(), clock);
  }
  ~OfflineCustomerController() {
    controller_->dispose();
    loop_.runUntilComplete(controller_->closed());
  }

  CustomerController& operator*() { return *controller_; }
  CustomerController* operator->() { return controller_.get(); }
  CustomerController* get() { return controller_.get(); }

 private:
  platform::EventLoop& loop_;
  InMemoryCredentialVault vault_;
  std::unique_ptr<CustomerServerService> client_;
  std::unique_ptr<CustomerController> controller_;
};

}  // namespace tarvik::testing
