#include "app/cloud/workspace/customer_login_view.hpp"

#include "app/cloud/workspace/customer_artwork.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_artwork.hpp"

#include "engine/painting/image.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <cstdio>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kLoginPage{0xFF0D0F12};
constexpr engine::Color kLoginSubtle{0xFFB1B5BA};
constexpr engine::Color kLoginDim{0xFF6B7077};
constexpr engine::Color kLoginLine{0xFF31353C};
constexpr engine::Color kLoginError{0xFFF0565C};
constexpr double kLoginCardWidth = 440;

engine::Key loginKey(std::string_view name) { return engine::ValueKey(std::string(name)); }

/// Large text tracks in by 2 % of its size, the rest by 1 %.
WidgetRef loginText(std::string text, CustomerTextOptions options, std::optional<engine::TextAlign> align = {}) {
  engine::TextStyle style = customerTextStyle(options);
  if (options.size >= 24) style.letterSpacing = -0.02 * options.size;
  return engine::Text({.text = std::move(text), .style = std::move(style), .textAlign = align});
}

/// One of the login pictures in its 16-unit box keyed "login.asset.<name>".
WidgetRef loginIcon(std::string_view name) {
  double width = 16, height = 16;
  if (name == "spinner") width = 14, height = 13.6612;
  if (name == "github") width = 13.3333, height = 12.9926;
  const engine::Svg* svg = customerPicture("packages/customer_app/assets/login-" + std::string(name) + ".svg");
  WidgetRef picture;
  if (svg) picture = engine::SvgPicture({.svg = *svg, .width = width, .height = height});
  return engine::SizedBox({.key = loginKey("login.asset." + std::string(name)),
                           .width = 16,
                           .height = 16,
                           .child = engine::Center({.child = std::move(picture)})});
}

WidgetRef googleIcon() {
  return engine::SizedBox(
      {.key = loginKey("login.asset.google"),
       .width = 16,
       .height = 16,
       .child = engine::OverflowBox(
           {.minWidth = 18, .maxWidth = 18, .minHeight = 18, .maxHeight = 18, .child = views::TarvikGoogleLogo()})});
}

std::function<void()> unless(bool disabled, std::function<void()> action) {
  if (disabled || !action) return {};
  return action;
}

WidgetRef loginButton(std::string_view key, std::string label, std::function<void()> onPressed, bool primary,
                      WidgetRef leading = {}) {
  return CustomerButton({.key = loginKey(key),
                         .label = std::move(label),
                         .onPressed = std::move(onPressed),
                         .primary = primary,
                         .height = 40,
                         .expand = true,
                         .leading = std::move(leading)});
}

WidgetRef quietButton(std::string_view key, std::string label, std::function<void()> onPressed,
                      engine::Alignment alignment) {
  return engine::Align({.alignment = alignment,
                        .child = CustomerButton({.key = loginKey(key),
                                                 .label = std::move(label),
                                                 .onPressed = std::move(onPressed),
                                                 .quiet = true,
                                                 .height = 40})});
}

WidgetRef errorPanel(const std::string& message) {
  return engine::Semantics(
      {.key = loginKey("login.error"),
       .properties = {.liveRegion = true},
       .container = true,
       .child = views::tarvikAlertSurface(
           views::TarvikAlertTone::danger,
           engine::Padding(
               {.padding = engine::EdgeInsets::all(14),
                .child = engine::Row(
                    {.crossAxisAlignment = engine::CrossAxisAlignment::start,
                     .spacing = 10,
                     .children = {loginIcon("error"),
                                  engine::Expanded(
                                      {.child = engine::Column(
                                           {.mainAxisSize = engine::MainAxisSize::min,
                                            .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                            .spacing = 2,
                                            .children = {loginText("로그인하지 못했어요",
                                                                   {.color = kLoginError, .size = 14,
                                                                    .weight = engine::FontWeight::w600}),
                                                         loginText(message, {.color = kLoginSubtle, .size = 13})}})})}})}))});
}

WidgetRef spinnerRow(std::string text) {
  return engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::center,
                      .spacing = 8,
                      .children = {loginIcon("spinner"), loginText(std::move(text), {.color = kLoginSubtle, .size = 13})}});
}

