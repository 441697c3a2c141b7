#include "app/shell/workspace_resources_notices.hpp"

#include "app/builder/builder_session_store.hpp"
#include "app/cloud/customer_controller.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "platform/async/awaitable.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

engine::Key noticeKey(const std::string& value) { return engine::ValueKey(value); }

const engine::Color kStripBackground{0xFF2A2414};
const engine::Color kStripText{0xFFFFE3A3};

engine::WidgetRef stripLine(std::string text, engine::Key key = {}) {
  return engine::Text({.key = std::move(key), .text = std::move(text), .style = {.color = kStripText, .fontSize = 13}});
}

}  // namespace

std::optional<std::string> LocalWorkspaceStatus::quarantineText(std::size_t count) {
  if (count == 0) return std::nullopt;
  return "저장된 작업 기록 " + std::to_string(count) + "개를 읽지 못해 따로 보관했어요. 나머지 기록은 그대로 열었어요.";
}

engine::WidgetRef LocalWorkspaceStatus::build(engine::BuildContext&) const {
  const Props p = props;
  return engine::ListenableBuilder(
      {.listenable = p.store,
       .builder = [p](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
         const auto& saveError = p.store->saveError();
         const auto quarantine = quarantineText(p.quarantinedSessions);
         engine::WidgetList lines;
         if (saveError || p.restoredOffline) {
           engine::WidgetList row{engine::Flexible({.child = stripLine(saveError ? *saveError : kOfflineText,
                                                                        noticeKey("tarvik.workspace.status.text"))})};
           if (saveError) {
             BuilderSessionStore* store = p.store;
             row.push_back(views::TarvikButton({.key = noticeKey("tarvik.workspace.status.retry_save"),
                                                .label = "저장 다시 시도",
                                                .onPressed = [store] { store->retrySave(); },
                                                .height = 32}));
           }
           lines.push_back(engine::Row({.spacing = 12, .children = std::move(row)}));
         }
         if (quarantine) lines.push_back(stripLine(*quarantine, noticeKey("tarvik.workspace.status.quarantined")));
         if (lines.empty()) return p.sessions ? p.sessions : engine::SizedBox({});
         engine::WidgetRef strip = engine::ColoredBox(
             {.key = noticeKey("tarvik.workspace.status"),
              .color = kStripBackground,
              .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(16, 8),
                                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .spacing = 6,
                                                                 .children = std::move(lines)})})});
         return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = {strip, engine::Expanded({.child = p.sessions ? p.sessions
                                                                                          : engine::SizedBox({})})}});
       }});
}

DesktopConnectionNoticeText desktopConnectionNoticeText(CustomerConnectionStatus status,
                                                        const std::optional<std::string>& message) {
  switch (status) {
    case CustomerConnectionStatus::online:
      return {};
    case CustomerConnectionStatus::reconnected:
      return {"다시 연결됐어요", "권한을 다시 확인했어요. 로컬 작업은 그대로 유지돼요."};
    case CustomerConnectionStatus::requiresAuthentication:
      return {"계정 권한을 다시 확인해 주세요", message.value_or("작업을 저장한 뒤 다시 로그인해 주세요.")};
    case CustomerConnectionStatus::offline:
      return {"인터넷 연결이 끊겼어요",
              "코드 편집, 터미널, 미리보기는 계속 쓸 수 있어요. AI 채팅, 배포, 외부 에이전트와 공유는 다시 연결되면 "
              "돌아와요."};
  }
  return {};
}

namespace {

const char* connectionStatusName(CustomerConnectionStatus status) {
  switch (status) {
    case CustomerConnectionStatus::online:
      return "online";
    case CustomerConnectionStatus::offline:
      return "offline";
    case CustomerConnectionStatus::reconnected:
      return "reconnected";
    case CustomerConnectionStatus::requiresAuthentication:
      return "requiresAuthentication";
  }
  return "online";
}

views::TarvikAlertTone connectionTone(CustomerConnectionStatus status) {
  switch (status) {
    case CustomerConnectionStatus::reconnected:
      return views::TarvikAlertTone::success;
    case CustomerConnectionStatus::requiresAuthentication:
      return views::TarvikAlertTone::danger;
    default:
      return views::TarvikAlertTone::warning;
  }
}

}  // namespace

