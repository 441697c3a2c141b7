#include "app/main_window/renewal_session_menu.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/menu/context_menu.hpp"
#include "app/design/components/menu/menu.hpp"
#include "app/design/components/menu/menu_panel_host.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/overlay/popover_overlay.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include "engine/rendering/render_box.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/widgets_binding.hpp"

namespace tarvik {

namespace {

using SessionMenuEntry = CoreMenuItem<engine::WidgetRef>;

CoreItemCallback sessionMenuCallback(std::function<void()> fn) {
  if (!fn) return {};
  return std::make_shared<const std::function<void()>>(std::move(fn));
}

engine::WidgetRef sessionMenuIcon(const char* name) {
  return kit::Icon({.name = IconName{"lucide", name}, .style = CoreIconStyle{.size = 15}});
}

}  // namespace

std::optional<std::string> renewalSessionMenuWorktree(const RenewalSession& session) {
  if (session.worktreePath) return session.worktreePath;
  if (!session.isAgentTeamTask) return session.projectPath;
  return std::nullopt;
}

std::vector<SessionMenuEntry> renewalSessionMenuItems(engine::BuildContext& context, const RenewalSession& session,
                                           std::function<void()> onOpen,
                                           std::function<void(const std::string&)> onOpenWorktree,
                                           std::function<void()> onAgentSettings,
                                           std::function<void(const std::string&)> copy) {
  const std::optional<std::string> worktree = renewalSessionMenuWorktree(session);
  std::vector<SessionMenuEntry> items;
  items.push_back(SessionMenuEntry{.label = "작업 · 워크트리", .kind = CoreMenuItemKind::label});
  items.push_back(SessionMenuEntry{.label = session.isAgentTeamTask ? "TUI · 실행 기록 열기" : "작업 열기",
                        .icon = sessionMenuIcon("terminal"),
                        .onSelected = sessionMenuCallback(onOpen ? std::move(onOpen) : session.onOpen)});
  items.push_back(SessionMenuEntry{.label = "워크트리 열기",
                        .icon = sessionMenuIcon("folder-open"),
                        .onSelected = worktree && onOpenWorktree
                                          ? sessionMenuCallback([fn = onOpenWorktree, path = *worktree] { fn(path); })
                                          : CoreItemCallback{},
                        .disabled = !worktree});
  items.push_back(SessionMenuEntry{.label = "경로 복사",
                        .icon = sessionMenuIcon("copy"),
                        .onSelected = worktree && copy ? sessionMenuCallback([copy, path = *worktree] { copy(path); })
                                                       : CoreItemCallback{},
                        .disabled = !worktree});
  if (session.branch) {
    items.push_back(SessionMenuEntry{.label = "브랜치 이름 복사",
                          .icon = sessionMenuIcon("git-branch"),
                          .onSelected = copy ? sessionMenuCallback([copy, branch = *session.branch] { copy(branch); })
                                             : CoreItemCallback{}});
  }
  if (session.agentLabel) {
    items.push_back(SessionMenuEntry{.label = "", .kind = CoreMenuItemKind::divider});
    items.push_back(SessionMenuEntry{.label = "에이전트 설정",
                          .icon = sessionMenuIcon("settings"),
                          .onSelected = sessionMenuCallback(std::move(onAgentSettings))});
  }
  if (session.menuActions) {
    for (auto& extra : session.menuActions(context)) items.push_back(std::move(extra));
  }
  return items;
}

RenewalSessionMenu::RenewalSessionMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {
  if (static_cast<bool>(props.child) == static_cast<bool>(props.builder)) {
    throw platform::ArgumentError("child", "give exactly one of child and builder");
  }
}

namespace {

class RenewalSessionMenuState final : public engine::State<RenewalSessionMenu> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.session.menu");
    host_.adopt(nullptr, platform::bindWeak(weak_.weak(), [](RenewalSessionMenuState& self) {
                  self.showAt(self.position_, /*fromButton=*/false);
                }));
  }
  void didUpdateWidget(const RenewalSessionMenu&) override {
    host_.update(nullptr, platform::bindWeak(weak_.weak(), [](RenewalSessionMenuState& self) {
                   self.showAt(self.position_, /*fromButton=*/false);
                 }));
  }
  void dispose() override {
    host_.release();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetRef view = p.builder ? p.builder(platform::bindWeak(weak_.weak(), [](RenewalSessionMenuState& self) {
                                           self.openFromButton();
                                         }))
                                       : p.child;
    std::vector<engine::GestureRecognizerFactory> gestures;
    gestures.push_back(engine::GestureRecognizerFactory::of<engine::TapGestureRecognizer>(
        [weak = weak_.weak()](engine::TapGestureRecognizer& tap) {
          tap.onSecondaryTapDown = [weak](const engine::TapDownDetails& d) {
            if (auto* self = weak.get()) self->request(d.position.local, /*fromButton=*/false);
          };
        }));
    return engine::RawGestureDetector({.key = engine::ValueKey("renewal.session.menu." + p.session.id),
                                       .gestures = std::move(gestures),
                                       .behavior = engine::HitTestBehavior::translucent,
                                       .child = std::move(view)});
  }

