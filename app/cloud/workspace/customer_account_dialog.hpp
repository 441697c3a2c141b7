#pragma once

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CustomerController;

/// The one dialog for signing this computer out and for deleting the account. Deletion
/// waits until the account's e-mail is typed exactly (case counts; blanks around it do
/// not). While the request runs the dialog is locked: its buttons, its field and the back
/// action do nothing. A refused request leaves it open with the reason under the content.
class CustomerAccountDialog final : public engine::StatefulWidget {
 public:
  /// Signs out, or deletes the account when given the confirming address; true when done.
  using SignOut = std::function<awaitable<bool>(std::optional<std::string> confirmationEmail)>;

  struct Props {
    engine::Key key{};
    bool deleting = false;
    /// The signed-in account's address; none without an account.
    std::optional<std::string> accountEmail{};
    SignOut signOut{};
    /// The reason of the last refused request.
    std::function<std::optional<std::string>()> failureMessage{};
    /// Closes the dialog: "취소", or a request that succeeded.
    std::function<void()> onClose{};
    boost::asio::any_io_executor executor{};
  };
  explicit CustomerAccountDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// Whether `typed` confirms deleting the account of `accountEmail`.
  static bool confirms(const std::string& typed, const std::optional<std::string>& accountEmail);

  Props props;
};

/// Shows the dialog for `controller` over `context` behind a dark barrier that a tap does
/// not dismiss; completes when it closes.
awaitable<void> showCustomerAccountDialog(engine::BuildContext& context, CustomerController& controller,
                                          bool deleting = false);

}  // namespace tarvik
