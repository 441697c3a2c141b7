#pragma once

#include "engine/widgets/framework.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
class Clock;
}

namespace tarvik {

class CustomerRemoteController;
class UnconfiguredCustomerService;

/// The full-stack apps area of the development environment. It keeps one full-stack
/// controller per cloud client (made with the view, replaced with the client, disposed
/// when either goes) and hands it to the area's builder with the server-allowed flag and
/// the name of a new app waiting to be built. The owner keys the view by its new-app
/// request counter, so each request starts afresh.
class DesktopRemoteApps final : public engine::StatefulWidget {
 public:
  using AreaBuilder = std::function<engine::WidgetRef(engine::BuildContext&, CustomerRemoteController&,
                                                      bool serverAllowed, const std::optional<std::string>& pendingName)>;
  struct Props {
    engine::Key key{};
    /// Must outlive the view, as must `clock`.
    UnconfiguredCustomerService* client = nullptr;
    boost::asio::any_io_executor executor{};
    platform::Clock* clock = nullptr;
    bool serverAllowed = false;
    std::optional<std::string> pendingName{};
    /// None: a notice that the area is not available in this build.
    AreaBuilder area{};
  };
  explicit DesktopRemoteApps(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
