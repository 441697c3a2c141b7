#pragma once

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/login_challenge.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::engine {
class TextEditingController;
}

namespace tarvik {

/// What the login screen shows, read from the session controller on every build.
struct CustomerLoginModel {
  CustomerLoginState loginState = CustomerLoginState::idle;
  LoginProvider provider = LoginProvider::email;
  std::string email{};
  std::optional<std::string> message{};
  /// The provider page of the pending challenge, when it has one.
  std::optional<std::string> challengeUrl{};
  int resendSeconds = 0;

  bool checking() const { return loginState == CustomerLoginState::checking; }
  bool mailed() const { return loginState == CustomerLoginState::emailSent; }
  bool browser() const { return loginState == CustomerLoginState::browser; }
  bool waiting() const { return mailed() || browser(); }
  /// "GitHub" for GitHub, "Google" otherwise.
  std::string providerLabel() const;
  /// A message about an e-mail sign-in: the idle step offers the link again.
  bool emailError() const { return message.has_value() && provider == LoginProvider::email; }
  /// The typed address was refused: the field shows its error look. Other e-mail faults
  /// (a link that failed, a lost connection) leave the field as it is.
  bool addressError() const { return emailError() && *message == CustomerController::kInvalidAddress; }
  /// "링크 다시 보내기", with " · 0:" and the two-digit countdown while it runs.
  std::string resendLabel() const;

  static CustomerLoginModel of(const CustomerController& controller);
  bool operator==(const CustomerLoginModel&) const = default;
};

/// What the login screen's buttons do. `openUrl` opens an outside address (mail app,
/// provider page).
struct CustomerLoginActions {
  std::function<void(LoginProvider)> login{};
  std::function<void()> cancelLogin{};
  std::function<void()> browse{};
  std::function<void(std::string)> openUrl{};
};

/// The login screen's look for one model: a 440-wide card on the dark page with the logo,
/// the step's header and content, and the legal line below the card while nobody waits
/// for a link or a browser. Keys: "login.email", "login.continue", "login.github",
/// "login.google", "login.browse", "login.mail-app", "login.resend", "login.other-email",
/// "login.reopen", "login.cancel", "login.error".
class CustomerLoginView final : public engine::StatelessWidget {
 public:
  static constexpr std::string_view kLegalLine = "계속하면 이용약관과 개인정보 처리방침에 동의하게 돼요";

  struct Props {
    engine::Key key{};
    CustomerLoginModel model{};
    /// The e-mail field's text; not owned.
    engine::TextEditingController* emailController = nullptr;
    CustomerLoginActions actions{};
  };
  explicit CustomerLoginView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
