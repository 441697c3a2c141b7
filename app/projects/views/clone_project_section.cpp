#include "app/projects/views/clone_project_section.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/folder_dialog_unavailable.hpp"
#include "app/projects/views/add_project_method_header.hpp"
#include "app/settings/trust_dialog.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/overloaded.hpp"

namespace tarvik {
namespace {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;

constexpr const char* kUrlProblem = "저장소 주소를 확인하세요";
constexpr const char* kFailedTitle = "복제하지 못했습니다";
constexpr const char* kAccessHint = "주소와 접근 권한을 확인해 주세요";
constexpr const char* kNoDialogHint = "데스크톱 포털(xdg-desktop-portal)이 없어요 — 저장 위치 칸에 경로를 직접 입력해 주세요";

engine::Key cloneKey(const char* suffix) {
  return engine::ValueKey(std::string("tarvik.projects.add_dialog.clone.") + suffix);
}

std::string_view cloneSectionTrimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool windowsRules(const ProjectPathRules& rules) { return rules.platform == DesktopPlatform::windows; }

std::string joinDestination(const std::string& parent, const std::string& name, const ProjectPathRules& rules) {
  const char separator = windowsRules(rules) ? '\\' : '/';
  if (parent.empty()) return name;
  if (parent.back() == separator || parent.back() == '/') return parent + name;
  return parent + separator + name;
}

bool isAbsoluteDestination(const std::string& path, const ProjectPathRules& rules) {
  if (!windowsRules(rules)) return !path.empty() && path.front() == '/';
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  const bool share = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  return drive || share;
}

engine::TextStyle cloneText(BuildContext& context, const CoreTextStyle& style, const CoreColor& color) {
  const auto& theme = kit::Theme::of(context);
  return kit::CoreTextStyleToToolkit::toValue(style, theme,
                                              kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(color)));
}

WidgetRef cloneButton(const char* key, std::string label, CoreButtonVariant variant, std::function<void()> onPressed,
                      WidgetRef leading = {}, CoreComponentSize size = CoreComponentSize::sm) {
  const bool enabled = static_cast<bool>(onPressed);
  return kit::Button({.key = cloneKey(key),
                      .child = engine::Text(std::move(label)),
                      .leading = std::move(leading),
                      .onPressed = std::move(onPressed),
                      .enabled = enabled,
                      .variant = variant,
                      .size = size});
}

}  // namespace

std::unique_ptr<engine::StateBase> CloneProjectSection::createState() const {
  return std::make_unique<CloneProjectSectionState>();
}

CloneProjectSectionState::CloneProjectSectionState() = default;
CloneProjectSectionState::~CloneProjectSectionState() = default;

void CloneProjectSectionState::initState() {
  parent_ = widget().props.defaultParent;
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.projects.clone");
}

void CloneProjectSectionState::dispose() {
  // The dialog went away: git must not go on writing into a folder nobody will open.
  if (process_ != nullptr) process_->kill();
  process_ = nullptr;
  weak_.invalidate();
  tasks_.reset();
}

void CloneProjectSectionState::report(bool busy) {
  if (widget().props.onBusy) widget().props.onBusy(busy);
}

void CloneProjectSectionState::propose() {
  if (edited_) return;
  const auto name = repositoryNameOf(url_);
  destination_ = name ? abbreviateHome(joinDestination(parent_, *name, widget().props.rules), widget().props.home,
                                       widget().props.rules)
                      : std::string();
}

void CloneProjectSectionState::setUrl(std::string text) {
  if (text == url_) return;
  setState([&] {
    url_ = std::move(text);
    propose();
  });
}

void CloneProjectSectionState::setDestination(std::string text) {
  setState([&] {
    edited_ = true;
    destination_ = std::move(text);
  });
}

void CloneProjectSectionState::changeDestination() {
  if (busy_ || !widget().props.pickFolder) return;
  tasks_->spawn(pickParent(weak_.weak(), widget().props.pickFolder, parent_));
}

awaitable<void> CloneProjectSectionState::pickParent(platform::WeakPtr<CloneProjectSectionState> alive,
                                                     CloneProjectSection::FolderPicker picker, std::string initial) {
  std::optional<std::string> picked;
  std::optional<Problem> failed;
  try {
    picked = co_await picker(std::move(initial), "선택");
  } catch (const FolderDialogUnavailable&) {
    failed = Problem{"폴더 선택 창을 열 수 없어요", kNoDialogHint};
  } catch (const std::exception&) {
    failed = Problem{"폴더 선택 창을 열지 못했어요", "저장 위치 칸에 경로를 직접 입력하거나 다시 시도하세요"};
  }
  auto* self = alive.get();
  if (self == nullptr || !self->mounted()) co_return;
  if (failed) {
    self->setState([&] { self->problem_ = std::move(failed); });
    co_return;
  }
  if (!picked) co_return;
  self->setState([&] {
    const auto& props = self->widget().props;
    self->parent_ = *picked;
    self->edited_ = false;
    const auto name = repositoryNameOf(self->url_);
    self->destination_ = abbreviateHome(name ? joinDestination(*picked, *name, props.rules) : *picked, props.home,
                                        props.rules);
  });
}

