#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik {

class UnconfiguredCustomerService;

/// Passes its child through unchanged while it tells the cloud client's product analytics
/// that the user is active (pointer presses, wheel steps and key events below it, which
/// go on to their usual receivers) and whether the window is in the foreground (it has
/// the keyboard focus). Without a client it does nothing.
class CustomerAnalyticsScope final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Not owned; outlives the scope.
    UnconfiguredCustomerService* client = nullptr;
    engine::WidgetRef child{};
  };
  explicit CustomerAnalyticsScope(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
