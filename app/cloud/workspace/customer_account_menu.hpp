#pragma once

#include "app/cloud/customer_controller.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

struct CustomerAccount;

/// Where the publishing area of the share page stands, as the share page reports it.
enum class CustomerPublishingPage { overview, domain, preparation, review };
struct CustomerPublishingLocation {
  std::string projectId;
  CustomerPublishingPage page = CustomerPublishingPage::overview;
  /// Returns the publishing area to its overview; none where there is no way back.
  std::function<void()> back{};

  /// The breadcrumb's words for `page`: "공유 · 출시", then " / 내 도메인" or " / 스토어".
  std::string label() const;
};

/// Sent up the tree by the share page whenever its publishing area changes place.
struct CustomerPublishingLocationNotification final : engine::Notification {
  explicit CustomerPublishingLocationNotification(CustomerPublishingLocation l) : location(std::move(l)) {}
  CustomerPublishingLocation location;
};

/// What the top bar's breadcrumb is made from: the controller's state and the shell's.
struct CustomerBreadcrumbInput {
  bool browsing = false;
  CustomerPage page = CustomerPage::home;
  bool showsStart = false;
  bool newAppDraft = false;
  std::string exampleName{};
  std::string remoteTitle{};
  const CustomerPublishingLocation* publishing = nullptr;
  std::optional<std::string> currentProjectId{};
};

/// The breadcrumb's label; the first rule that applies wins.
std::string customerBreadcrumbLabel(const CustomerBreadcrumbInput& input);

/// "예시 앱" while browsing; else the business name when it has a non-blank character,
/// else the display name.
std::string customerWorkspaceName(const CustomerAccount* account, bool browsing);

/// The account menu: the account's header, then "계정 설정", "도움말", "받은 초대" (only
/// with `onInvitations`), "업데이트 확인" and "로그아웃". Empty without an account. It
/// listens to the controller itself, so it stays current while open.
class CustomerAccountMenu final : public engine::StatefulWidget {
 public:
  static constexpr double kWidth = 282;
  struct Props {
    engine::Key key{};
    /// Not owned.
    CustomerController* controller = nullptr;
    std::function<void(CustomerPage)> onNavigate{};
    std::function<void()> onHelp{};
    std::function<void()> onSignOut{};
    std::function<void()> onUpdates{};
    std::function<void()> onInvitations{};
  };
  explicit CustomerAccountMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The help dialog's content in a customer dialog: three steps, "버그 · 개선 제안"
/// (`onFeedback`) and "닫기" (`onClose`).
class CustomerHelp final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::function<void()> onFeedback{};
    std::function<void()> onClose{};
  };
  explicit CustomerHelp(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
