#include "app/shell/sign_out_flow_dialogs.hpp"

#include "app/shell/sign_out_dialog.hpp"
#include "app/shell/sign_out_flow.hpp"
#include "app/views/tarvik_button.hpp"

#include "app/design/components/overlay/dialog.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <any>

namespace tarvik {

namespace {

engine::Key flowDialogKey(const char* value) { return engine::ValueKey(std::string(value)); }

}  // namespace

engine::WidgetRef signOutFailureContent(std::function<void()> onClose) {
  return kit::DialogContent(
      {.key = flowDialogKey("tarvik.shell.sign_out_failure"),
       .title = engine::Text(SignOutFlow::kFailureTitle),
       .content = engine::Text(SignOutFlow::kFailureText),
       .actions = engine::WidgetList{views::TarvikButton({.key = flowDialogKey("tarvik.shell.sign_out_failure.ok"),
                                                          .label = "확인",
                                                          .onPressed = std::move(onClose),
                                                          .primary = true})},
       .style = SignOutDialog::style()});
}

engine::WidgetRef teamWorkspaceChangeContent(std::string text, std::function<void(bool)> onAnswer) {
  return kit::DialogContent(
      {.key = flowDialogKey("tarvik.shell.workspace_change"),
       .title = engine::Text(SignOutFlow::kChangeTitle),
       .content = engine::Text(std::move(text)),
       .actions = engine::WidgetList{views::TarvikButton({.key = flowDialogKey("tarvik.shell.workspace_change.keep"),
                                                          .label = "계속 작업",
                                                          .onPressed = [onAnswer] { onAnswer(false); }}),
                                     views::TarvikButton({.key = flowDialogKey("tarvik.shell.workspace_change.go"),
                                                          .label = "전환 계속",
                                                          .onPressed = [onAnswer] { onAnswer(true); },
                                                          .primary = true})},
       .style = SignOutDialog::style()});
}

awaitable<void> showSignOutFailure(engine::BuildContext& context) {
  kit::DialogBuilder builder = [](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [](engine::BuildContext& inner) -> engine::WidgetRef {
      return signOutFailureContent([&inner] { kit::closeDialogRouteOf(inner, std::any(true)); });
    }});
  };
  const auto route =
      kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{.dialogStyle = SignOutDialog::style()});
  co_await route->result<bool>();
}

awaitable<bool> confirmTeamWorkspaceChange(engine::BuildContext& context, std::string text) {
  kit::DialogBuilder builder = [text](engine::BuildContext&) -> engine::WidgetRef {
    return engine::Builder({.builder = [text](engine::BuildContext& inner) -> engine::WidgetRef {
      return teamWorkspaceChangeContent(text, [&inner](bool yes) { kit::closeDialogRouteOf(inner, std::any(yes)); });
    }});
  };
  const auto route =
      kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{.dialogStyle = SignOutDialog::style()});
  const std::optional<bool> answer = co_await route->result<bool>();
  co_return answer.value_or(false);
}

}  // namespace tarvik
