#include "app/main_window/renewal_app_rename.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/menu.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <any>

namespace tarvik {
namespace {

constexpr std::size_t kAppNameMaxCodePoints = 80;

engine::Key renameKey(const std::string& name) { return engine::ValueKey(name); }

const CoreDialogStyle& renameDialogStyle() {
  static const CoreDialogStyle kStyle = [] {
    CoreDialogStyle s;
    s.panelMaxWidth = 440;
    s.panelBorderRadius = CoreBorderRadius::circular(20);
    s.panelPadding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 20};
    s.sectionGapStyle = CoreGapStyle{.gap = 16};
    s.actionSpacing = 8;
    s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
    s.contentStyle = CoreTextStyle{.fontSize = 14};
    return s;
  }();
  return kStyle;
}

class RenewalAppRenameDialogState final : public engine::State<RenewalAppRenameDialog> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.main_window.rename");
    name_.setText(widget().props.entry.name);
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    engine::WidgetList body{
        engine::Text("이 기기 앱 목록에 표시되는 이름을 바꿉니다. 폴더와 파일은 그대로입니다."),
        // The field brings its own editing keys (Enter submits) wherever the dialog opens.
        engine::DefaultTextEditingShortcuts({.child = kit::TextField({.key = renameKey("renewal.project.rename.name"),
                                                                      .controller = &name_,
                                                                      .enabled = !saving_,
                                                                      .autofocus = true,
                                                                      .onSubmitted = [this](const std::string&) {
                                                                        confirm();
                                                                      }})}),
    };
    if (error_) {
      body.push_back(engine::Text({.key = renameKey("renewal.project.rename.error"),
                                   .text = *error_,
                                   .style = engine::TextStyle{.color = engine::Color(0xFFFF6B6B), .fontSize = 13}}));
    }
    std::function<void()> cancel;
    std::function<void()> save;
    if (!saving_) {
      cancel = [this] { close(); };
      save = [this] { confirm(); };
    }
    engine::WidgetRef dialog = kit::DialogContent(
        {.key = renameKey("renewal.project.rename.dialog"),
         .title = engine::Text("앱 이름 바꾸기"),
         .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                    .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                    .spacing = 12,
                                    .children = std::move(body)}),
         .actions =
             engine::WidgetList{
                 views::TarvikButton(
                     {.key = renameKey("renewal.project.rename.cancel"), .label = "취소", .onPressed = cancel}),
                 views::TarvikButton({.key = renameKey("renewal.project.rename.save"),
                                      .label = saving_ ? "저장 중…" : "저장",
                                      .onPressed = save,
                                      .primary = true})},
         .style = renameDialogStyle()});
    // Escape closes the dialog like a back gesture, except while a save runs.
    engine::WidgetRef keys = engine::Focus(
        {.focusNode = &keysFocus_,
         .onKeyEvent =
             [this](engine::FocusNode&, const engine::KeyEvent& event) {
               if (event.logicalKey != engine::LogicalKeyboardKey::escape || !event.isDownOrRepeat() ||
                   event.modifiers.any()) {
                 return engine::KeyEventResult::ignored;
               }
               if (!saving_) close();
               return engine::KeyEventResult::handled;
             },
         .skipTraversal = true,
         .child = std::move(dialog)});
    return engine::PopScope({.canPop = !saving_, .child = std::move(keys)});
  }

 private:
  void close() {
    if (widget().props.onClose) widget().props.onClose();
  }

  void confirm() {
    if (saving_) return;
    // Enter may finish a composition; a syllable still being composed is never saved.
    if (name_.value().isComposing()) return;
    const std::string name = trimmedAppName(name_.text());
    if (!isValidAppName(name)) {
      setState([&] { error_ = std::string(kAppNameRuleMessage); });
      return;
    }
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    // The disabled field gives up the focus; keep it inside the dialog meanwhile.
    keysFocus_.requestFocus();
    tasks_->spawn([](platform::WeakPtr<RenewalAppRenameDialogState> self, AppRenameSave save,
                     std::string name) -> awaitable<void> {
      bool saved = false;
      try {
        if (save) {
          co_await save(std::move(name));
          saved = true;
        }
      } catch (const std::exception&) {
        saved = false;
      }
      if (!self || !self->mounted()) co_return;
      if (saved) {
        self->close();
        co_return;
      }
      self->setState([&] {
        self->error_ = std::string(kAppNameSaveFailedMessage);
        self->saving_ = false;
      });
    }(weak_.weak(), widget().props.onSave, name));
  }

  engine::TextEditingController name_;
  engine::FocusNode keysFocus_{"renewal.project.rename.keys"};
  bool saving_ = false;
  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<RenewalAppRenameDialogState> weak_{this};
};

engine::WidgetRef rowMenuIconButton(engine::Key key, const char* icon, std::function<void()> onPressed) {
  return kit::Button({.key = std::move(key),
                      .child = kit::Icon({.name = IconName{"lucide", icon}, .style = CoreIconStyle{.size = 16}}),
                      .onPressed = std::move(onPressed),
                      .variant = CoreButtonVariant::ghost,
                      .size = CoreComponentSize::sm,
                      .shape = CoreButtonShape::square});
}

