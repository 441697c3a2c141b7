#include "app/customer/team/customer_ide_members_page.hpp"

#include "app/customer/controllers/customer_ide_members_controller.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/customer/team/customer_ide_member_dialogs.hpp"
#include "app/customer/team/customer_ide_workspace_menu.hpp"
#include "app/customer/team/team_look.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/toggle.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik {

using engine::WidgetRef;

std::string customerIdeLastSeen(const std::optional<Microseconds>& at, Microseconds now) {
  if (!at) return "접속 기록 없음";
  const auto d = now - *at;
  using namespace std::chrono;
  if (d < minutes(1)) return "지금";
  if (d < hours(1)) return std::to_string(duration_cast<minutes>(d).count()) + "분 전";
  if (d < hours(24)) return std::to_string(duration_cast<hours>(d).count()) + "시간 전";
  const auto days = duration_cast<hours>(d).count() / 24;
  if (days == 1) return "어제";
  return std::to_string(days) + "일 전";
}

namespace {

engine::Key pageKey(std::string value) { return engine::ValueKey(std::move(value)); }

WidgetRef membersAvatar(const std::string& name, double size) {
  return engine::SizedBox({.width = size,
                           .height = size,
                           .child = kit::Avatar({.initials = name.empty() ? std::string("?") : firstGraphemeOf(name),
                                                 .size = size >= 40 ? CoreComponentSize::lg : CoreComponentSize::md})});
}

/// `child` at the available width but never narrower than `minimum`; narrower areas scroll.
WidgetRef wide(WidgetRef child, double minimum = 900) {
  return engine::LayoutBuilder({.builder = [child, minimum](engine::BuildContext&, const engine::BoxConstraints& c) {
    if (c.maxWidth >= minimum) return child;
    return WidgetRef(engine::SingleChildScrollView(
        {.scrollDirection = engine::Axis::horizontal, .child = engine::SizedBox({.width = minimum, .child = child})}));
  }});
}

WidgetRef pill(std::string text, engine::Color color, engine::Key key = {}) {
  return engine::Align(
      {.alignment = engine::Alignment::centerLeft(),
       .child = engine::Container({.key = std::move(key),
                                   .padding = engine::EdgeInsets{.left = 8, .top = 2, .right = 8, .bottom = 2},
                                   .decoration = engine::BoxDecoration{.color = color.withOpacity(0.12),
                                                                       .borderRadius = engine::BorderRadius::circular(8)},
                                   .child = teamText(std::move(text), color, {}, 12, 600)})});
}

WidgetRef invitationStatus(const CustomerIdeInvitation& invitation, Microseconds now) {
  const engine::Key key = pageKey("ide.members.status." + invitation.id);
  if (invitation.deliveryState == "failed") return pill("전송 실패", kTeamError, key);
  if (invitation.expired(now)) return pill("만료됨", kTeamMuted, key);
  return pill(std::to_string(invitation.daysLeft(now)) + "일 남음", kTeamAccent, key);
}

WidgetRef cell(double width, WidgetRef child) { return engine::SizedBox({.width = width, .child = std::move(child)}); }

class MembersPageState final : public engine::State<CustomerIdeMembersPage> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.members");
    subscription_ = widget().props.controller->addListener([weak = weak_.weak()] {
      if (weak) weak->setState([] {});
    });
    start(platform::runUncancellable(widget().props.controller->load()));
  }
  void dispose() override {
    subscription_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    CustomerIdeMembersController& c = *widget().props.controller;
    const auto& snapshot = c.members();
    auto weak = weak_.weak();
    engine::WidgetList column;
    column.push_back(teamText((snapshot ? snapshot->workspaceName : std::string("팀")) + " · " +
                                  (snapshot ? std::to_string(snapshot->members.size()) : std::string("—")) + "명",
                              kTeamMuted, pageKey("ide.members.caption"), 13));
    std::function<void()> invite;
    if (c.writable()) {
      invite = [weak] {
        if (weak) weak->setState([&] { weak->inviteOpen_ = true; });
      };
    }
    column.push_back(engine::Row({.children = {engine::Expanded({.child = teamText("멤버 · 권한", kTeamText, {}, 22, 700)}),
                                               views::TarvikButton({.key = pageKey("ide.members.invite"),
                                                                    .label = "멤버 초대",
                                                                    .onPressed = std::move(invite),
                                                                    .primary = true})}}));
    column.push_back(tabs());
    if (c.error()) {
      std::function<void()> retry;
      if (!c.busy()) {
        retry = [weak] {
          if (weak) weak->start(platform::runUncancellable(weak->widget().props.controller->load()));
        };
      }
      column.push_back(views::TarvikAlert({.key = pageKey("ide.members.alert"),
                                           .title = *c.error(),
                                           .message = std::string("서버에서 최신 권한과 변경 결과를 확인해 주세요."),
                                           .tone = views::TarvikAlertTone::warning,
                                           .action = views::TarvikButton({.key = pageKey("ide.members.retry"),
                                                                          .label = "다시 확인",
                                                                          .onPressed = std::move(retry)})}));
    }
    if (!snapshot) {
      column.push_back(engine::Center(
          {.child = c.busy() ? WidgetRef(kit::Loading({.key = pageKey("ide.members.loading")}))
                             : teamText("온라인에서 멤버 정보를 확인해 주세요.", kTeamMuted, pageKey("ide.members.offline"))}));
    } else if (tab_ == 0) {
      column.push_back(membersTab(c, *snapshot));
    } else if (tab_ == 1) {
      column.push_back(invitationsTab(c, *snapshot));
    } else {
      column.push_back(customersTab(*snapshot));
      column.push_back(views::TarvikAlert({.title = "고객 계정은 작업 공간에 공유한 앱만 확인할 수 있어요",
                                           .message = std::string("고객의 개인 앱은 표시하지 않아요."),
                                           .tone = views::TarvikAlertTone::info}));
    }

    engine::WidgetList layers{engine::SingleChildScrollView(
        {.child = engine::Padding({.padding = engine::EdgeInsets::all(24),
                                   .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 16,
                                                            .children = std::move(column)})})})};
    if (snapshot) {
      if (inviteOpen_) {
        layers.push_back(customerIdeInviteDialog(c, [weak] {
          if (weak) weak->setState([&] { weak->inviteOpen_ = false; });
        }));
      }
      if (disableTarget_) {
        layers.push_back(customerIdeDisableDialog(c, *disableTarget_, [weak] {
          if (weak) weak->setState([&] { weak->disableTarget_.reset(); });
        }));
      }
      if (appsTarget_) {
        layers.push_back(customerIdeSharedAppsDialog(*appsTarget_, [weak] {
          if (weak) weak->setState([&] { weak->appsTarget_.reset(); });
        }));
      }
    }
    return engine::Stack({.children = std::move(layers)});
  }

 private:
  WidgetRef tabs() {
    auto weak = weak_.weak();
    engine::WidgetList row;
    const char* labels[] = {"멤버", "초대 대기", "고객 계정"};
    for (int i = 0; i < 3; ++i) {
      const bool chosen = tab_ == i;
      row.push_back(engine::GestureDetector(
          {.key = pageKey("ide.members.tab." + std::to_string(i)),
           .onTap = [weak, i] {
             if (weak) weak->setState([&] { weak->tab_ = i; });
           },
           .child = engine::Container(
               {.padding = engine::EdgeInsets{.left = 4, .top = 6, .right = 4, .bottom = 8},
                .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = {.color = chosen ? kTeamText
                                                                                                         : engine::Color(0x00000000),
                                                                                        .width = 2}}},
                .child = teamText(labels[i], chosen ? kTeamText : kTeamMuted, {}, 14, chosen ? 600 : 400)})}));
    }
    return engine::SizedBox(
        {.height = 40,
         .child = engine::SingleChildScrollView({.scrollDirection = engine::Axis::horizontal,
                                                 .child = engine::Row({.spacing = 20, .children = std::move(row)})})});
  }

  const CustomerIdeMember* inspected(const CustomerIdeMembers& snapshot) const {
    return snapshot.find(selectedUserId_ ? *selectedUserId_ : snapshot.userId);
  }

  WidgetRef membersTab(CustomerIdeMembersController& c, const CustomerIdeMembers& snapshot) {
    WidgetRef roster = this->roster(c, snapshot);
    const CustomerIdeMember* member = inspected(snapshot);
    WidgetRef inspector = member ? this->inspector(*member) : WidgetRef(engine::SizedBox({}));
    return engine::LayoutBuilder({.builder = [roster, inspector](engine::BuildContext&, const engine::BoxConstraints& k) {
      if (k.maxWidth >= CustomerIdeMembersPage::kSideBySideWidth) {
        return WidgetRef(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                      .spacing = 16,
                                      .children = {engine::Expanded({.child = roster}),
                                                   engine::SizedBox({.width = 360, .child = inspector})}}));
      }
      return WidgetRef(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .spacing = 16,
                                       .children = {roster, inspector}}));
    }});
  }

  WidgetRef roster(CustomerIdeMembersController& c, const CustomerIdeMembers& snapshot) {
    auto weak = weak_.weak();
    const Microseconds now = c.now();
    const CustomerIdeMember* chosen = inspected(snapshot);
    engine::WidgetList rows;
    rows.push_back(engine::SizedBox(
        {.height = 39,
         .child = engine::Row({.children = {engine::Expanded({.child = teamText("이름", kTeamMuted, {}, 12)}),
                                            cell(162, teamText("역할", kTeamMuted, {}, 12)),
                                            cell(112, teamText("마지막 접속", kTeamMuted, {}, 12)),
                                            cell(72, teamText("사용", kTeamMuted, {}, 12))}})}));
    for (const auto& m : snapshot.members) {
      const bool change = c.canChange(m);
      auto select = [weak, id = m.userId] {
        if (weak) weak->setState([&] { weak->selectedUserId_ = id; });
      };
      WidgetRef name = engine::GestureDetector(
          {.key = pageKey("ide.members.select." + m.userId),
           .onTap = select,
           .child = engine::Row({.spacing = 10,
                                 .children = {membersAvatar(m.name, 32),
                                              engine::Expanded({.child = engine::Column(
                                                                    {.mainAxisSize = engine::MainAxisSize::min,
                                                                     .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                     .children = {engine::Text({.text = m.name,
                                                                                                .style = {.color = kTeamText, .fontSize = 14},
                                                                                                .softWrap = false,
                                                                                                .overflow = engine::TextOverflow::ellipsis,
                                                                                                .maxLines = 1}),
                                                                                  engine::Text({.text = m.email,
                                                                                                .style = {.color = kTeamMuted, .fontSize = 12},
                                                                                                .softWrap = false,
                                                                                                .overflow = engine::TextOverflow::ellipsis,
                                                                                                .maxLines = 1})}})})}})});
      std::function<void(const std::string&)> onRole;
      if (change) {
        onRole = [weak, m](const std::string& role) {
          if (weak) weak->start(discard(weak->widget().props.controller->setMember(m, role)));
        };
      }
      WidgetRef role = kit::Select<std::string>(
          {.key = pageKey("ide.members.role." + m.userId + "." + std::to_string(m.version) + "." +
                          std::to_string(c.settleCount())),
           .items = {{.value = "admin", .label = "Admin"}, {.value = "customer", .label = "고객"}},
           .value = m.role,
           .size = CoreSelectSize::sm,
           .enabled = change,
           .onChanged = std::move(onRole)});
      std::function<void(bool)> onSwitch;
      if (change) {
        onSwitch = [weak, m](bool on) {
          if (!weak) return;
          if (on) {
            weak->start(discard(weak->widget().props.controller->setMember(m, std::nullopt, true)));
          } else {
            weak->setState([&] { weak->disableTarget_ = m; });
          }
        };
      }
      WidgetRef inUse = kit::Toggle({.key = pageKey("ide.members.enabled." + m.userId),
                                     .value = m.enabled && !m.blocked,
                                     .onChanged = std::move(onSwitch),
                                     .size = CoreComponentSize::sm});
      const bool marked = chosen && chosen->userId == m.userId;
      rows.push_back(engine::Container(
          {.height = 61,
           .decoration = engine::BoxDecoration{.color = marked ? engine::Color(0xFF1D2A3F) : engine::Color(0x00000000),
                                               .border = engine::Border{.top = {.color = kTeamBorder, .width = 1}}},
           .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                 .children = {engine::Expanded({.child = std::move(name)}),
                                              cell(162, engine::Padding({.padding = engine::EdgeInsets{.right = 16},
                                                                         .child = std::move(role)})),
                                              cell(112, engine::GestureDetector(
                                                            {.onTap = select,
                                                             .child = teamText(customerIdeLastSeen(m.lastSeenAt, now),
                                                                               kTeamMuted,
                                                                               pageKey("ide.members.seen." + m.userId), 13)})),
                                              cell(72, engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                                      .child = std::move(inUse)}))}})}));
    }
    return engine::Container(
        {.key = pageKey("ide.members.roster"),
         .height = 344,
         .padding = engine::EdgeInsets{.left = 16, .right = 16},
         .decoration = engine::BoxDecoration{.color = kTeamPanel,
                                             .border = engine::Border::all(kTeamBorder),
                                             .borderRadius = engine::BorderRadius::circular(12)},
         // Built as they come into view: a roster of a thousand members scrolls as lightly
         // as one of ten.
         .child = wide(engine::ListView({.itemExtentBuilder = [](int i) { return i == 0 ? 39.0 : 61.0; },
                                         .itemCount = static_cast<int>(rows.size()),
                                         .itemBuilder = [rows = std::move(rows)](engine::BuildContext&, int i) {
                                           return rows[static_cast<std::size_t>(i)];
                                         }}),
                       620)});
  }

  WidgetRef inspector(const CustomerIdeMember& m) {
    engine::WidgetList rows;
    rows.push_back(engine::Row({.spacing = 12,
                                .children = {membersAvatar(m.name, 40),
                                             engine::Expanded({.child = engine::Column(
                                                                   {.mainAxisSize = engine::MainAxisSize::min,
                                                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                    .children = {teamText(m.name + " · " + m.roleLabel(), kTeamText, {}, 15, 600),
                                                                                 teamText(std::to_string(kIdeMemberPermissions.size()) +
                                                                                              "개 중 " + std::to_string(m.enabledPermissions()) +
                                                                                              "개 켜짐",
                                                                                          kTeamMuted, {}, 12)}})})}}));
    rows.push_back(engine::Container({.padding = engine::EdgeInsets::all(10),
                                      .decoration = engine::BoxDecoration{.color = engine::Color(0xFF1D2230),
                                                                          .borderRadius = engine::BorderRadius::circular(8)},
                                      .child = teamText("권한은 역할마다 정해져 있어요", kTeamMuted, {}, 12)}));
    for (const auto& [key, label] : kIdeMemberPermissions) {
      const auto found = m.permissions.find(std::string(key));
      const bool on = found != m.permissions.end() && found->second;
      rows.push_back(engine::Row(
          {.children = {engine::Expanded({.child = teamText(std::string(label), kTeamText, {}, 13)}),
                        engine::Semantics({.properties = {.label = std::string(label) + ": " + (on ? "허용" : "제한")},
                                           .child = kit::Toggle({.key = pageKey("ide.members.permission." + std::string(key)),
                                                                 .value = on,
                                                                 .enabled = false,
                                                                 .size = CoreComponentSize::sm})})}}));
    }
    return teamPanel(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 12,
                                     .children = std::move(rows)}),
                     pageKey("ide.members.inspector." + m.userId));
  }

  WidgetRef invitationsTab(CustomerIdeMembersController& c, const CustomerIdeMembers& snapshot) {
    auto weak = weak_.weak();
    const Microseconds now = c.now();
    engine::WidgetList rows;
    if (snapshot.invitations.empty()) rows.push_back(teamText("대기 중인 초대가 없어요.", kTeamMuted));
    // The two buttons share one right-aligned column, so that every row lines up with the
    // headings whatever the buttons' labels measure.
    constexpr double kActionsWidth = 176;
    if (!snapshot.invitations.empty()) {
      rows.push_back(engine::SizedBox(
          {.key = pageKey("ide.members.invitations.header"),
           .height = 39,
           .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                 .spacing = 8,
                                 .children = {engine::Expanded({.child = teamText("이메일", kTeamMuted, {}, 12)}),
                                              cell(124, teamText("역할", kTeamMuted, {}, 12)),
                                              cell(124, teamText("보낸 때", kTeamMuted, {}, 12)),
                                              cell(124, teamText("상태", kTeamMuted, {}, 12)),
                                              cell(kActionsWidth, engine::SizedBox({}))}})}));
    }
    for (const auto& invitation : snapshot.invitations) {
      std::function<void()> resend;
      std::function<void()> cancel;
      if (c.writable()) {
        resend = [weak, invitation] {
          if (weak) weak->start(discard(weak->widget().props.controller->resend(invitation)));
        };
        cancel = [weak, invitation] {
          if (weak) weak->start(discard(weak->widget().props.controller->cancel(invitation)));
        };
      }
      rows.push_back(engine::Container(
          {.height = 57,
           .decoration = engine::BoxDecoration{.border = engine::Border{.top = {.color = kTeamBorder, .width = 1}}},
           .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                 .spacing = 8,
                                 .children = {engine::Expanded({.child = teamText(invitation.email, kTeamText)}),
                                              cell(124, teamText(invitation.role == "admin" ? "Admin" : "고객", kTeamMuted)),
                                              cell(124, teamText(customerIdeLastSeen(invitation.createdAt, now), kTeamMuted)),
                                              cell(124, invitationStatus(invitation, now)),
                                              cell(kActionsWidth,
                                                   engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::end,
                                                                .spacing = 8,
                                                                .children = {views::TarvikButton(
                                                                                 {.key = pageKey("ide.members.resend." + invitation.id),
                                                                                  .label = "다시 보내기",
                                                                                  .onPressed = std::move(resend),
                                                                                  .height = 32}),
                                                                             views::TarvikButton(
                                                                                 {.key = pageKey("ide.members.cancel." + invitation.id),
                                                                                  .label = "취소",
                                                                                  .onPressed = std::move(cancel),
                                                                                  .quiet = true,
                                                                                  .height = 32})}}))}})}));
    }
    return teamPanel(wide(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                          .children = std::move(rows)})),
                     pageKey("ide.members.invitations"));
  }

  WidgetRef customersTab(const CustomerIdeMembers& snapshot) {
    auto weak = weak_.weak();
    engine::WidgetList rows;
    for (const auto& m : snapshot.members) {
      if (m.role != "customer") continue;
      const bool first = rows.empty();
      rows.push_back(engine::Container(
          {.height = 56,
           .decoration = engine::BoxDecoration{.border = engine::Border{
                                                   .top = {.color = first ? engine::Color(0x00000000) : kTeamBorder,
                                                           .width = first ? 0.0 : 1.0}}},
           .child = engine::Row(
               {.crossAxisAlignment = engine::CrossAxisAlignment::center,
                .spacing = 8,
                .children = {engine::Expanded({.child = teamText(m.businessName.empty() ? m.name : m.businessName, kTeamText)}),
                             cell(100, teamText("앱 " + std::to_string(m.projects.size()), kTeamMuted)),
                             views::TarvikButton({.key = pageKey("ide.members.customer." + m.userId),
                                                  .label = "공유 앱 보기",
                                                  .onPressed = [weak, m] {
                                                    if (weak) weak->setState([&] { weak->appsTarget_ = m; });
                                                  },
                                                  .height = 32})}})}));
    }
    if (rows.empty()) rows.push_back(teamText("연결된 고객 계정이 없어요.", kTeamMuted));
    return teamPanel(wide(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                          .children = std::move(rows)})));
  }

  // The controller's operations keep its busy state across their awaits, so they run to
  // their end even when the page goes; a write the server may have taken is never cut.
  static awaitable<void> discard(awaitable<bool> task) { co_await platform::runUncancellable(std::move(task)); }

  int tab_ = 0;
  std::optional<std::string> selectedUserId_;
  bool inviteOpen_ = false;
  std::optional<CustomerIdeMember> disableTarget_;
  std::optional<CustomerIdeMember> appsTarget_;
  platform::Subscription subscription_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<MembersPageState> weak_{this};
};