WidgetRef orDivider() {
  auto line = [] {
    return engine::Expanded({.child = engine::SizedBox({.height = 1, .child = engine::ColoredBox({.color = kLoginLine})})});
  };
  return engine::Row({.spacing = 12, .children = {line(), loginText("또는", {.color = kLoginDim, .size = 12}), line()}});
}

WidgetList idleStep(const CustomerLoginView::Props& props) {
  const CustomerLoginModel& m = props.model;
  const CustomerLoginActions& a = props.actions;
  const bool checking = m.checking();
  auto loginWith = [&](LoginProvider provider) -> std::function<void()> {
    if (checking || !a.login) return {};
    return [login = a.login, provider] { login(provider); };
  };
  WidgetList field{CustomerField({.key = loginKey("login.email"),
                                  .controller = props.emailController,
                                  .label = "이메일",
                                  .hint = "name@company.com",
                                  .onSubmitted = checking || !a.login ? std::function<void(const std::string&)>{}
                                                                      : [login = a.login](const std::string&) {
                                                                          login(LoginProvider::email);
                                                                        },
                                  .enabled = !checking,
                                  .invalid = m.addressError()})};
  if (m.addressError()) field.push_back(loginText("이메일을 확인하거나 링크를 다시 받아 주세요", {.color = kLoginError, .size = 12}));
  WidgetList out{engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                 .spacing = 6,
                                 .children = std::move(field)})};
  if (m.message) out.push_back(errorPanel(*m.message));
  const std::string primary = checking ? "계정 확인 중…" : m.emailError() ? "링크 다시 보내기" : "이메일로 계속";
  out.push_back(loginButton("login.continue", primary, loginWith(LoginProvider::email), true));
  if (checking) out.push_back(spinnerRow("서버에서 권한을 확인하고 있어요"));
  out.push_back(orDivider());
  out.push_back(loginButton("login.github", "GitHub로 계속", loginWith(LoginProvider::github), false, loginIcon("github")));
  out.push_back(loginButton("login.google", "Google로 계속", loginWith(LoginProvider::google), false, googleIcon()));
  out.push_back(quietButton("login.browse", "로그인 없이 둘러보기", unless(checking, a.browse), engine::Alignment::center()));
  return out;
}

WidgetList mailedStep(const CustomerLoginView::Props& props) {
  const CustomerLoginModel& m = props.model;
  const CustomerLoginActions& a = props.actions;
  WidgetList out;
  if (m.message) out.push_back(errorPanel(*m.message));
  out.push_back(CustomerPanel({.child = spinnerRow("링크를 누르면 이 창이 자동으로 넘어가요"),
                               .contentInset = engine::EdgeInsets::all(16),
                               .bordered = true}));
  std::function<void()> openMail;
  if (a.openUrl) openMail = [open = a.openUrl] { open("mailto:"); };
  out.push_back(loginButton("login.mail-app", "메일 앱 열기", openMail, true, loginIcon("external-dark")));
  std::function<void()> resend;
  if (m.resendSeconds < 1 && a.login) resend = [login = a.login] { login(LoginProvider::email); };
  out.push_back(loginButton("login.resend", m.resendLabel(), resend, false));
  out.push_back(quietButton("login.other-email", "다른 이메일로", a.cancelLogin, engine::Alignment::center()));
  return out;
}

WidgetRef browserStepRow(std::string_view icon, std::string text, engine::Color color, WidgetRef trailing = {}) {
  WidgetList children{loginIcon(icon), engine::Expanded({.child = loginText(std::move(text), {.color = color, .size = 14})})};
  if (trailing) children.push_back(std::move(trailing));
  return engine::Row({.spacing = 10, .children = std::move(children)});
}

