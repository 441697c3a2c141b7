#include "app/customer/team/customer_ide_invitation_inbox.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/cloud/workspace/customer_workspace_pages.hpp"
#include "app/customer/controllers/customer_ide_workspace_controller.hpp"
#include "app/customer/records/customer_ide_members.hpp"
#include "app/customer/team/team_look.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <exception>

namespace tarvik {

using engine::WidgetRef;

std::string customerIdeInboxRole(const CustomerIdeInvitation& invitation) {
  return invitation.role == "admin" ? "Admin" : "고객";
}

namespace {

std::string inboxExpiry(const CustomerIdeInvitation& invitation, Microseconds at) {
  if (invitation.expired(at)) return "만료됨";
  return std::to_string(invitation.daysLeft(at)) + "일 남음";
}

engine::Key inboxKey(std::string value) { return engine::ValueKey(std::move(value)); }

class InboxState final : public engine::State<CustomerIdeInvitationInbox> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.inbox");
    subscribe();
    live_ = live();
    if (!live_) loseAccess();
    startLoad({}, false);
  }

  void didUpdateWidget(const CustomerIdeInvitationInbox& old) override {
    if (old.props.changes != widget().props.changes) subscribe();
    if (old.props.service != widget().props.service || old.props.userId != widget().props.userId) {
      // Another inbox: whatever is running belongs to the old one.
      ++generation_;
      loading_ = false;
      snapshot_.reset();
      message_.reset();
      startLoad({}, false);
    }
    // A build follows an update by itself.
    reevaluate(false);
  }

  void dispose() override {
    mounted_ = false;
    ++generation_;
    subscription_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const bool live = this->live();
    engine::WidgetList children;
    children.push_back(teamText("현재 로그인한 이메일로 받은 초대예요. 수락하면 이 작업 공간에 참여해요.", kTeamMuted));
    if (loading_) {
      children.push_back(engine::Align({.alignment = engine::Alignment::centerLeft(),
                                        .child = kit::Loading({.key = inboxKey("ide.invitations.loading")})}));
    }
    if (message_) children.push_back(teamText(*message_, kTeamText, inboxKey("ide.invitations.message")));
    if (snapshot_ && live) {
      if (snapshot_->invitations.empty()) children.push_back(teamText("대기 중인 초대가 없어요.", kTeamMuted));
      for (const auto& invitation : snapshot_->invitations) children.push_back(row(invitation, live));
    }

    auto weak = weak_.weak();
    WidgetRef body = engine::SizedBox(
        {.width = 548,
         .child = kit::ShrinkWrapScrollView(
             {.maxHeight = 420,
              .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .spacing = 12,
                                       .children = std::move(children)})})});
    engine::WidgetList actions;
    actions.push_back(views::TarvikButton({.key = inboxKey("ide.invitations.refresh"),
                                           .label = "다시 확인",
                                           .onPressed = live && !loading_ ? std::function<void()>([weak] {
                                             if (weak) weak->startLoad({});
                                           })
                                                                          : std::function<void()>()}));
    actions.push_back(views::TarvikButton({.key = inboxKey("ide.invitations.close"),
                                           .label = "닫기",
                                           .onPressed = p.onClose,
                                           .primary = true}));
    return kit::DialogContent({.key = inboxKey("ide.invitations.inbox"),
                               .title = engine::Text("받은 초대"),
                               .content = std::move(body),
                               .actions = std::move(actions),
                               .style = teamDialogStyle(600)});
  }

 private:
  WidgetRef row(const CustomerIdeInvitation& invitation, bool live) {
    const Microseconds at = snapshot_->observedAt;
    const bool open = !loading_ && live && at < invitation.expiresAt;
    auto weak = weak_.weak();
    std::function<void()> accept;
    if (open) {
      accept = [weak, id = invitation.id] {
        if (weak) weak->startLoad(id);
      };
    }
    return teamPanel(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .spacing = 12,
         .children = {engine::Expanded(
                          {.child = engine::Column(
                               {.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .spacing = 4,
                                .children = {teamText(invitation.workspaceName.value_or(""), kTeamText, {}, 15, 600),
                                             teamText(customerIdeInboxRole(invitation) + " · " +
                                                          inboxExpiry(invitation, at),
                                                      kTeamMuted, inboxKey("ide.invitations.expiry." + invitation.id),
                                                      13)}})}),
                      views::TarvikButton({.key = inboxKey("ide.invitations.accept." + invitation.id),
                                           .label = "수락",
                                           .onPressed = std::move(accept),
                                           .primary = true,
                                           .height = 34})}}));
  }

  void subscribe() {
    subscription_ = {};
    if (auto* changes = widget().props.changes) {
      subscription_ = changes->addListener([weak = weak_.weak()] {
        if (weak) weak->reevaluate();
      });
    }
  }

  bool live() const {
    if (!mounted_) return false;
    try {
      const auto& p = widget().props;
      if (!p.currentUserId || !p.allowed) return false;
      const auto current = p.currentUserId();
      return current && *current == p.userId && p.allowed();
    } catch (...) {
      return false;
    }
  }

  bool current(std::uint64_t generation) const { return live() && generation == generation_; }

  /// Applies a change of access; nothing is read again when access comes back.
  void reevaluate(bool rebuild = true) {
    const bool now = live();
    if (now != live_) {
      live_ = now;
      if (!now) loseAccess();
    }
    if (rebuild) setState([] {});
  }

  void loseAccess() {
    ++generation_;
    snapshot_.reset();
    loading_ = false;
    message_ = CustomerIdeInvitationInbox::kSignedOut;
  }

  void startLoad(std::optional<std::string> accept, bool rebuild = true) {
    if (loading_ || !live()) return;
    const std::uint64_t g = ++generation_;
    loading_ = true;
    message_.reset();
    if (rebuild) setState([] {});
    start(load(weak_.weak(), g, std::move(accept), widget().props.service, widget().props.userId,
               widget().props.onAccepted));
  }

  static awaitable<void> load(platform::WeakPtr<InboxState> weak, std::uint64_t g, std::optional<std::string> accept,
                              UnconfiguredCustomerService* service, std::string userId,
                              std::function<awaitable<void>()> onAccepted) {
    bool failed = false;
    try {
      bool stop = false;
      if (accept) {
        // Joining, and the catalogue refresh after it, run to their end even when the inbox goes.
        co_await platform::runUncancellable(service->acceptIdeInvitation(*accept));
        if (!weak || !weak->current(g)) {
          stop = true;
        } else if (onAccepted) {
          co_await platform::runUncancellable(onAccepted());
        }
      }
      if (!stop && (!weak || !weak->current(g))) stop = true;
      if (!stop) {
        CustomerIdeInvitations reply = co_await service->ideInvitations();
        if (weak && weak->current(g)) {
          if (reply.userId != userId) throw platform::FormatError("Inbox identity changed");
          weak->setState([&] {
            weak->snapshot_ = std::move(reply);
            if (accept) weak->message_ = CustomerIdeInvitationInbox::kJoined;
          });
        }
      }
    } catch (...) {
      failed = true;
    }
    if (failed && weak && weak->current(g)) {
      weak->setState([&] {
        weak->snapshot_.reset();
        weak->message_ = CustomerIdeInvitationInbox::kFailed;
      });
    }
    if (weak && weak->mounted_ && weak->generation_ == g) weak->setState([&] { weak->loading_ = false; });
  }

  std::optional<CustomerIdeInvitations> snapshot_;
  bool loading_ = false;
  std::optional<std::string> message_;
  bool mounted_ = true;
  std::uint64_t generation_ = 0;
  bool live_ = false;
  platform::Subscription subscription_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<InboxState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerIdeInvitationInbox::createState() const {
  return std::make_unique<InboxState>();
}

