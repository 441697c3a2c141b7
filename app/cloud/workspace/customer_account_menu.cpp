#include "app/cloud/workspace/customer_account_menu.hpp"

#include "app/cloud/customer_records.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/views/tarvik_account_header.hpp"

#include "engine/widgets/basic.hpp"

namespace tarvik {

namespace {

bool accountMenuHasText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

engine::Key accountMenuKey(std::string_view name) { return engine::ValueKey(std::string(name)); }

class CustomerAccountMenuState final : public engine::State<CustomerAccountMenu> {
 public:
  void initState() override {
    subscription_ = widget().props.controller->addListener([this] { setState(); });
  }
  void dispose() override { subscription_ = {}; }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& props = widget().props;
    const CustomerSnapshot* snapshot = props.controller->snapshot();
    engine::WidgetList rows;
    if (snapshot) {
      const CustomerAccount& account = snapshot->account;
      std::string name;
      for (const std::string* part : {&account.businessName, &account.displayName}) {
        if (!accountMenuHasText(*part)) continue;
        if (!name.empty()) name += ' ';
        name += *part;
      }
      rows.push_back(views::TarvikAccountHeader({.name = name, .detail = account.email}));
      auto navigate = props.onNavigate;
      rows.push_back(views::TarvikAccountMenuItem(
          {.label = "계정 설정", .onTap = [navigate] {
             if (navigate) navigate(CustomerPage::settings);
           }}));
      rows.push_back(views::TarvikAccountMenuItem({.label = "도움말", .onTap = props.onHelp}));
      if (props.onInvitations) {
        rows.push_back(views::TarvikAccountMenuItem(
            {.key = accountMenuKey("customer.account-menu.invitations"), .label = "받은 초대", .onTap = props.onInvitations}));
      }
      rows.push_back(views::TarvikAccountMenuItem(
          {.key = accountMenuKey("customer.account-menu.updates"), .label = "업데이트 확인", .onTap = props.onUpdates}));
      rows.push_back(views::TarvikAccountMenuItem({.label = "로그아웃", .onTap = props.onSignOut, .destructive = true}));
    }
    return engine::SizedBox({.width = CustomerAccountMenu::kWidth,
                             .child = engine::Column({.key = accountMenuKey("customer.account-menu"),
                                                      .mainAxisSize = engine::MainAxisSize::min,
                                                      .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                      .spacing = 2,
                                                      .children = std::move(rows)})});
  }

 private:
  platform::Subscription subscription_;
};

}  // namespace

std::string CustomerPublishingLocation::label() const {
  switch (page) {
    case CustomerPublishingPage::overview:
      break;
    case CustomerPublishingPage::domain:
      return "공유 · 출시 / 내 도메인";
    case CustomerPublishingPage::preparation:
    case CustomerPublishingPage::review:
      return "공유 · 출시 / 스토어";
  }
  return "공유 · 출시";
}

std::string customerBreadcrumbLabel(const CustomerBreadcrumbInput& in) {
  if (in.browsing) return "둘러보기 / 예시 · " + in.exampleName;
  if (in.showsStart && in.newAppDraft) return "새 앱";
  if (in.page == CustomerPage::fullstack) return "내 앱 / " + in.remoteTitle;
  if (in.page == CustomerPage::share && in.publishing && in.publishing->projectId == in.currentProjectId) {
    return in.publishing->label();
  }
  switch (in.page) {
    case CustomerPage::home:
      return "홈";
    case CustomerPage::apps:
    case CustomerPage::editor:
      return "내 앱";
    case CustomerPage::share:
      return "공유 · 출시";
    case CustomerPage::knowledge:
      return "지식";
    case CustomerPage::settings:
      return "설정";
    case CustomerPage::feedback:
      return "버그 · 개선 제안";
    case CustomerPage::fullstack:
      break;
  }
  return {};
}

std::string customerWorkspaceName(const CustomerAccount* account, bool browsing) {
  if (browsing) return "예시 앱";
  if (!account) return {};
  return accountMenuHasText(account->businessName) ? account->businessName : account->displayName;
}

std::unique_ptr<engine::StateBase> CustomerAccountMenu::createState() const {
  return std::make_unique<CustomerAccountMenuState>();
}

engine::WidgetRef CustomerHelp::build(engine::BuildContext&) const {
  return CustomerDialog(
      {.children = {customerText("Tarvik 도움말", {.height = 1.3, .size = 22, .weight = engine::FontWeight::w700}),
                    customerText("1. 홈에서 기본 가게 앱으로 바로 시작해요.\n"
                                 "2. 어떤 가게인지 한 줄로 알려 주면 이름 · 메뉴 · 색을 맞춰 바꿔 드려요.\n"
                                 "3. 말로 고치고, 미리보기 링크로 공유할 수 있어요.",
                                 {.color = engine::Color(0xFFB1B5BA)}),
                    CustomerButton({.key = accountMenuKey("customer.help.feedback"),
                                    .label = "버그 · 개선 제안",
                                    .onPressed = props.onFeedback,
                                    .height = 40}),
                    CustomerButton({.label = "닫기", .onPressed = props.onClose, .height = 40})},
       .maxWidth = 520});
}

}  // namespace tarvik
