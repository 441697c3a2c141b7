#include "app/projects/views/create_project_section.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/overlay/alert.hpp"
#include "app/projects/folder_dialog_unavailable.hpp"
#include "app/views/tarvik_alert.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"

#include <filesystem>
#include <system_error>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

engine::Key createKey(const char* suffix) {
  return engine::ValueKey(std::string("tarvik.projects.add_dialog.create.") + suffix);
}

std::string createTrimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool isExistingAbsoluteFolder(const std::string& path, const ProjectPathRules& rules) {
  if (rules.platform == DesktopPlatform::windows) {
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    if (!drive) return false;
  } else if (path.empty() || path.front() != '/') {
    return false;
  }
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::string joinCreated(const std::string& parent, const std::string& name, const ProjectPathRules& rules) {
  const char separator = rules.platform == DesktopPlatform::windows ? '\\' : '/';
  if (!parent.empty() && (parent.back() == separator || parent.back() == '/')) return parent + name;
  return parent + separator + name;
}

WidgetRef createButton(const char* key, std::string label, CoreButtonVariant variant, std::function<void()> onPressed,
                       WidgetRef leading = {}, CoreComponentSize size = CoreComponentSize::sm) {
  const bool enabled = static_cast<bool>(onPressed);
  return kit::Button({.key = key ? createKey(key) : engine::Key{},
                      .child = engine::Text(std::move(label)),
                      .leading = std::move(leading),
                      .onPressed = std::move(onPressed),
                      .enabled = enabled,
                      .variant = variant,
                      .size = size});
}

}  // namespace

std::unique_ptr<engine::StateBase> CreateProjectSection::createState() const {
  return std::make_unique<CreateProjectSectionState>();
}

CreateProjectSectionState::CreateProjectSectionState() = default;
CreateProjectSectionState::~CreateProjectSectionState() = default;

void CreateProjectSectionState::initState() {
  const auto& props = widget().props;
  location_ = abbreviateHome(props.defaultParent, props.home, props.rules);
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.projects.create");
}

void CreateProjectSectionState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void CreateProjectSectionState::report(bool busy) {
  if (widget().props.onBusy) widget().props.onBusy(busy);
}

void CreateProjectSectionState::setName(std::string text) {
  setState([&] { name_ = std::move(text); });
}

void CreateProjectSectionState::setLocation(std::string text) {
  setState([&] { location_ = std::move(text); });
}

void CreateProjectSectionState::setGitInit(bool on) {
  setState([&] { gitInit_ = on; });
}

void CreateProjectSectionState::changeLocation() {
  const auto& props = widget().props;
  if (busy_ || !props.pickFolder) return;
  tasks_->spawn(pickLocation(weak_.weak(), props.pickFolder, expandHome(location_, props.home, props.rules)));
}

awaitable<void> CreateProjectSectionState::pickLocation(platform::WeakPtr<CreateProjectSectionState> alive,
                                                        CreateProjectSection::FolderPicker picker,
                                                        std::string initial) {
  std::optional<std::string> picked;
  std::optional<ProjectFolderProblem> failed;
  try {
    picked = co_await picker(std::move(initial), "선택");
  } catch (const FolderDialogUnavailable&) {
    failed = ProjectFolderProblem{"폴더 선택 창을 열 수 없어요",
                                  "데스크톱 포털(xdg-desktop-portal)이 없어요 — 위치 칸에 경로를 직접 입력해 주세요"};
  } catch (const std::exception&) {
    failed = ProjectFolderProblem{"폴더 선택 창을 열지 못했어요", "위치 칸에 경로를 직접 입력하거나 다시 시도하세요"};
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
    self->location_ = abbreviateHome(*picked, props.home, props.rules);
  });
}

void CreateProjectSectionState::create() {
  if (busy_) return;
  const auto& props = widget().props;
  const auto name = createTrimmed(name_);
  if (auto problem = projectFolderNameProblem(name)) {
    setState([&] { problem_ = ProjectFolderProblem{"이름을 확인하세요", *problem}; });
    return;
  }
  const auto parent = expandHome(createTrimmed(location_), props.home, props.rules);
  if (!isExistingAbsoluteFolder(parent, props.rules)) {
    setState([&] { problem_ = ProjectFolderProblem{"위치 폴더를 찾을 수 없습니다", "있는 폴더를 고르세요 — «변경…»"}; });
    return;
  }
  if (props.launcher == nullptr) throw platform::ArgumentError("launcher", "must be given");
  setState([&] {
    problem_.reset();
    busy_ = true;
  });
  report(true);
  tasks_->spawn(runCreate(weak_.weak(), *props.launcher, gitInit_, name, parent, joinCreated(parent, name, props.rules)));
}

