#include "app/projects/views/project_removal_dialogs.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/projects/views/add_project_dialog.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/views/korean_text.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/errors.hpp"

#include <any>

namespace tarvik {
namespace {

CoreDialogStyle removalDialogStyle() {
  CoreDialogStyle s;
  s.panelMaxWidth = 440;
  s.panelBorderRadius = CoreBorderRadius::circular(20);
  s.panelPadding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 20};
  s.sectionGapStyle = CoreGapStyle{.gap = 14};
  s.actionSpacing = 8;
  s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
  s.contentStyle = CoreTextStyle{.fontSize = 14};
  return s;
}

class ProjectConfirmDialogState final : public engine::State<ProjectConfirmDialog> {
 public:
  void initState() override {
    cancelFocus_ = std::make_unique<engine::FocusNode>(widget().props.viewKey + ".cancel");
    context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
      if (alive && alive->mounted()) alive->cancelFocus_->requestFocus();
    });
  }
  void dispose() override { weak_.invalidate(); }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const double windowHeight = engine::MediaQuery::sizeOf(context).height;
    auto answer = [this](bool yes) {
      if (answered_) return;
      answered_ = true;
      if (widget().props.onAnswer) widget().props.onAnswer(yes);
    };
    engine::WidgetRef close = engine::Semantics(
        {.properties = {.label = std::string("닫기")},
         .child = kit::Button({.key = engine::ValueKey(p.viewKey + ".close"),
                               .child = kit::Icon({.name = IconName{"lucide", "x"}, .style = CoreIconStyle{.size = 16}}),
                               .onPressed = [answer] { answer(false); },
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::sm,
                               .shape = CoreButtonShape::square})});
    engine::WidgetRef panel = kit::DialogContent(
        {.key = engine::ValueKey(p.viewKey),
         .title = engine::Text(p.title),
         .content = kit::ShrinkWrapScrollView({.maxHeight = windowHeight * 0.6, .child = engine::Text(p.body)}),
         .trailing = std::move(close),
         .actions = engine::WidgetList{views::TarvikButton({.key = engine::ValueKey(p.viewKey + ".cancel"),
                                                            .label = p.cancelLabel,
                                                            .onPressed = [answer] { answer(false); },
                                                            .focusNode = cancelFocus_.get()}),
                                       views::TarvikButton({.key = engine::ValueKey(p.viewKey + ".confirm"),
                                                            .label = "목록에서 제거",
                                                            .onPressed = [answer] { answer(true); },
                                                            .danger = true})},
         .style = removalDialogStyle()});
    return engine::Focus({.onKeyEvent =
                              [answer](engine::FocusNode&, const engine::KeyEvent& event) {
                                if (event.logicalKey != engine::LogicalKeyboardKey::escape ||
                                    !event.isDownOrRepeat() || event.modifiers.any()) {
                                  return engine::KeyEventResult::ignored;
                                }
                                answer(false);
                                return engine::KeyEventResult::handled;
                              },
                          .skipTraversal = true,
                          .child = std::move(panel)});
  }

 private:
  std::unique_ptr<engine::FocusNode> cancelFocus_;
  bool answered_ = false;
  platform::WeakPtrFactory<ProjectConfirmDialogState> weak_{this};
};

awaitable<bool> confirmDialogAnswer(std::shared_ptr<kit::DialogRoute> route) {
  const std::optional<bool> answer = co_await route->result<bool>();
  co_return answer.value_or(false);
}

awaitable<bool> showProjectConfirmDialog(engine::BuildContext& context, std::string viewKey, std::string title,
                                         std::string body, std::string cancelLabel) {
  kit::DialogBuilder builder = [=](engine::BuildContext&) {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> engine::WidgetRef {
      return ProjectConfirmDialog({.viewKey = viewKey,
                                   .title = title,
                                   .body = body,
                                   .cancelLabel = cancelLabel,
                                   .onAnswer = [&inner](bool yes) { kit::closeDialogRouteOf(inner, std::any(yes)); }});
    }});
  };
  // Shown at once, while `context` is certainly alive; only the wait for the answer is deferred.
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = removalDialogStyle()});
  return confirmDialogAnswer(std::move(route));
}

bool uriUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

std::unique_ptr<engine::StateBase> ProjectConfirmDialog::createState() const {
  return std::make_unique<ProjectConfirmDialogState>();
}

std::string removeProjectTitle(std::string_view name) {
  return std::string(name) + std::string(views::objectParticle(name)) + " 목록에서 뺄까요?";
}

std::string removeProjectBody(const ProjectEntry& entry, bool isOpen, const std::optional<std::string>& home) {
  std::string body = abbreviateHome(entry.path, home) + " 폴더와 파일은 디스크에 그대로 남아요. 다시 추가하면 언제든 열 수 있어요.";
  if (isOpen) body += "\n지금 열려 있는 프로젝트라 먼저 닫습니다.";
  return body;
}

std::string missingProjectBody(const ProjectEntry& entry, const std::optional<std::string>& home) {
  return abbreviateHome(entry.path, home) + " 이 옮겨졌거나 지워진 것 같아요. 외장 디스크라면 연결한 뒤 다시 열어 보세요.";
}

awaitable<bool> confirmRemoveProject(engine::BuildContext& context, bool isOpen, ProjectEntry entry,
                                     std::optional<std::string> home) {
  return showProjectConfirmDialog(context, "tarvik.projects.remove_dialog", removeProjectTitle(entry.name),
                                  removeProjectBody(entry, isOpen, home), "취소");
}

awaitable<bool> confirmRemoveMissingProject(engine::BuildContext& context, ProjectEntry entry,
                                            std::optional<std::string> home) {
  return showProjectConfirmDialog(context, "tarvik.projects.missing_dialog", "폴더를 찾을 수 없어요",
                                  missingProjectBody(entry, home), "닫기");
}

std::string projectFolderUri(std::string_view normalizedPath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : normalizedPath) {
    const auto c = static_cast<unsigned char>(ch);
    if (uriUnreserved(c)) {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0x0F]);
    }
  }
  if (uri.back() != '/') uri.push_back('/');
  return uri;
}

ExternalUriOpener xdgOpenFolderUri(ProcessLauncher& launcher) {
  return [launcher = &launcher](std::string uri) -> awaitable<bool> {
    // Only folder addresses go out this way, so the argument can never read as an option.
    if (!uri.starts_with("file:///")) co_return false;
    ProcessLaunchRequest request;
    request.executable = "xdg-open";
    request.profile = SandboxProfile::humanTerminal;
    request.arguments = {std::move(uri)};
    ProcessRunResult result;
    try {
      result = co_await launcher->run(std::move(request));
    } catch (const std::exception&) {
      co_return false;
    }
    co_return result.exitCode == 0;
  };
}

awaitable<void> revealProjectFolder(std::string path, ExternalUriOpener open) {
  const std::string normalized = normalizeProjectPath(path);
  bool exists = false;
  try {
    exists = co_await projectFolderExists(normalized);
  } catch (const std::exception&) {
    exists = false;
  }
  if (!exists) throw platform::StateError(std::string(kRevealFolderMissing));
  bool opened = false;
  if (open) {
    try {
      opened = co_await open(projectFolderUri(normalized));
    } catch (const std::exception&) {
      opened = false;
    }
  }
  if (!opened) throw platform::StateError(std::string(kRevealFolderFailed));
}

}  // namespace tarvik
