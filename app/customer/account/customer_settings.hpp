#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include "engine/widgets/framework.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CustomerController;

/// The customer workspace's account page: who is signed in, the display and business
/// names, logging out and deleting the account, the notification for finished work, and
/// the export of the account's data as a JSON file.
///
/// The page keeps only what is being typed; every save runs through the controller's
/// single-flight runner, and the account is read from the controller's snapshot at every
/// build. The names and the switch are read from the account once and then left alone,
/// so a change made elsewhere does not overwrite what the user is typing. Every control
/// that starts a call is disabled while the controller is busy; the tabs stay enabled.
class CustomerSettings final : public engine::StatefulWidget {
 public:
  /// From this width the tabs sit in a side column.
  static constexpr double kWideFrom = 760;

  using UrlOpener = std::function<awaitable<bool>(std::string uri)>;

  struct Props {
    engine::Key key{};
    /// Not owned; outlives the page.
    CustomerController* controller = nullptr;
    /// Opens the saved export in the system's application for it; false when nothing opened.
    UrlOpener openUrl{};
    boost::asio::any_io_executor executor{};
  };
  explicit CustomerSettings(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The first user-perceived character of `businessName`, or "?" when it is empty.
  static std::string avatarText(const std::string& businessName);
  /// "가입 3월 5일": the month and day of the account's start date.
  static std::string joinedText(platform::WallTime createdAt);

  Props props;
};

}  // namespace tarvik
