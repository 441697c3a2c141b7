#pragma once

#include "app/cloud/workspace/customer_workspace.hpp"
#include "platform/async/stream.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class CustomerServerService;
class UnconfiguredCustomerService;
struct CustomerAccount;

/// The root view of the application module. It owns the one session controller of the run:
/// it starts the restore of the stored session once, and hands every login link to the
/// controller only after that restore has finished, so a stored session wins over a link
/// that started the program. On every change of the controller it shows the development
/// environment to a signed-in administrator who is not browsing, and the customer workspace
/// (keyed by the account's address, so another account gets a fresh one) to everyone else.
///
/// Removing the gate disposes the controller, which winds the client down; `onClosed` is
/// called once both have let go of it.
///
/// Without a `client` the program has no cloud service: the gate asks `unconfigured` for the
/// stored session, and shows what that fails with above `unavailableDetail`, which says why
/// and what to do.
class CustomerAuthGate final : public engine::StatefulWidget {
 public:
  using SignOut = std::function<awaitable<bool>(std::optional<std::string> confirmationEmail)>;
  using AdminBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const CustomerAccount&, SignOut)>;
  using MenuBuilder = std::function<engine::WidgetRef(engine::BuildContext&, engine::WidgetRef workspace)>;

  struct Props {
    engine::Key key{};
    /// Not owned; must stay until `onClosed`.
    CustomerServerService* client = nullptr;
    /// Used only without `client`; not owned, must stay until `onClosed`.
    UnconfiguredCustomerService* unconfigured = nullptr;
    std::string unavailableDetail{};
    /// Login deep links; links that came before the gate listens wait in the stream.
    platform::Stream<std::string>* loginLinks = nullptr;
    /// None: `customerAdminPlaceholder`.
    AdminBuilder adminBuilder{};
    /// None: the workspace unwrapped.
    MenuBuilder menuBuilder{};
    CustomerPreviewBuilder previewBuilder{};
    std::function<void(engine::BuildContext&)> showUpdates{};
    CustomerWorkspacePages pages{};
    CustomerLogin::UrlOpener openUrl{};
    boost::asio::any_io_executor executor{};
    platform::Clock* clock = nullptr;
    std::function<void()> onClosed{};
  };
  explicit CustomerAuthGate(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The screen of a program without a cloud service: a warning (key "customer.unavailable")
/// naming the address setting to fix with `detail` below it, or without a detail the
/// service's failure `failure`.
/// The title of the notice when the cloud address setting is missing or unusable.
inline constexpr std::string_view kCustomerAddressSettingTitle = "클라우드 주소 설정(TARVIK_CLOUD_API)을 고쳐 주세요";

engine::WidgetRef customerServiceUnavailableScreen(std::string failure, std::string detail);

/// What an administrator sees while the development environment is not built into this
/// program: the account's name and a sign-out button (key "customer.admin.sign-out").
engine::WidgetRef customerAdminPlaceholder(engine::BuildContext& context, const CustomerAccount& account,
                                           CustomerAuthGate::SignOut signOut);

}  // namespace tarvik
