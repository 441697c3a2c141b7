#pragma once

#include "app/design/core/styles/core_dialog_style.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tarvik {

/// The sign-out question: what signing out keeps, and how many running agent tasks it
/// stops. Answers through `onAnswer` (true to sign out); Escape answers false. After its
/// first frame the focus is on "취소", the safe choice.
class SignOutDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    int runningAgentTasks = 0;
    std::function<void(bool)> onAnswer{};
  };
  explicit SignOutDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The second body line, or empty when nothing runs.
  static std::string stoppedTasksLine(int runningAgentTasks);
  /// The shared dialog style with the sign-out dialog's panel, gaps, barrier and type.
  static const CoreDialogStyle& style();

  Props props;
};

class SignOutDialogState final : public engine::State<SignOutDialog> {
 public:
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

 private:
  engine::FocusNode cancelFocus_{"tarvik.shell.sign_out_dialog.cancel"};
  platform::WeakPtrFactory<SignOutDialogState> weak_{this};
};

/// Asks over `context`'s root navigator whether to sign out; a click beside the dialog does
/// not close it. True only when the user confirmed.
awaitable<bool> confirmSignOut(engine::BuildContext& context, int runningAgentTasks);

}  // namespace tarvik