engine::WidgetRef desktopConnectionNoticeView(const DesktopConnectionNoticeState& n, engine::BuildContext& context) {
  const auto status = n.status;
  if (status == CustomerConnectionStatus::online) return engine::SizedBox({});
  const auto text = desktopConnectionNoticeText(status, n.message);
  const bool checking = n.checking;
  const auto retry = [&] {
    return views::TarvikButton({.key = noticeKey("desktop.connection.retry"),
                                .label = checking ? "확인 중…" : "다시 연결",
                                .onPressed = checking ? std::function<void()>{} : n.recheck,
                                .height = 32});
  };
  engine::WidgetRef actions;
  if (status == CustomerConnectionStatus::reconnected) {
    actions = views::TarvikButton(
        {.key = noticeKey("desktop.connection.sessions"), .label = "세션 보기", .onPressed = n.showSessions, .height = 32});
  } else {
    engine::WidgetList buttons;
    if (status == CustomerConnectionStatus::requiresAuthentication) {
      buttons.push_back(views::TarvikButton(
          {.key = noticeKey("desktop.connection.save"), .label = "모두 저장", .onPressed = n.saveAll, .height = 32}));
      buttons.push_back(views::TarvikButton({.key = noticeKey("desktop.connection.signIn"),
                                             .label = "다시 로그인",
                                             .onPressed = checking ? std::function<void()>{} : n.signInAgain,
                                             .primary = true,
                                             .height = 32}));
    }
    buttons.push_back(retry());
    actions = engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  }
  const double textScale = engine::MediaQuery::textScaleFactorOf(context);
  const std::string alertKey = std::string("desktop.connection.") + connectionStatusName(status);
  const auto tone = connectionTone(status);
  const auto message = n.message;
  const bool showMessage = message && status != CustomerConnectionStatus::requiresAuthentication;
  return engine::LayoutBuilder(
      {.builder = [=](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
        const bool below = DesktopConnectionNotice::compact(constraints.maxWidth, textScale);
        engine::WidgetList parts{views::TarvikAlert({.key = noticeKey(alertKey),
                                                     .title = text.title,
                                                     .message = text.body,
                                                     .tone = tone,
                                                     .action = below ? nullptr : actions})};
        if (below) parts.push_back(engine::Align({.alignment = engine::Alignment::centerLeft(), .child = actions}));
        if (showMessage) {
          parts.push_back(engine::Text({.key = noticeKey("desktop.connection.error"),
                                        .text = *message,
                                        .style = {.color = engine::Color(0xFFFF8A80), .fontSize = 13}}));
        }
        return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                               .spacing = 8,
                               .children = std::move(parts)});
      }});
}

namespace {

engine::WidgetRef connectionNotice(const DesktopConnectionNotice::Props& p, engine::BuildContext& context) {
  CustomerController& c = *p.controller;
  CustomerController* controller = p.controller;
  return desktopConnectionNoticeView({.status = c.connectionStatus(),
                                      .message = c.message(),
                                      .checking = c.checkingConnection(),
                                      .recheck = [controller] { controller->start(controller->recheckConnection()); },
                                      .signInAgain = p.signInAgain,
                                      .saveAll = p.saveAll,
                                      .showSessions = p.showSessions},
                                     context);
}

}  // namespace

engine::WidgetRef DesktopConnectionNotice::build(engine::BuildContext&) const {
  const Props p = props;
  return engine::ListenableBuilder(
      {.listenable = p.controller,
       .builder = [p](engine::BuildContext& context, const engine::WidgetRef&) -> engine::WidgetRef {
         return connectionNotice(p, context);
       }});
}

}  // namespace tarvik
