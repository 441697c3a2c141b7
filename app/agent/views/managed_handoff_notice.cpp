#include "app/agent/views/managed_handoff_notice.hpp"

#include "app/agent/views/managed_text.hpp"
#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/views/tarvik_alert.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/selection.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/settle.hpp"

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

engine::Key noticeKey(const std::string& suffix) { return engine::ValueKey("managed.handoff." + suffix); }

WidgetRef noticeButton(const std::string& key, std::string label, std::function<void()> onPressed) {
  const bool enabled = static_cast<bool>(onPressed);
  return kit::Button({.key = noticeKey(key),
                      .child = engine::Text(std::move(label)),
                      .onPressed = std::move(onPressed),
                      .enabled = enabled,
                      .variant = CoreButtonVariant::primary,
                      .size = CoreComponentSize::md});
}

}  // namespace

WidgetRef ManagedHandoffNotice::build(engine::BuildContext&) const {
  auto* host = props.host;
  auto c = host ? host->conversation(props.sessionId) : nullptr;
  if (!c || !c->handoff) return engine::SizedBox({});
  const auto& state = *c->handoff;
  const bool isSource = c->id == state.sourceSessionId;
  const bool ended = c->stopping || c->shutDown;
  WidgetList parts;
  switch (state.phase) {
    case ManagedHandoffPhase::receiving:
      parts.push_back(views::TarvikAlert({.title = state.receivingProviderLabel + " 에 넘기고 있어요",
                                          .message = std::string("응답을 확인할 때까지 두 세션의 파일·명령 실행을 멈춰요."),
                                          .tone = views::TarvikAlertTone::info}));
      break;
    case ManagedHandoffPhase::failed: {
      parts.push_back(views::TarvikAlert({.title = state.receivingProviderLabel + " 에 넘기지 못했어요",
                                          .message = state.errorText.value_or("응답을 확인하지 못했어요."),
                                          .tone = views::TarvikAlertTone::danger}));
      WidgetList buttons;
      if (isSource && !ended) {
        const bool idle = !host->starting();
        buttons.push_back(noticeButton("retry", "다시 시도", idle ? std::function<void()>([this] {
          if (props.onOpenDialog) props.onOpenDialog(false);
        })
                                                                  : nullptr));
        const bool back = idle && (host->canSend(*c) || host->canHandoff(*c));
        const auto id = c->id;
        buttons.push_back(noticeButton("original", "원래 세션으로", back ? std::function<void()>([this, host, id] {
          try {
            host->dismissHandoffFailure(id);
          } catch (const std::exception&) {
            return;
          }
          if (props.onSelect) props.onSelect(id);
        })
                                                                         : nullptr));
      }
      parts.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
      break;
    }
    case ManagedHandoffPhase::review:
    case ManagedHandoffPhase::ready: {
      const auto target = isSource ? state.receivingSessionId : state.sourceSessionId;
      parts.push_back(views::TarvikAlert(
          {.title = isSource ? state.sourceProviderLabel + " 의 원래 세션이에요 (읽기 전용)"
                             : state.sourceProviderLabel + " 세션에서 이어받았어요",
           .message = isSource ? state.receivingProviderLabel + " 로 이어받은 뒤 쓰기를 멈췄어요. 기록은 그대로 볼 수 있어요."
                               : std::string("원래 세션은 쓰기를 멈췄고, 언제든 다시 열어 볼 수 있어요."),
           .tone = views::TarvikAlertTone::info,
           .action = noticeButton("navigate", isSource ? "이어받은 세션으로" : "원래 세션 열기", [this, target] {
             if (props.onSelect) props.onSelect(target);
           })}));
      break;
    }
  }
  if (state.summary) {
    parts.push_back(managedText("이렇게 이해했어요. 맞으면 이어서 할게요.", {.color = kManagedSecondaryColor, .size = 13}));
    WidgetList rows;
    const std::vector<std::tuple<const char*, CoreBadgeTone, std::string>> lines{
        {"끝난 것", CoreBadgeTone::success, state.summary->completed},
        {"남은 것", CoreBadgeTone::info, state.summary->remaining},
        {"지킬 것", CoreBadgeTone::warning, state.summary->rules},
        {"고칠 파일", CoreBadgeTone::neutral, state.summary->files}};
    for (const auto& [badge, tone, value] : lines) {
      rows.push_back(engine::Row(
          {.crossAxisAlignment = engine::CrossAxisAlignment::start,
           .spacing = 12,
           .children = {kit::Badge({.tone = tone, .label = engine::Text(badge), .showDot = true}),
                        engine::Expanded({.child = engine::SelectionArea({.child = managedText(value, {.size = 13})})})}}));
    }
    parts.push_back(engine::Container({.key = noticeKey("summary"),
                                       .padding = engine::EdgeInsets::all(24),
                                       .decoration = engine::BoxDecoration{.color = engine::Color(0xFF1D2025),
                                                                           .borderRadius = engine::BorderRadius::circular(14)},
                                       .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                .spacing = 12,
                                                                .children = std::move(rows)})}));
    if (state.phase == ManagedHandoffPhase::review) {
      const bool allowed = !isSource && !ended;
      const auto id = c->id;
      auto confirm = [host, id] {
        host->start(platform::awaitSettled(host->continueHandoff(id), "tarvik.agent.handoff",
                                           "a failed confirmation shows on the conversation"));
      };
      parts.push_back(engine::Wrap(
          {.spacing = 8,
           .runSpacing = 8,
           .children = {noticeButton("continue", "맞아요, 계속",
                                     allowed ? std::function<void()>(confirm)
                                             : nullptr),
                        noticeButton("revise", "고칠게요", allowed ? std::function<void()>([this] {
                          if (props.onOpenDialog) props.onOpenDialog(true);
                        })
                                                                   : nullptr)}}));
    }
  }
  return engine::Column({.key = noticeKey("notice"),
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 14,
                         .children = std::move(parts)});
}

}  // namespace tarvik