awaitable<void> showCustomerIdeInvitations(engine::BuildContext& context, engine::Listenable* changes,
                                           std::function<bool()> allowed, UnconfiguredCustomerService& service,
                                           std::function<std::optional<std::string>()> currentUserId,
                                           std::string userId, std::function<awaitable<void>()> onAccepted) {
  kit::DialogBuilder builder = [changes, allowed = std::move(allowed), service = &service,
                                currentUserId = std::move(currentUserId), userId = std::move(userId),
                                onAccepted = std::move(onAccepted)](engine::BuildContext&) {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> WidgetRef {
      return CustomerIdeInvitationInbox({.service = service,
                                         .userId = userId,
                                         .currentUserId = currentUserId,
                                         .allowed = allowed,
                                         .changes = changes,
                                         .onAccepted = onAccepted,
                                         .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any(true)); }});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = teamDialogStyle(600)});
  co_await route->result<bool>();
}

awaitable<void> showCustomerIdeInvitations(engine::BuildContext& context, CustomerIdeWorkspaceController& workspaces) {
  auto* controller = &workspaces;
  return showCustomerIdeInvitations(context, controller, workspaces.remoteAllowedTest(), workspaces.service(),
                                    workspaces.currentUserId(), workspaces.userId(),
                                    [controller]() { return controller->refresh(); });
}

void showCustomerInvitationsOfWorkspace(engine::BuildContext& context, const CustomerInvitationsArgs& args) {
  if (!args.server) return;
  // The dialog is the navigator's: the page that asked may go before it closes.
  auto* navigator = engine::Navigator::maybeOf(context, true);
  if (!navigator) return;
  navigator->start(
      showCustomerIdeInvitations(context, args.controller, args.canAccept, *args.server, args.currentUserId, args.userId));
}

}  // namespace tarvik