void CloneProjectSectionState::clone() {
  if (busy_) return;
  const auto& props = widget().props;
  const std::string url(cloneSectionTrimmed(url_));
  if (!isCloneableRepositoryUrl(url)) {
    setState([&] { problem_ = Problem{kUrlProblem, "https:// · ssh:// 또는 git@호스트:경로 형식의 주소를 넣어 주세요"}; });
    return;
  }
  const auto destination = expandHome(cloneSectionTrimmed(destination_), props.home, props.rules);
  if (destination.empty() || !isAbsoluteDestination(destination, props.rules)) {
    setState([&] { problem_ = Problem{"저장 위치를 확인하세요", "절대 경로나 ~ 로 시작하는 경로를 넣어 주세요"}; });
    return;
  }
  if (isOccupiedCloneDestination(destination)) {
    setState([&] {
      problem_ = Problem{"저장 위치에 이미 파일이 있습니다",
                         "비어 있는 폴더나 새 경로를 고르세요 — " + abbreviateHome(destination, props.home, props.rules)};
    });
    return;
  }
  if (props.launcher == nullptr) throw platform::ArgumentError("launcher", "must be given");
  setState([&] {
    problem_.reset();
    progress_.reset();
    cancelled_ = false;
    busy_ = true;
  });
  report(true);
  tasks_->spawn(runClone(weak_.weak(), GitClone(*props.launcher), destination, url));
}

awaitable<void> CloneProjectSectionState::runClone(platform::WeakPtr<CloneProjectSectionState> alive, GitClone clone,
                                                   std::string destination, std::string url) {
  auto onProgress = [alive](const GitCloneProgress& progress) {
    auto* self = alive.get();
    if (self != nullptr && self->mounted()) self->setState([&] { self->progress_ = progress; });
  };
  auto onStarted = [alive](LaunchedProcess& process) {
    if (auto* self = alive.get()) self->process_ = &process;
  };
  std::optional<GitCloneResult> ended;
  bool gone = false;
  try {
    ended = co_await clone.run(destination, onProgress, onStarted, url);
  } catch (...) {
    // Closing the section cancels the run; git is killed with it.
    if (!alive) gone = true;
    if (!gone) throw;
  }
  auto* self = alive.get();
  if (gone || self == nullptr) co_return;
  const auto result = *ended;
  self->process_ = nullptr;
  if (!self->mounted()) co_return;
  bool stillBusy = false;
  self->setState([&] {
    self->busy_ = false;
    std::visit(platform::Overloaded{
                   [&](const GitCloneSucceeded&) {
                     self->finished_ = FinishedClone{destination, url};
                     stillBusy = true;
                   },
                   [&](const GitCloneFailed& failed) {
                     if (self->cancelled_) {
                       self->problem_ = Problem{"복제를 멈췄습니다", std::nullopt};
                     } else {
                       self->problem_ = Problem{std::string(kFailedTitle) + " (종료 코드 " +
                                                    std::to_string(failed.exitCode) + ")",
                                                failed.lastLine};
                     }
                   },
                   [&](const GitCloneLaunchFailed& failed) {
                     self->problem_ = Problem{"git 을 실행하지 못했습니다", failed.error};
                   },
               },
               result);
  });
  // The done view keeps the dialog's tabs still until it is left.
  if (!stillBusy) self->report(false);
}

void CloneProjectSectionState::cancel() {
  cancelled_ = true;
  if (process_ != nullptr) process_->kill();
}

engine::WidgetRef CloneProjectSectionState::build(engine::BuildContext& context) {
  return finished_ ? buildDone(context) : buildForm(context);
}

