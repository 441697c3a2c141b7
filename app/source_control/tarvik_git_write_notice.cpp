#include "app/source_control/tarvik_git_write_notice.hpp"

#include "app/source_control/git_workspace_controller.hpp"
#include "app/source_control/git_write_messages.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_toast.hpp"

#include "engine/services/clipboard.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/overloaded.hpp"

#include <stdexcept>

namespace tarvik {
namespace git_write_notice_detail {
namespace {

using engine::WidgetRef;

constexpr const char* kActionFailed = "동작을 완료하지 못했어요. 다시 시도해 주세요.";

engine::Key key(const char* text) { return engine::ValueKey(std::string(text)); }

class GitWriteNoticeState final : public engine::State<TarvikGitWriteNotice> {
 public:
  void initState() override { listen(); }

  void didUpdateWidget(const TarvikGitWriteNotice& old) override {
    if (old.props.controller != widget().props.controller) listen();
  }

  void dispose() override {
    weak_.invalidate();
    subscription_ = {};
  }

  WidgetRef build(engine::BuildContext& context) override {
    GitWorkspaceController* controller = widget().props.controller;
    if (controller == nullptr || !controller->notice()) return engine::SizedBox::shrink();
    const auto notice = controller->notice();
    const bool large = 13 * engine::MediaQuery::of(context).textScaleFactor > 19.5;
    const double height = large ? 56 : 32;
    const bool idle = !busy_ && !controller->writing() && !controller->refreshing();
    const auto enabledIf = [idle](bool enabled, std::function<void()> fn) {
      return idle && enabled ? std::move(fn) : std::function<void()>{};
    };
    auto close = [controller] { controller->dismiss(); };

    views::TarvikAlertTone tone = views::TarvikAlertTone::success;
    engine::WidgetList actions;
    std::visit(
        platform::Overloaded{
            [&](const GitCommitted& committed) {
              const bool canPush = committed.snapshot && committed.snapshot->pushTarget && !controller->failure();
              auto snapshot = committed.snapshot;
              actions.push_back(views::TarvikButton(
                  {.key = key("tarvik.git.notice.push"),
                   .label = "push",
                   .onPressed = enabledIf(canPush, [this, controller, snapshot] {
                     run([controller, snapshot] { return controller->push(snapshot); });
                   }),
                   .primary = true,
                   .height = height}));
            },
            [&](const GitPushed& pushed) {
              const auto uri = pushed.snapshot && pushed.snapshot->pushTarget ? pushed.snapshot->pushTarget->githubUri()
                                                                               : std::nullopt;
              if (!uri) return;
              auto open = widget().props.openUri;
              actions.push_back(views::TarvikButton(
                  {.key = key("tarvik.git.notice.remote"),
                   .label = large ? "원격 보기" : "깃허브에서 보기",
                   .onPressed = enabledIf(true, [this, open, address = *uri] {
                     run([open, address]() -> awaitable<void> {
                       if (!open) throw std::runtime_error("Open failed");
                       return open(address);
                     });
                   }),
                   .height = height}));
            },
            [&](const GitWriteProblem& problem) {
              tone = views::TarvikAlertTone::danger;
              if (!problem.pushSnapshot || controller->failure()) {
                actions.push_back(views::TarvikButton(
                    {.key = key("tarvik.git.notice.refresh"),
                     .label = "다시 확인",
                     .onPressed = enabledIf(true, [this, controller] { run([controller] { return controller->refresh(); }); }),
                     .height = height}));
              } else {
                auto snapshot = problem.pushSnapshot;
                actions.push_back(views::TarvikButton(
                    {.key = key("tarvik.git.notice.retry"),
                     .label = "다시 push",
                     .onPressed = enabledIf(true, [this, controller, snapshot] {
                       run([controller, snapshot] { return controller->push(snapshot); });
                     }),
                     .height = height}));
              }
              engine::Clipboard* clipboard = &context.binding().platformDispatcher().clipboard();
              actions.push_back(views::TarvikButton(
                  {.key = key("tarvik.git.notice.copy"),
                   .label = "명령 복사",
                   .onPressed = enabledIf(true, [this, clipboard, text = gitNoticeCopyText(problem)] {
                     run([clipboard, text] { return clipboard->setText(text); });
                   }),
                   .quiet = true,
                   .height = height}));
            },
        },
        *notice);
    if (!std::holds_alternative<GitWriteProblem>(*notice)) {
      actions.push_back(views::TarvikButton({.key = key("tarvik.git.notice.close"),
                                             .label = "닫기",
                                             .onPressed = enabledIf(true, close),
                                             .quiet = true,
                                             .height = height}));
    }
    std::string message = gitNoticeMessage(*notice);
    if (failed_) message += std::string("\n") + kActionFailed;
    return views::TarvikToast({.key = key("tarvik.git.notice"),
                               .title = gitNoticeTitle(*notice),
                               .message = std::move(message),
                               .tone = tone,
                               .onClose = close,
                               .actions = std::move(actions)});
  }

 private:
  void listen() {
    subscription_ = {};
    auto* controller = widget().props.controller;
    shown_ = controller ? controller->notice() : nullptr;
    if (controller == nullptr || controller->isDisposed()) return;
    subscription_ = controller->addListener([this] {
      setState([this] {
        const auto& now = widget().props.controller->notice();
        if (now != shown_) {
          shown_ = now;
          failed_ = false;
        }
      });
    });
  }

  /// The action runner: one action at a time; a failure shows the error text while the
  /// same notice is shown.
  void run(std::function<awaitable<void>()> action) {
    auto* controller = widget().props.controller;
    if (busy_ || controller == nullptr) return;
    setState([this] {
      busy_ = true;
      failed_ = false;
    });
    // The git write is the controller's: it runs to its end even when the notice goes.
    controller->start(runAction(weak_.weak(), shown_, std::move(action)));
  }

  static awaitable<void> runAction(platform::WeakPtr<GitWriteNoticeState> weak,
                                   std::shared_ptr<const GitWriteNotice> notice,
                                   std::function<awaitable<void>()> action) {
    bool failed = false;
    try {
      auto running = action();
      co_await std::move(running);
    } catch (const std::exception&) {
      failed = true;
    }
    auto* self = weak.get();
    if (self == nullptr || !self->mounted()) co_return;
    self->setState([self, failed, notice] {
      auto* controller = self->widget().props.controller;
      if (failed && controller && controller->notice() == notice) self->failed_ = true;
      self->busy_ = false;
    });
  }

  platform::Subscription subscription_;
  std::shared_ptr<const GitWriteNotice> shown_;
  bool busy_ = false;
  bool failed_ = false;
  platform::WeakPtrFactory<GitWriteNoticeState> weak_{this};
};

}  // namespace
}  // namespace git_write_notice_detail

std::unique_ptr<engine::StateBase> TarvikGitWriteNotice::createState() const {
  return std::make_unique<git_write_notice_detail::GitWriteNoticeState>();
}

}  // namespace tarvik
