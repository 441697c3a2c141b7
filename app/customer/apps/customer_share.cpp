#include "app/customer/apps/customer_share.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/periodic.hpp"
#include "app/cloud/workspace/customer_artwork.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/apps/customer_apps_look.hpp"
#include "app/customer/apps/customer_publishing.hpp"
#include "app/customer/apps/customer_share_qr.hpp"

#include "app/design/components/display/loading.hpp"
#include "app/design/components/overlay/dialog.hpp"

#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/selection.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <cmath>
#include <utility>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr std::string_view kShareCopied = "링크를 복사했어요.";
constexpr std::string_view kShareCopiedForKakao =
    "링크를 복사했어요. 카카오톡에서 받을 사람의 채팅방에 붙여넣어 보내 주세요.";
constexpr std::string_view kShareCopyFailed = "복사하지 못했어요. 링크를 선택해 직접 복사해 주세요.";

engine::Key shareKey(std::string name) { return engine::ValueKey(std::move(name)); }

struct ShareMessage {
  std::string projectId;
  std::string text;
};

class CustomerShareState final : public engine::State<CustomerShare> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.share");
    listener_ = controller().addListener([weak = weak_.weak()] {
      if (weak && weak->mounted()) weak->setState();
    });
    expiryTimer_ = startPeriodic(context().binding().scheduler().clock(), std::chrono::seconds(1), [weak = weak_.weak()] {
      if (weak) weak->tick();
    });
  }

  void dispose() override {
    expiryTimer_ = {};
    listener_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder(
        {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
          const double width = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 0.0;
          return page(width);
        }});
  }

 private:
  CustomerController& controller() const { return *widget().props.controller; }
  platform::WallTime now() const { return context().binding().scheduler().clock().wallNow(); }
  std::optional<std::string> activeLink() const { return customerActiveShareLink(controller(), now()); }

  std::optional<std::string> messageFor(const CustomerProject* project) const {
    if (!project || !message_ || message_->projectId != project->id) return std::nullopt;
    return message_->text;
  }

  bool canCopy() const { return activeLink() && !controller().busy() && !copying_; }

  // --- actions ---

  void tick() {
    if (!mounted()) return;
    const CustomerProject* project = controller().project();
    std::optional<std::string> status = project ? std::optional(customerShareStatus(*project, now())) : std::nullopt;
    if (status == lastStatus_) return;
    setState([&] { lastStatus_ = std::move(status); });
  }

  void share(bool enabled) {
    setState([&] { message_.reset(); });
    // The switch runs to its end even when the panel goes.
    start(platform::runUncancellable(controller().share(enabled)));
  }

  void copy(bool forKakao) {
    const std::optional<std::string> link = activeLink();
    if (!link || controller().busy() || copying_) return;
    const CustomerProject* project = controller().project();
    if (!project) return;
    setState([&] { copying_ = true; });
    engine::Clipboard* clipboard = &context().binding().platformDispatcher().clipboard();
    start(copyTo(weak_.weak(), clipboard, *link, project->id, forKakao));
  }

  static awaitable<void> copyTo(platform::WeakPtr<CustomerShareState> self, engine::Clipboard* clipboard, std::string link,
                                std::string projectId, bool forKakao) {
    bool copied = false;
    try {
      co_await clipboard->setText(std::move(link));
      copied = true;
    } catch (const std::exception&) {
      copied = false;
    }
    if (!self || !self->mounted()) co_return;
    self->setState([&] {
      const CustomerProject* current = self->controller().project();
      if (current && current->id == projectId) {
        const std::string_view text = !copied ? kShareCopyFailed : forKakao ? kShareCopiedForKakao : kShareCopied;
        self->message_ = ShareMessage{.projectId = projectId, .text = std::string(text)};
      }
      self->copying_ = false;
    });
  }

  std::function<void()> whenCopyAllowed(bool forKakao) {
    if (!canCopy()) return {};
    return [weak = weak_.weak(), forKakao] {
      if (weak) weak->copy(forKakao);
    };
  }

  // --- layout ---

  WidgetRef page(double width) {
    const CustomerProject* project = controller().project();
    if (project && linkPageProjectId_ != project->id) {
      const std::string id = project->id;
      return CustomerPublishing({.projectId = project->id,
                                 .projectName = project->name,
                                 .activeLink = activeLink(),
                                 .onCopy = whenCopyAllowed(false),
                                 .onOpenLink =
                                     [weak = weak_.weak(), id] {
                                       if (weak && weak->mounted()) weak->setState([&] { weak->linkPageProjectId_ = id; });
                                     },
                                 .message = messageFor(project)});
    }
    const double side = width >= 600 ? 36 : 20;
    WidgetList children;
    children.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = CustomerButton({.key = shareKey("share.back"),
                                  .label = "공유 · 출시로",
                                  .onPressed =
                                      [weak = weak_.weak()] {
                                        if (weak && weak->mounted()) weak->setState([&] { weak->linkPageProjectId_.reset(); });
                                      },
                                  .quiet = true,
                                  .height = 32})}));
    children.push_back(PublicationHeading({.name = project ? project->name : std::string(), .title = "공유 · 출시"}));
    if (!project) {
      children.push_back(noApp());
    } else if (width >= CustomerShare::kSideBySideFrom) {
      children.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                      .spacing = 16,
                                      .children = {engine::Expanded({.child = linkPanel(*project)}),
                                                   engine::SizedBox({.width = CustomerShare::kQrPanelWidth,
                                                                     .child = qrPanel()})}}));
    } else {
      children.push_back(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                         .spacing = 16,
                                         .children = {linkPanel(*project), qrPanel()}}));
    }
    if (auto message = messageFor(project)) children.push_back(appsLiveMessage(*message));
    children.push_back(appsComingSoonLine());
    return engine::SingleChildScrollView(
        {.child = engine::Padding({.padding = engine::EdgeInsets::fromLTRB(side, 30, side, 30),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 16,
                                                            .children = std::move(children)})})});
  }

  WidgetRef noApp() {
    return CustomerPanel(
        {.child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::start,
              .spacing = 10,
              .children = {publicationText("먼저 앱을 만들어 주세요.", {.size = 16, .weight = engine::FontWeight::w700}),
                           publicationText("앱을 만든 뒤 미리보기 링크로 공유할 수 있어요.", {.color = kAppsMuted, .size = 13}),
                           CustomerButton({.key = shareKey("share.apps"),
                                           .label = "내 앱으로 가기",
                                           .onPressed = [c = &controller()] { c->navigate(CustomerPage::apps); },
                                           .primary = true,
                                           .height = 40})}}),
         .contentInset = engine::EdgeInsets::all(24),
         .color = kAppsPanel,
         .radius = 16});
  }

  WidgetRef statusChip(const CustomerProject& project, bool active) {
    const AppsToneColours colours = appsToneColours(active ? AppsTone::active : AppsTone::neutral);
    return engine::Container(
        {.key = shareKey("share.status"),
         .padding = engine::EdgeInsets::symmetric(10, 4),
         .decoration = engine::BoxDecoration{.color = colours.fill, .borderRadius = engine::BorderRadius::circular(999)},
         .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::center,
                               .spacing = 6,
                               .children = {CustomerWorkspaceIcon({.name = active ? "share-green-dot" : "share-dot", .size = 8}),
                                            publicationText(customerShareStatus(project, now()),
                                                            {.color = colours.ink,
                                                             .height = 1.3,
                                                             .size = 12,
                                                             .weight = engine::FontWeight::w600})}})});
  }

  WidgetRef linkPanel(const CustomerProject& project) {
    const std::optional<std::string> link = activeLink();
    const bool busy = controller().busy();
    WidgetRef box;
    if (link) {
      box = engine::SelectionArea({.child = engine::Text({.key = shareKey("share.link"),
                                                          .text = publicationUrlLabel(*link),
                                                          .style = publicationTextStyle({.size = 13, .mono = true}),
                                                          .overflow = engine::TextOverflow::ellipsis,
                                                          .maxLines = 1})});
    } else {
      box = publicationText(project.shareUrl ? "링크가 만료됐어요. 다시 만들어 주세요." : "아직 공유 링크가 없어요",
                            {.key = shareKey("share.link"), .color = kAppsMuted, .size = 13});
    }
    std::function<void()> create;
    if (!busy && controller().canShare()) {
      create = [weak = weak_.weak()] {
        if (weak && weak->mounted()) weak->share(true);
      };
    }
    std::function<void()> close;
    if (!busy && project.shareUrl) {
      close = [weak = weak_.weak()] {
        if (weak && weak->mounted()) weak->share(false);
      };
    }
    WidgetList children{
        engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                     .spacing = 10,
                     .children = {engine::Expanded({.child = publicationText(
                                                        "미리보기 링크", {.size = 18, .weight = engine::FontWeight::w700})}),
                                  statusChip(project, link.has_value())}}),
        publicationText("받은 사람이 휴대폰에서 바로 눌러 볼 수 있어요. 로그인은 필요 없어요.", {.color = kAppsMuted, .size = 13}),
        engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                     .spacing = 8,
                     .children = {engine::Expanded({.child = engine::Container(
                                                        {.padding = engine::EdgeInsets::symmetric(14, 11),
                                                         .decoration = engine::BoxDecoration{
                                                             .color = kAppsInset, .borderRadius = engine::BorderRadius::circular(10)},
                                                         .child = std::move(box)})}),
                                  CustomerButton({.key = shareKey("share.copy"),
                                                  .label = "복사",
                                                  .onPressed = whenCopyAllowed(false),
                                                  .primary = true,
                                                  .height = 40,
                                                  .leading = CustomerWorkspaceIcon({.name = "share-copy", .size = 16})})}}),
        engine::Wrap({.spacing = 8,
                      .runSpacing = 8,
                      .children = {CustomerButton({.key = shareKey("share.kakao"),
                                                   .label = "카카오톡으로 보내기",
                                                   .onPressed = whenCopyAllowed(true),
                                                   .height = 40}),
                                   CustomerButton({.key = shareKey("share.create"),
                                                   .label = project.shareUrl ? "링크 다시 만들기" : "링크 만들기",
                                                   .onPressed = std::move(create),
                                                   .height = 40}),
                                   CustomerButton({.key = shareKey("share.close"),
                                                   .label = "링크 닫기",
                                                   .onPressed = std::move(close),
                                                   .quiet = true,
                                                   .height = 40})}})};
    if (busy) {
      children.push_back(engine::Semantics({.key = shareKey("share.progress"),
                                            .properties = {.label = std::string("공유 링크 처리 중")},
                                            .excludeSemantics = true,
                                            .child = kit::Progress({})}));
    }
    return CustomerPanel({.key = shareKey("share.link-panel"),
                          .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                   .spacing = 14,
                                                   .children = std::move(children)}),
                          .contentInset = engine::EdgeInsets::all(24),
                          .color = kAppsPanel,
                          .radius = 16});
  }

  WidgetRef qrPanel() {
    const std::optional<std::string> link = activeLink();
    WidgetRef code;
    if (link) {
      code = CustomerShareQr({.key = shareKey("share.qr"), .link = *link});
    } else {
      code = engine::Container(
          {.key = shareKey("share.qr-placeholder"),
           .width = CustomerShareQr::kSide,
           .height = CustomerShareQr::kSide,
           .alignment = engine::Alignment::center(),
           .decoration = engine::BoxDecoration{.color = kAppsInset, .borderRadius = engine::BorderRadius::circular(12)},
           .child = engine::Text({.text = "링크를 만들면\nQR 코드가 나타나요.",
                                  .style = publicationTextStyle({.color = kAppsMuted, .size = 12}),
                                  .textAlign = engine::TextAlign::center})});
    }
    return CustomerPanel(
        {.key = shareKey("share.qr-panel"),
         .child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::center,
              .spacing = 16,
              .children = {engine::SizedBox({.width = std::numeric_limits<double>::infinity(),
                                             .child = publicationText("휴대폰으로 열기",
                                                                      {.size = 18, .weight = engine::FontWeight::w700})}),
                           std::move(code)}}),
         .contentInset = engine::EdgeInsets::all(24),
         .color = kAppsPanel,
         .radius = 16});
  }

  std::optional<ShareMessage> message_;
  bool copying_ = false;
  std::optional<std::string> lastStatus_;
  std::optional<std::string> linkPageProjectId_;
  platform::Subscription listener_;
  platform::Subscription expiryTimer_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerShareState> weak_{this};
};

}  // namespace