/// Owns the members controller of one user and workspace.
class MembersOwner final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerIdeWorkspaceController* workspaces = nullptr;
    std::string workspaceId;
  };
  explicit MembersOwner(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class MembersOwnerState final : public engine::State<MembersOwner> {
 public:
  void initState() override {
    CustomerIdeWorkspaceController* w = widget().props.workspaces;
    const std::string id = widget().props.workspaceId;
    controller_ = std::make_unique<CustomerIdeMembersController>(
        w->service(), id, w->userId(), w->currentUserId(),
        [w, id] {
          return w->remoteAllowed() && !w->accessRevoked() && w->selected() && w->selected()->id == id &&
                 w->selected()->role == "admin";
        },
        [w]() { return w->refresh(); });
    subscription_ = w->addListener([weak = weak_.weak()] {
      if (weak) weak->controller_->accessChanged();
    });
  }
  void dispose() override {
    subscription_ = {};
    controller_->dispose();
  }
  WidgetRef build(engine::BuildContext&) override { return CustomerIdeMembersPage({.controller = controller_.get()}); }

 private:
  std::unique_ptr<CustomerIdeMembersController> controller_;
  platform::Subscription subscription_;
  platform::WeakPtrFactory<MembersOwnerState> weak_{this};
};

std::unique_ptr<engine::StateBase> MembersOwner::createState() const { return std::make_unique<MembersOwnerState>(); }

}  // namespace

std::unique_ptr<engine::StateBase> CustomerIdeMembersPage::createState() const {
  return std::make_unique<MembersPageState>();
}

WidgetRef CustomerIdeMembersWorkspacePage::build(engine::BuildContext&) const {
  CustomerIdeWorkspaceController* w = props.workspaces;
  return engine::ListenableBuilder({.listenable = w, .builder = [w](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
    const auto& selected = w->selected();
    if (!selected || selected->role != "admin" || w->accessRevoked()) {
      return engine::Center({.child = teamText("관리자 권한을 확인해 주세요.", kTeamMuted, pageKey("ide.members.not_admin"))});
    }
    return MembersOwner({.key = pageKey(w->userId() + "|" + selected->id), .workspaces = w, .workspaceId = selected->id});
  }});
}

}  // namespace tarvik