awaitable<void> CreateProjectSectionState::runCreate(platform::WeakPtr<CreateProjectSectionState> alive,
                                                     ProcessLauncher& launcher, bool gitInit, std::string name,
                                                     std::string parent, std::string target) {
  std::optional<ProjectFolderProblem> problem;
  bool gone = false;
  try {
    problem = co_await createProjectFolder(gitInit, launcher, name, parent);
  } catch (...) {
    // Closing the section cancels the work.
    if (!alive) gone = true;
    if (!gone) throw;
  }
  auto* self = alive.get();
  if (gone || self == nullptr || !self->mounted()) co_return;
  self->setState([&] {
    self->busy_ = false;
    self->problem_ = problem;
  });
  self->report(false);
  if (!problem && self->widget().props.onCreated) self->widget().props.onCreated(target);
}

void CreateProjectSectionState::chat() {
  if (busy_) return;
  if (widget().props.onChat) widget().props.onChat(createTrimmed(name_));
}

engine::WidgetRef CreateProjectSectionState::build(engine::BuildContext&) {
  const auto& props = widget().props;
  WidgetList items;
  items.push_back(kit::TextField({.key = createKey("name"),
                                  .value = name_,
                                  .enabled = !busy_,
                                  .autofocus = props.autofocus,
                                  .label = std::string("이름"),
                                  .hintText = std::string("my_app"),
                                  .onChanged = [this](const std::string& text) { setName(text); },
                                  .onSubmitted = [this](const std::string&) { create(); }}));
  items.push_back(engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::end,
       .spacing = 8,
       .children = {engine::Expanded({.child = kit::TextField(
                                          {.key = createKey("location"),
                                           .value = location_,
                                           .enabled = !busy_,
                                           .label = std::string("위치"),
                                           .onChanged = [this](const std::string& text) { setLocation(text); },
                                           .onSubmitted = [this](const std::string&) { create(); }})}),
                    createButton("change_location", "변경…", CoreButtonVariant::outline,
                                 busy_ ? std::function<void()>{} : [this] { changeLocation(); }, {},
                                 CoreComponentSize::md)}}));
  items.push_back(kit::Checkbox({.key = createKey("git_init"),
                                 .value = gitInit_,
                                 .onChanged = busy_ ? std::function<void(bool)>{}
                                                    : [this](bool on) { setGitInit(on); },
                                 .label = std::string("git 저장소로 초기화")}));
  if (problem_) {
    items.push_back(kit::Alert({.key = createKey("problem"),
                                .title = problem_->title,
                                .description = problem_->detail,
                                .variant = CoreAlertVariant::destructive}));
  }
  items.push_back(views::TarvikAlert({.title = "말로 만들고 싶다면",
                                      .message = std::string("빈 폴더 대신 '새 앱 만들기'에서 원하는 화면까지 만들어 드려요"),
                                      .tone = views::TarvikAlertTone::info}));
  const auto idle = [this](std::function<void()> action) { return busy_ ? std::function<void()>{} : action; };
  items.push_back(engine::Row(
      {.spacing = 8,
       .children = {createButton("chat", "말로 만들기", CoreButtonVariant::outline, idle([this] { chat(); }),
                                 kit::Icon({.name = IconName{"lucide", "sparkles"}, .style = CoreIconStyle{.size = 14}})),
                    engine::Expanded({.child = engine::SizedBox({})}),
                    createButton(nullptr, "취소", CoreButtonVariant::ghost, idle([this] {
                                   if (widget().props.onClose) widget().props.onClose();
                                 })),
                    createButton("submit", busy_ ? "만드는 중…" : "만들고 열기", CoreButtonVariant::primary,
                                 idle([this] { create(); }))}}));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 14,
                         .children = std::move(items)});
}

}  // namespace tarvik