class RenewalProjectRowMenuState final : public engine::State<RenewalProjectRowMenu> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.main_window.reveal");
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
    menu_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetList row;
    if (revealError_) {
      std::function<void()> retry;
      if (!revealing_) retry = [this] { reveal(); };
      row.push_back(kit::Tooltip(
          {.message = *revealError_,
           .child = rowMenuIconButton(engine::ValueKey("renewal.project.reveal.retry." + p.entry.path),
                                      "circle-alert", std::move(retry))}));
    }
    std::function<void()> open;
    if (!revealing_) open = [this] { openMenu(); };
    row.push_back(kit::Popover(
        {.placement = CorePopoverPlacement::bottomEnd,
         .controller = &menu_,
         .trigger = CorePopoverTrigger::manual,
         .modal = true,
         .content = kit::Menu({.items = items(), .onClose = [this] { menu_.close(); }}),
         .child = kit::Tooltip({.message = p.entry.name + " 메뉴",
                                .child = rowMenuIconButton(engine::ValueKey("renewal.project.menu." + p.entry.path),
                                                           "ellipsis", std::move(open))})}));
    return engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 2, .children = std::move(row)});
  }

 private:
  std::vector<kit::MenuEntry> items() {
    const auto& p = widget().props;
    const std::string path = p.entry.path;
    const bool missing = p.entry.missing;
    auto action = [](std::string label, std::function<void()> run, bool disabled,
                     CoreMenuItemTone tone = CoreMenuItemTone::neutral) {
      kit::MenuEntry entry;
      entry.label = std::move(label);
      entry.tone = tone;
      entry.onSelected = std::make_shared<const std::function<void()>>(std::move(run));
      entry.disabled = disabled;
      return entry;
    };
    std::vector<kit::MenuEntry> out;
    out.push_back(action("열기", [open = p.onOpen, path] { if (open) open(path); }, missing));
    if (p.onLaunch) {
      out.push_back(action("새 워크트리", [launch = p.onLaunch, path] { launch(path); }, missing));
    }
    out.push_back(action("개요 보기", [details = p.onDetails, path] { if (details) details(path); }, false));
    out.push_back(action("이름 바꾸기", [rename = p.onRename, entry = p.entry] { if (rename) rename(entry); }, false));
    out.push_back(action("파일 관리자에서 보기", [alive = weak_.weak()] {
      if (alive && alive->mounted()) alive->reveal();
    }, missing || revealing_));
    out.push_back(action("목록에서 제거…", [remove = p.onRemove, path] { if (remove) remove(path); }, false,
                         CoreMenuItemTone::critical));
    return out;
  }

  void openMenu() {
    context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
      if (alive && alive->mounted()) alive->menu_.show();
    });
    context().binding().scheduler().scheduleFrame();
  }

  void reveal() {
    if (revealing_) return;
    setState([&] {
      revealing_ = true;
      revealError_.reset();
    });
    tasks_->spawn([](platform::WeakPtr<RenewalProjectRowMenuState> self, RevealFolder revealFolder,
                     std::string path) -> awaitable<void> {
      bool failed = !revealFolder;
      if (revealFolder) {
        try {
          co_await revealFolder(std::move(path));
        } catch (const std::exception&) {
          failed = true;
        }
      }
      if (!self || !self->mounted()) co_return;
      self->setState([&] {
        if (failed) self->revealError_ = std::string(kRevealFailedMessage);
        self->revealing_ = false;
      });
    }(weak_.weak(), widget().props.revealFolder, widget().props.entry.path));
  }

  kit::PopoverController menu_;
  bool revealing_ = false;
  std::optional<std::string> revealError_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<RenewalProjectRowMenuState> weak_{this};
};

}  // namespace

std::string trimmedAppName(std::string_view name) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
  return std::string(name);
}

bool isValidAppName(std::string_view trimmed) {
  if (trimmed.empty() || !platform::isValidUtf8(trimmed)) return false;
  if (platform::codePointLength(trimmed) > kAppNameMaxCodePoints) return false;
  return std::none_of(trimmed.begin(), trimmed.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x1F || byte == 0x7F;
  });
}

std::unique_ptr<engine::StateBase> RenewalAppRenameDialog::createState() const {
  return std::make_unique<RenewalAppRenameDialogState>();
}

std::unique_ptr<engine::StateBase> RenewalProjectRowMenu::createState() const {
  return std::make_unique<RenewalProjectRowMenuState>();
}

namespace {

awaitable<void> renameDialogClosed(std::shared_ptr<kit::DialogRoute> route) { co_await route->result<bool>(); }

}  // namespace

awaitable<void> showProjectRenameDialog(engine::BuildContext& context, ProjectEntry entry, AppRenameSave onSave) {
  kit::DialogBuilder builder = [entry = std::move(entry), onSave = std::move(onSave)](engine::BuildContext&) {
    return engine::Builder({.builder = [entry, onSave](engine::BuildContext& inner) -> engine::WidgetRef {
      return RenewalAppRenameDialog(
          {.entry = entry, .onSave = onSave, .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any()); }});
    }});
  };
  // Shown at once, while `context` is certainly alive; only the wait for its end is deferred.
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = renameDialogStyle()});
  return renameDialogClosed(std::move(route));
}

}  // namespace tarvik
