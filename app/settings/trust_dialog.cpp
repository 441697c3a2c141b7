#include "app/settings/trust_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/settings/trust_store.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/workspace/repository_resolver.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <boost/asio/this_coro.hpp>

namespace tarvik {

namespace trust_dialog_detail {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;
using kit::Theme;

constexpr const char* kRiskTitle = "신뢰하면 이 저장소의 코드가 내 권한으로 실행돼요";
constexpr const char* kRiskText =
    "에이전트가 확인 없이 파일을 고치고 명령을 실행해요. 저장소가 담고 온 훅 · MCP 서버 · 프로젝트 설정도 모델을 부르기 "
    "전에 실행돼요. 출처를 아는 저장소만 신뢰하세요.";
constexpr const char* kRestrictedText =
    "제한 모드는 읽기 전용으로 실행해요. 파일을 고치지 못하고, 저장소의 훅 · MCP 서버 · 프로젝트 설정은 읽지 않아요.";

engine::Color trustColor(BuildContext& context, const CoreColor& color) {
  return kit::CoreColorToToolkit::toValue(Theme::of(context).colorScheme().resolve(color));
}

engine::TextStyle trustTextStyle(BuildContext& context, const CoreTextStyle& style, const CoreColor& color) {
  return kit::CoreTextStyleToToolkit::toValue(style, Theme::of(context), trustColor(context, color));
}

/// A label (small, semi-bold, muted) above its value in monospace.
WidgetRef trustFact(BuildContext& context, std::string label, std::string value, const char* key) {
  const auto& theme = Theme::of(context);
  engine::TextStyle labelStyle =
      trustTextStyle(context, theme.typography().labelSmall, theme.colorScheme().onSurfaceSubtle());
  labelStyle.fontWeight = engine::FontWeight::w600;
  engine::TextStyle valueStyle = views::tarvikFontStyle(views::kTarvikGeistMono);
  valueStyle.color = trustColor(context, theme.colorScheme().onSurface());
  valueStyle.fontSize = 13;
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                         .spacing = 2,
                         .children = {engine::Text({.text = std::move(label), .style = labelStyle}),
                                      engine::Text({.key = engine::ValueKey(std::string(key)),
                                                    .text = std::move(value),
                                                    .style = valueStyle})}});
}

WidgetRef trustButton(const char* key, std::string label, CoreButtonVariant variant, std::function<void()> onPressed,
                      bool enabled, engine::FocusNode* focus) {
  return kit::Button({.key = engine::ValueKey(std::string(key)),
                      .child = engine::Text(std::move(label)),
                      .onPressed = std::move(onPressed),
                      .enabled = enabled,
                      .variant = variant,
                      .size = CoreComponentSize::sm,
                      .focusNode = focus});
}

}  // namespace trust_dialog_detail

engine::WidgetRef WorkspaceTrustCard::build(engine::BuildContext& context) const {
  using namespace trust_dialog_detail;
  const auto& theme = Theme::of(context);
  WidgetList items{trustFact(context, "경로", displayRepositoryPath(props.path), "tarvik.workspace_trust.card.path")};
  if (props.remote) {
    items.push_back(
        trustFact(context, "원격", displayRemoteUrl(*props.remote), "tarvik.workspace_trust.card.remote"));
  }
  items.push_back(views::TarvikAlert({.key = engine::ValueKey(std::string("tarvik.workspace_trust.card.risk")),
                                      .title = kRiskTitle,
                                      .message = std::string(kRiskText),
                                      .tone = views::TarvikAlertTone::warning}));
  const bool restrictable = static_cast<bool>(props.onRestrict);
  if (restrictable) {
    items.push_back(engine::Text(
        {.key = engine::ValueKey(std::string("tarvik.workspace_trust.card.restricted_note")),
         .text = props.restrictedNote.value_or(kRestrictedText),
         .style = trustTextStyle(context, theme.typography().bodySmall, theme.colorScheme().onSurfaceSubtle())}));
  }
  const bool restrictEnabled = restrictable && !props.restrictedNote;
  WidgetList buttons{trustButton("tarvik.workspace_trust.card.trust", props.trustLabel, CoreButtonVariant::primary,
                                 props.onTrust, static_cast<bool>(props.onTrust), nullptr)};
  if (restrictable) {
    buttons.push_back(trustButton("tarvik.workspace_trust.card.restrict", "제한 모드로 계속", CoreButtonVariant::outline,
                                  restrictEnabled ? props.onRestrict : std::function<void()>{}, restrictEnabled,
                                  restrictEnabled ? props.safeFocus : nullptr));
  }
  buttons.push_back(trustButton("tarvik.workspace_trust.card.cancel", "취소", CoreButtonVariant::ghost, props.onCancel,
                                static_cast<bool>(props.onCancel), restrictEnabled ? nullptr : props.safeFocus));
  items.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
  return engine::Column({.key = engine::ValueKey(std::string("tarvik.workspace_trust.card")),
                         .mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 12,
                         .children = std::move(items)});
}