std::string customerShareStatus(const CustomerProject& project, platform::WallTime now) {
  if (!project.shareUrl) return "닫힘";
  if (!project.shareExpiresAt || now >= *project.shareExpiresAt) return "만료됨";
  constexpr long long kDay = 86'400;
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(*project.shareExpiresAt - now).count();
  const long long days = (seconds + kDay - 1) / kDay;
  return "열림 · " + std::to_string(days) + "일";
}

std::optional<std::string> customerActiveShareLink(const CustomerController& controller, platform::WallTime now) {
  if (!controller.canShare()) return std::nullopt;
  const CustomerProject* project = controller.project();
  if (!project || !project->shareUrl || !project->shareExpiresAt || !(now < *project->shareExpiresAt)) return std::nullopt;
  return project->shareUrl;
}

std::unique_ptr<engine::StateBase> CustomerShare::createState() const { return std::make_unique<CustomerShareState>(); }

void showCustomerPhoneDialog(engine::BuildContext& context, CustomerController& controller) {
  CustomerController* c = &controller;
  kit::DialogBuilder builder = [c](engine::BuildContext&) -> WidgetRef {
    return engine::Builder({.builder = [c](engine::BuildContext& inner) -> WidgetRef {
      return CustomerDialog(
          {.key = shareKey("share.phone-dialog"),
           .children = {publicationText("휴대폰으로 열기", {.size = 18, .weight = engine::FontWeight::w700}),
                        publicationText("공유 화면에서 미리보기 링크를 복사해 휴대폰으로 보내 주세요. 받은 링크는 휴대폰 "
                                        "브라우저에서 열 수 있어요.",
                                        {.color = kAppsMuted}),
                        engine::Row({.spacing = 8,
                                     .children = {engine::Spacer(),
                                                  CustomerButton({.key = shareKey("share.phone-dialog.close"),
                                                                  .label = "닫기",
                                                                  .onPressed =
                                                                      [&inner] { kit::closeDialogRouteOf(inner, std::any()); },
                                                                  .height = 40}),
                                                  CustomerButton({.key = shareKey("share.phone-dialog.share"),
                                                                  .label = "공유 링크 확인",
                                                                  .onPressed =
                                                                      [&inner, c] {
                                                                        kit::closeDialogRouteOf(inner, std::any());
                                                                        c->navigate(CustomerPage::share);
                                                                      },
                                                                  .primary = true,
                                                                  .height = 40})}})},
           .maxWidth = 520});
    }});
  };
  kit::showDialog(std::move(builder), context);
}

}  // namespace tarvik
