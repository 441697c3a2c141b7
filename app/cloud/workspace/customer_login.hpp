#pragma once

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>

namespace tarvik {

class CustomerController;

/// The sign-in screen the customer workspace shows while nobody is signed in and nobody
/// browses. It holds no sign-in logic: every button calls the controller, and it rebuilds
/// whenever the controller notifies. Outside addresses go through `openUrl`
/// (`openCustomerUrl` in the program); when that fails or answers false while the screen
/// is still shown, the controller's message says so (see `CustomerLoginCommands`).
class CustomerLogin final : public engine::StatefulWidget {
 public:
  using UrlOpener = std::function<awaitable<bool>(std::string uri)>;

  struct Props {
    engine::Key key{};
    /// Not owned; outlives the screen.
    CustomerController* controller = nullptr;
    UrlOpener openUrl{};
    /// Where the screen's calls run: the loop the controller lives on.
    boost::asio::any_io_executor executor{};
  };
  explicit CustomerLogin(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
