#include "app/shell/sign_out_dialog.hpp"

#include "app/views/tarvik_button.hpp"

#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <any>
#include <utility>

namespace tarvik {

std::string SignOutDialog::stoppedTasksLine(int runningAgentTasks) {
  if (runningAgentTasks <= 0) return {};
  return "실행 중인 에이전트 작업 " + std::to_string(runningAgentTasks) + "개는 멈춰요.";
}

const CoreDialogStyle& SignOutDialog::style() {
  static const CoreDialogStyle kStyle = [] {
    CoreDialogStyle s;
    s.panelBorderRadius = CoreBorderRadius::circular(20);
    s.panelPadding = CoreEdgeInsets{.left = 26, .top = 24, .right = 26, .bottom = 22};
    s.sectionGapStyle = CoreGapStyle{.gap = 16};
    s.actionSpacing = 20;
    s.barrierColor = CoreColor(0xFF000000);
    s.barrierOpacity = 0.6;
    s.panelBoxShadow = std::vector<CoreShadowLayer>{
        CoreShadowLayer{.blurRadius = 64, .inset = false, .offsetX = 0, .offsetY = 24, .opacity = 0.125, .spreadRadius = 0}};
    s.titleStyle = CoreTextStyle{.fontSize = 24, .fontWeight = 700};
    s.contentStyle = CoreTextStyle{.fontSize = 14};
    return s;
  }();
  return kStyle;
}

std::unique_ptr<engine::StateBase> SignOutDialog::createState() const { return std::make_unique<SignOutDialogState>(); }

void SignOutDialogState::initState() {
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    auto* self = alive.get();
    if (self && self->mounted() && self->cancelFocus_.context() != nullptr) self->cancelFocus_.requestFocus();
  });
}

void SignOutDialogState::dispose() { weak_.invalidate(); }

engine::WidgetRef SignOutDialogState::build(engine::BuildContext& context) {
  const auto& props = widget().props;
  const auto answer = [this](bool yes) {
    if (widget().props.onAnswer) widget().props.onAnswer(yes);
  };
  engine::WidgetList lines{engine::Text(
      "이 컴퓨터에서만 로그아웃돼요. 저장한 파일과 작업 공간은 유지되고, 다시 로그인하면 그대로 보여요.")};
  if (const std::string stopped = SignOutDialog::stoppedTasksLine(props.runningAgentTasks); !stopped.empty()) {
    const auto error = kit::CoreColorToToolkit::toValue(
        kit::Theme::of(context).colorScheme().resolve(CoreColor(CoreColorToken::error)));
    lines.push_back(engine::Text(
        {.key = engine::ValueKey(std::string("tarvik.shell.sign_out_dialog.stopped_tasks")),
         .text = stopped,
         .style = engine::TextStyle{.color = error, .fontSize = 12}}));
  }
  engine::WidgetRef dialog = kit::DialogContent(
      {.key = engine::ValueKey(std::string("tarvik.shell.sign_out_dialog")),
       .title = engine::Text("로그아웃할까요?"),
       .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 8,
                                  .children = std::move(lines)}),
       .actions = engine::WidgetList{
           views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.shell.sign_out_dialog.cancel")),
                                .label = "취소",
                                .onPressed = [answer] { answer(false); },
                                .focusNode = &cancelFocus_}),
           views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.shell.sign_out_dialog.confirm")),
                                .label = "로그아웃",
                                .onPressed = [answer] { answer(true); },
                                .primary = true})},
       .style = SignOutDialog::style()});
  return engine::Focus({.onKeyEvent =
                            [answer](engine::FocusNode&, const engine::KeyEvent& event) {
                              if (event.logicalKey != engine::LogicalKeyboardKey::escape || !event.isDownOrRepeat() ||
                                  event.modifiers.any()) {
                                return engine::KeyEventResult::ignored;
                              }
                              answer(false);
                              return engine::KeyEventResult::handled;
                            },
                        .canRequestFocus = false,
                        .skipTraversal = true,
                        .debugLabel = "tarvik.shell.sign_out_dialog.keys",
                        .child = std::move(dialog)});
}

awaitable<bool> confirmSignOut(engine::BuildContext& context, int runningAgentTasks) {
  kit::DialogBuilder builder = [runningAgentTasks](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [runningAgentTasks](engine::BuildContext& inner) -> engine::WidgetRef {
      return SignOutDialog({.runningAgentTasks = runningAgentTasks, .onAnswer = [&inner](bool yes) {
                              kit::closeDialogRouteOf(inner, std::any(yes));
                            }});
    }});
  };
  const auto route = kit::showDialog(
      std::move(builder), context,
      kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = SignOutDialog::style()});
  const std::optional<bool> answer = co_await route->result<bool>();
  co_return answer.value_or(false);
}

}  // namespace tarvik