std::unique_ptr<engine::StateBase> WorkspaceTrustDialog::createState() const {
  return std::make_unique<WorkspaceTrustDialogState>();
}

void WorkspaceTrustDialogState::initState() {
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    auto* self = alive.get();
    if (self && self->mounted() && self->safe_.context() != nullptr) self->safe_.requestFocus();
  });
}

void WorkspaceTrustDialogState::dispose() { weak_.invalidate(); }

void WorkspaceTrustDialogState::answer(std::optional<WorkspaceTrust> answer) {
  if (widget().props.onAnswer) widget().props.onAnswer(answer);
}

engine::WidgetRef WorkspaceTrustDialogState::build(engine::BuildContext& context) {
  using namespace trust_dialog_detail;
  const auto& props = widget().props;
  const auto& options = props.options;
  WidgetRef card = WorkspaceTrustCard(
      {.path = props.path,
       .remote = props.remote,
       .onTrust = [this] { answer(WorkspaceTrust::trusted); },
       .onRestrict = options.allowRestrict ? std::function<void()>([this] { answer(WorkspaceTrust::untrusted); })
                                           : std::function<void()>{},
       .onCancel = [this] { answer(std::nullopt); },
       .restrictedNote = options.restrictedNote,
       .safeFocus = &safe_,
       .trustLabel = options.trustLabel});
  const double windowHeight = engine::MediaQuery::sizeOf(context).height;
  WidgetRef dialog = kit::DialogContent(
      {.key = engine::ValueKey(std::string("tarvik.workspace_trust.dialog")),
       .title = engine::Text(options.title),
       .content = kit::ShrinkWrapScrollView({.maxHeight = windowHeight * 0.75, .child = std::move(card)}),
       .style = CoreDialogStyle{.panelMaxWidth = 560}});
  return engine::Focus({.onKeyEvent =
                            [this](engine::FocusNode&, const engine::KeyEvent& event) {
                              if (event.logicalKey != engine::LogicalKeyboardKey::escape || !event.isDownOrRepeat() ||
                                  event.modifiers.any()) {
                                return engine::KeyEventResult::ignored;
                              }
                              answer(std::nullopt);
                              return engine::KeyEventResult::handled;
                            },
                        .canRequestFocus = false,
                        .skipTraversal = true,
                        .debugLabel = "tarvik.workspace_trust.dialog.keys",
                        .child = std::move(dialog)});
}

awaitable<std::optional<WorkspaceTrust>> showWorkspaceTrustDialog(engine::BuildContext& context, std::string path,
                                                                  std::optional<std::string> remote,
                                                                  WorkspaceTrustDialogOptions options) {
  kit::DialogBuilder builder = [=](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> engine::WidgetRef {
      return WorkspaceTrustDialog({.path = path,
                                   .remote = remote,
                                   .options = options,
                                   .onAnswer = [&inner](std::optional<WorkspaceTrust> answer) {
                                     kit::closeDialogRouteOf(inner, answer ? std::any(*answer) : std::any());
                                   }});
    }});
  };
  const auto route = kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{.barrierDismissible = false});
  co_return co_await route->result<WorkspaceTrust>();
}

awaitable<std::optional<WorkspaceTrust>> confirmWorkspaceTrust(engine::BuildContext& context,
                                                               const WorkspaceTrustStore& store, std::string folder,
                                                               TrustReason reason,
                                                               std::optional<std::string> restrictedNote) {
  auto* element = &context;
  AskTrust ask = [element](TrustQuestion question) -> awaitable<std::optional<WorkspaceTrust>> {
    if (!element->mounted()) co_return std::nullopt;
    // Named first: a braced temporary inside `co_await` is destroyed twice.
    WorkspaceTrustDialogOptions options{.restrictedNote = std::move(question.restrictedNote)};
    auto trust = co_await showWorkspaceTrustDialog(*element, std::move(question.path), std::move(question.remote),
                                                   std::move(options));
    co_return trust;
  };
  co_return co_await confirmWorkspaceTrust(store, std::move(folder), reason, std::move(restrictedNote), std::move(ask));
}

}  // namespace tarvik