engine::WidgetRef CloneProjectSectionState::buildForm(engine::BuildContext& context) {
  const auto& props = widget().props;
  const auto& theme = kit::Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const bool urlInvalid =
      problem_ && (problem_->title == kUrlProblem || problem_->title.starts_with(kFailedTitle));
  WidgetList items;
  items.push_back(kit::TextField({.key = cloneKey("url"),
                                  .value = url_,
                                  .enabled = !busy_,
                                  .autofocus = props.autofocus,
                                  .label = std::string("저장소 URL"),
                                  .errorText = urlInvalid ? std::optional<std::string>(kAccessHint) : std::nullopt,
                                  .hintText = std::string("https://github.com/owner/repo"),
                                  .onChanged = [this](const std::string& text) { setUrl(text); },
                                  .onSubmitted = [this](const std::string&) { clone(); }}));
  items.push_back(engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::end,
       .spacing = 8,
       .children = {engine::Expanded({.child = kit::TextField(
                                          {.key = cloneKey("destination"),
                                           .value = destination_,
                                           .enabled = !busy_,
                                           .label = std::string("저장 위치"),
                                           .hintText = std::string("~/Projects/저장소-이름"),
                                           .onChanged = [this](const std::string& text) { setDestination(text); },
                                           .onSubmitted = [this](const std::string&) { clone(); }})}),
                    cloneButton("change_destination", "변경…", CoreButtonVariant::outline,
                                busy_ ? std::function<void()>{} : [this] { changeDestination(); }, {},
                                CoreComponentSize::md)}}));
  if (busy_) {
    const auto muted = cloneText(context, theme.typography().bodySmall, scheme.onSurfaceSubtle());
    WidgetList head{engine::Expanded(
        {.child = engine::Text({.key = cloneKey("progress_label"),
                                .text = progress_ ? progress_->label() : std::string("복제를 시작합니다…"),
                                .style = cloneText(context, theme.typography().labelMedium, scheme.onSurface())})})};
    if (progress_ && progress_->done && progress_->total) {
      head.push_back(engine::Text({.text = "objects " + groupThousands(*progress_->done) + " / " +
                                           groupThousands(*progress_->total),
                                   .style = muted}));
    }
    items.push_back(views::TarvikPanel(
        {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .spacing = 8,
                                  .children = {engine::Row({.spacing = 8, .children = std::move(head)}),
                                               kit::Progress({.key = cloneKey("progress"),
                                                              .value = progress_ ? progress_->overall() : std::nullopt,
                                                              .disableAnimations = true}),
                                               engine::Text({.text = "대화상자를 닫으면 복제도 멈춰요", .style = muted})}}),
         .contentInset = engine::EdgeInsets::all(12)}));
  }
  if (problem_) {
    std::string title = problem_->title;
    if (const auto at = title.find(kFailedTitle); at != std::string::npos) {
      title.replace(at, std::string_view(kFailedTitle).size(), "복제하지 못했어요");
    }
    items.push_back(views::TarvikAlert({.key = cloneKey("problem"),
                                        .title = std::move(title),
                                        .message = problem_->detail.value_or(kAccessHint),
                                        .tone = views::TarvikAlertTone::danger}));
  }
  WidgetList buttons;
  if (busy_) {
    buttons.push_back(cloneButton("cancel", "복제 취소", CoreButtonVariant::ghost, [this] { cancel(); }));
    buttons.push_back(cloneButton("submit", "복제하는 중…", CoreButtonVariant::primary, {}));
  } else {
    buttons.push_back(cloneButton("cancel", "취소", CoreButtonVariant::ghost, [this] {
      if (widget().props.onClose) widget().props.onClose();
    }));
    if (problem_) {
      buttons.push_back(cloneButton("submit", "다시 시도", CoreButtonVariant::primary, [this] { clone(); },
                                    kit::Icon({.name = IconName{"lucide", "refresh-cw"},
                                               .style = CoreIconStyle{.size = 14}})));
    } else {
      buttons.push_back(cloneButton("submit", "복제하고 열기", CoreButtonVariant::primary, [this] { clone(); }));
    }
  }
  items.push_back(engine::Row(
      {.mainAxisAlignment = engine::MainAxisAlignment::end, .spacing = 8, .children = std::move(buttons)}));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 14,
                         .children = std::move(items)});
}

engine::WidgetRef CloneProjectSectionState::buildDone(engine::BuildContext&) {
  const auto path = finished_->path;
  auto decide = [this, path](WorkspaceTrust trust) {
    if (widget().props.onCloned) widget().props.onCloned(path, trust);
  };
  return engine::Column(
      {.key = cloneKey("done"),
       .mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 16,
       .children = {AddProjectMethodHeader({.icon = "circle-check",
                                            .title = "복제를 마쳤어요",
                                            .line = "이 저장소를 신뢰할지 정하면 프로젝트로 열어요"}),
                    WorkspaceTrustCard({.path = path,
                                        .remote = finished_->url,
                                        .onTrust = [decide] { decide(WorkspaceTrust::trusted); },
                                        .onRestrict = [decide] { decide(WorkspaceTrust::untrusted); },
                                        .onCancel =
                                            [this] {
                                              setState([this] { finished_.reset(); });
                                              report(false);
                                              if (widget().props.onClose) widget().props.onClose();
                                            },
                                        .trustLabel = "신뢰하고 계속"})}});
}

}  // namespace tarvik