WidgetList browserStep(const CustomerLoginView::Props& props) {
  const CustomerLoginModel& m = props.model;
  const CustomerLoginActions& a = props.actions;
  WidgetList out;
  if (m.message) out.push_back(errorPanel(*m.message));
  out.push_back(CustomerPanel(
      {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 12,
                                .children = {browserStepRow("done", "브라우저 열기", kCustomerTextColor),
                                             browserStepRow("current", m.providerLabel() + " 승인 기다리는 중",
                                                            kCustomerTextColor),
                                             browserStepRow("todo", "계정 확인", kLoginDim,
                                                            loginText("대기", {.color = kLoginDim, .size = 12}))}}),
       .contentInset = engine::EdgeInsets::all(16),
       .bordered = true}));
  std::function<void()> reopen;
  if (m.challengeUrl && a.openUrl) reopen = [open = a.openUrl, url = *m.challengeUrl] { open(url); };
  out.push_back(loginButton("login.reopen", "브라우저 다시 열기", reopen, false, loginIcon("external")));
  out.push_back(quietButton("login.cancel", "취소하고 돌아가기", a.cancelLogin, engine::Alignment::centerLeft()));
  return out;
}

struct LoginHeader {
  std::string title;
  std::string subtitle;
};

LoginHeader headerOf(const CustomerLoginModel& m) {
  if (m.mailed()) {
    return {"메일을 확인해 주세요", m.email + " 으로 로그인 링크를 보냈어요. 링크는 15분 동안 쓸 수 있어요."};
  }
  if (m.browser()) {
    return {"브라우저에서 로그인을 마쳐 주세요",
            m.providerLabel() + " 로그인 창을 열었어요. 승인하면 Tarvik IDE 로 자동으로 돌아와요."};
  }
  return {"타르빅에 로그인", "권한은 서버에서 확인해요."};
}

}  // namespace

std::string CustomerLoginModel::providerLabel() const { return provider == LoginProvider::github ? "GitHub" : "Google"; }

std::string CustomerLoginModel::resendLabel() const {
  if (resendSeconds < 1) return "링크 다시 보내기";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02d", resendSeconds);
  return std::string("링크 다시 보내기 · 0:") + digits;
}

CustomerLoginModel CustomerLoginModel::of(const CustomerController& controller) {
  CustomerLoginModel model{.loginState = controller.loginState(),
                           .provider = controller.provider(),
                           .email = controller.email(),
                           .message = controller.message(),
                           .resendSeconds = controller.resendSeconds()};
  if (const auto& challenge = controller.challenge()) model.challengeUrl = challenge->providerPage;
  return model;
}

engine::WidgetRef CustomerLoginView::build(engine::BuildContext&) const {
  const CustomerLoginModel& m = props.model;
  const LoginHeader header = headerOf(m);
  WidgetList card{engine::Align({.alignment = engine::Alignment::centerLeft(), .child = CustomerLogo()}),
                  engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 8,
                                  .children = {loginText(header.title, {.height = 1.3,
                                                                        .size = m.browser() ? 24.0 : 28.0,
                                                                        .weight = engine::FontWeight::w700}),
                                               loginText(header.subtitle,
                                                         {.color = kLoginSubtle, .size = m.waiting() ? 15.0 : 14.0})}})};
  WidgetList step = m.mailed() ? mailedStep(props) : m.browser() ? browserStep(props) : idleStep(props);
  for (auto& view : step) card.push_back(std::move(view));

  WidgetList page{engine::SizedBox(
      {.width = kLoginCardWidth,
       .child = CustomerPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                        .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                        .spacing = 16,
                                                        .children = std::move(card)}),
                               .contentInset = engine::EdgeInsets::all(32),
                               .radius = 20,
                               .bordered = true})})};
  if (!m.waiting()) {
    page.push_back(loginText(std::string(kLegalLine), {.color = kLoginDim, .size = 12}, engine::TextAlign::center));
  }
  return engine::ColoredBox(
      {.color = kLoginPage,
       .child = engine::SingleChildScrollView(
           {.child = engine::Padding({.padding = engine::EdgeInsets::symmetric(24, 48),
                                      .child = engine::Center({.child = engine::Column(
                                                                   {.mainAxisSize = engine::MainAxisSize::min,
                                                                    .spacing = 20,
                                                                    .children = std::move(page)})})})})});
}

}  // namespace tarvik