 private:
  void openFromButton() {
    auto* box = dynamic_cast<engine::RenderBox*>(context().findRenderObject());
    const double width = box && box->hasSize() ? box->size().width : 0;
    request(engine::Offset{width, 32}, /*fromButton=*/true);
  }

  /// Closes a showing menu; otherwise remembers where to open and opens after this frame.
  void request(engine::Offset position, bool fromButton) {
    if (host_.isOpen()) {
      host_.close();
      return;
    }
    position_ = position;
    fromButton_ = fromButton;
    auto& scheduler = context().binding().scheduler();
    scheduler.addPostFrameCallback([weak = weak_.weak()] {
      if (auto* self = weak.get(); self && self->mounted()) self->showAt(self->position_, self->fromButton_);
    });
    scheduler.scheduleFrame();
  }

  void showAt(engine::Offset position, bool fromButton) {
    if (host_.isOpen()) return;
    auto* box = dynamic_cast<engine::RenderBox*>(context().findRenderObject());
    if (!box || !box->attached() || !box->hasSize()) return;
    const kit::ResolvedContextMenu look = kit::resolveContextMenu(context());
    // From the button the menu hangs below the view's right edge; from the pointer it
    // opens with its corner at the pointer.
    const engine::Alignment corner = fromButton ? engine::Alignment::topRight() : engine::Alignment::topLeft();
    const engine::Offset shift = fromButton ? engine::Offset{position.dx - box->size().width, position.dy} : position;
    host_.show(context(), corner,
               {.anchorAlignment = corner,
                .dismissDuration = look.popup.dismissDuration,
                .fitViewportHeight = true,
                .offset = shift,
                .showDuration = look.popup.showDuration},
               [weak = weak_.weak()] {
                 auto* self = weak.get();
                 return self && self->mounted() ? self->items() : std::vector<SessionMenuEntry>{};
               });
  }

  std::vector<SessionMenuEntry> items() {
    const auto& p = widget().props;
    return renewalSessionMenuItems(context(), p.session, p.onOpen, p.onOpenWorktree, p.onAgentSettings,
                                   platform::bindWeak(weak_.weak(), [](RenewalSessionMenuState& self, const std::string& text) {
                                     self.copy(text);
                                   }));
  }

  void copy(const std::string& text) {
    engine::Clipboard* clipboard = &context().binding().platformDispatcher().clipboard();
    // The copy runs to its end even when the menu closes over it.
    start([](engine::Clipboard* to, std::string t) -> awaitable<void> {
      co_await platform::runUncancellable(to->setText(std::move(t)));
    }(clipboard, text));
  }

  kit::MenuPanelHost host_;
  engine::Offset position_{};
  bool fromButton_ = false;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<RenewalSessionMenuState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> RenewalSessionMenu::createState() const {
  return std::make_unique<RenewalSessionMenuState>();
}

}  // namespace tarvik
