#include "app/projects/views/add_project_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/alert.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/views/clone_project_section.hpp"
#include "app/projects/views/create_project_section.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

#include <algorithm>
#include <any>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tarvik {
namespace {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;

constexpr const char* kPickerFailed = "폴더 선택기를 열지 못했어요. 다시 시도하세요.";
constexpr const char* kRecentMissing = "폴더가 없거나 접근할 수 없어요. 위치를 확인하거나 다른 폴더를 고르세요.";
constexpr const char* kRecentCheckFailed = "폴더를 확인하지 못했어요. 위치와 접근 권한을 확인하세요.";
constexpr const char* kTypedPathNotAbsolute = "폴더 경로를 / 나 ~ 로 시작해 입력해 주세요.";

engine::Key addDialogKey(const std::string& suffix) {
  return engine::ValueKey(suffix.empty() ? std::string("tarvik.projects.add_dialog")
                                         : "tarvik.projects.add_dialog." + suffix);
}

engine::TextStyle addDialogText(BuildContext& context, const CoreTextStyle& style, const CoreColor& color) {
  const auto& theme = kit::Theme::of(context);
  return kit::CoreTextStyleToToolkit::toValue(style, theme,
                                              kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(color)));
}

CoreDialogStyle addDialogStyle(AddProjectMethod method) {
  CoreDialogStyle s;
  s.panelMaxWidth = method == AddProjectMethod::folder ? 600 : 560;
  s.panelBorderRadius = CoreBorderRadius::circular(20);
  s.panelPadding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 22};
  s.sectionGapStyle = CoreGapStyle{.gap = 16};
  s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
  s.contentStyle = CoreTextStyle{.fontSize = 14};
  return s;
}

bool isAbsoluteFolderPath(const std::string& path, const ProjectPathRules& rules) {
  if (rules.platform != DesktopPlatform::windows) return !path.empty() && path.front() == '/';
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  const bool share = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  return drive || share;
}

DateTime lastUsedAt(const ProjectEntry& entry) { return entry.lastOpenedAt.value_or(entry.addedAt); }

/// The last path segment, or the whole path when it has none ("/").
std::string folderNameOf(const std::string& path) {
  std::string_view view(path);
  while (view.size() > 1 && (view.back() == '/' || view.back() == '\\')) view.remove_suffix(1);
  const auto at = view.find_last_of("/\\");
  std::string name(at == std::string_view::npos ? view : view.substr(at + 1));
  return name.empty() ? path : name;
}

}  // namespace

std::string toString(AddProjectMethod method) {
  switch (method) {
    case AddProjectMethod::folder: return "AddProjectMethod.folder";
    case AddProjectMethod::clone: return "AddProjectMethod.clone";
    case AddProjectMethod::create: return "AddProjectMethod.create";
  }
  return "AddProjectMethod.folder";
}

std::vector<ProjectEntry> recentProjectEntries(std::vector<ProjectEntry> entries, std::size_t count) {
  std::stable_sort(entries.begin(), entries.end(), [](const ProjectEntry& a, const ProjectEntry& b) {
    return lastUsedAt(a).instant > lastUsedAt(b).instant;
  });
  if (entries.size() > count) entries.resize(count);
  return entries;
}

awaitable<bool> projectFolderExists(std::string path) {
  auto stat = [path = std::move(path)] {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
      throw std::filesystem::filesystem_error("folder check", path, error);
    }
    return std::filesystem::is_directory(status);
  };
  const bool exists = co_await platform::runOffLoop(std::move(stat));
  co_return exists;
}

// --- open-folder section ---

namespace {

WidgetRef folderPickButton(const OpenProjectSection::Props& props) {
  std::function<void()> browse;
  if (!props.busy) browse = props.onBrowse;
  auto pickFace = engine::Padding(
      {.padding = engine::EdgeInsets::symmetric(0, 10),
       .child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::start,
            .spacing = 4,
            .children = {engine::Row({.spacing = 8,
                                      .children = {kit::Icon({.name = IconName{"lucide", "folder-open"},
                                                              .style = CoreIconStyle{.size = 18}}),
                                                   engine::Text({.text = "폴더 찾아보기",
                                                                 .style = engine::TextStyle{
                                                                     .fontSize = 15,
                                                                     .fontWeight = engine::FontWeight::bold}})}}),
                         engine::Text({.text = "로컬 프로젝트, Git 저장소, 또는 저장소가 여러 개 든 폴더",
                                       .style = engine::TextStyle{.fontSize = 13}}),
                         engine::Text({.text = abbreviateHome(props.defaultParent, props.home, props.rules),
                                       .style = engine::TextStyle{.fontFamily = "Geist Mono", .fontSize = 12},
                                       .overflow = engine::TextOverflow::ellipsis,
                                       .maxLines = 1})}})});
  return kit::Button({.key = addDialogKey("folder.pick"),
                      .child = std::move(pickFace),
                      .onPressed = browse,
                      .enabled = static_cast<bool>(browse),
                      .variant = CoreButtonVariant::primary,
                      .size = CoreComponentSize::lg,
                      .alignment = engine::Alignment::centerLeft(),
                      .expand = true,
                      .focusNode = props.pickFocus});
}

WidgetRef typedPathRow(const OpenProjectSection::Props& props) {
  std::function<void()> openTyped;
  if (!props.busy && props.onOpenTypedPath) openTyped = props.onOpenTypedPath;
  return engine::Row(
      {.spacing = 8,
       .children = {engine::Expanded({.child = kit::TextField({.key = addDialogKey("folder.path"),
                                                               .value = props.typedPathText,
                                                               .enabled = !props.busy,
                                                               .autofocus = true,
                                                               .hintText = std::string("~/projects/my_app"),
                                                               .onChanged = props.onTypedPathChanged,
                                                               .onSubmitted =
                                                                   [openTyped](const std::string&) {
                                                                     if (openTyped) openTyped();
                                                                   }})}),
                    kit::Button({.key = addDialogKey("folder.path_open"),
                                 .child = engine::Text("열기"),
                                 .onPressed = openTyped,
                                 .enabled = static_cast<bool>(openTyped),
                                 .variant = CoreButtonVariant::outline,
                                 .size = CoreComponentSize::md})}});
}

WidgetRef recentFolderRow(BuildContext& context, const OpenProjectSection::Props& props, const ProjectEntry& entry,
                          const engine::TextStyle& mono) {
  const auto& theme = kit::Theme::of(context);
  std::function<void()> open;
  if (!props.busy && props.onOpenRecent) open = [onOpen = props.onOpenRecent, entry] { onOpen(entry); };
  return engine::Row(
      {.spacing = 12,
       .children = {
           engine::Expanded({.child = engine::Column(
                                 {.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                  .spacing = 2,
                                  .children = {engine::Text({.text = folderNameOf(entry.path),
                                                             .style = addDialogText(context, theme.typography().labelMedium,
                                                                                    theme.colorScheme().onSurface()),
                                                             .overflow = engine::TextOverflow::ellipsis,
                                                             .maxLines = 1}),
                                               kit::Tooltip({.message = entry.path,
                                                             .child = engine::Text(
                                                                 {.text = abbreviateHome(entry.path, props.home,
                                                                                         props.rules),
                                                                  .style = mono,
                                                                  .softWrap = false,
                                                                  .overflow = engine::TextOverflow::ellipsis,
                                                                  .maxLines = 1})})}})}),
           kit::Button({.key = addDialogKey("folder.open." + entry.path),
                        .child = engine::Text("열기"),
                        .onPressed = open,
                        .enabled = static_cast<bool>(open),
                        .variant = CoreButtonVariant::outline,
                        .size = CoreComponentSize::sm})}});
}

WidgetRef recentFolders(BuildContext& context, const OpenProjectSection::Props& props) {
  const auto& theme = kit::Theme::of(context);
  const auto& scheme = theme.colorScheme();
  if (props.recent.empty()) {
    return engine::Text({.key = addDialogKey("folder.no_recent"),
                         .text = "아직 연 폴더가 없어요. 폴더를 찾아서 열어 보세요.",
                         .style = addDialogText(context, theme.typography().bodySmall, scheme.onSurfaceSubtle())});
  }
  engine::TextStyle mono = addDialogText(context, theme.typography().bodySmall, scheme.onSurfaceSubtle());
  mono.fontFamily = "Geist Mono";
  WidgetList rows;
  for (const auto& entry : props.recent) rows.push_back(recentFolderRow(context, props, entry, mono));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 10,
                         .children = std::move(rows)});
}

}  // namespace

WidgetRef OpenProjectSection::build(BuildContext& context) const {
  const auto& theme = kit::Theme::of(context);
  WidgetList items{folderPickButton(props)};
  if (props.error) {
    items.push_back(kit::Alert({.key = addDialogKey("folder.error"),
                                .title = "폴더를 열지 못했어요",
                                .description = *props.error,
                                .variant = CoreAlertVariant::destructive}));
  }
  if (props.typedPath) items.push_back(typedPathRow(props));
  items.push_back(engine::Text({.text = "최근 폴더",
                                .style = addDialogText(context, theme.typography().labelMedium,
                                                       theme.colorScheme().onSurface())}));
  items.push_back(recentFolders(context, props));
  items.push_back(engine::Row(
      {.mainAxisAlignment = engine::MainAxisAlignment::end,
       .children = {kit::Button({.key = addDialogKey("folder.close"),
                                 .child = engine::Text("닫기"),
                                 .onPressed = props.onClose,
                                 .variant = CoreButtonVariant::ghost,
                                 .size = CoreComponentSize::sm})}}));
  return engine::Column({.key = props.key,
                         .mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 14,
                         .children = std::move(items)});
}

// --- the dialog ---

std::unique_ptr<engine::StateBase> AddProjectDialog::createState() const {
  return std::make_unique<AddProjectDialogState>();
}

AddProjectDialogState::AddProjectDialogState() = default;
AddProjectDialogState::~AddProjectDialogState() = default;

void AddProjectDialogState::initState() {
  method_ = widget().props.initialMethod;
  defaultParent_ = defaultProjectsParent(widget().props.home, widget().props.rules);
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.projects.add_dialog");
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    auto* self = alive.get();
    if (self == nullptr || !self->mounted()) return;
    if (self->method_ == AddProjectMethod::folder) {
      self->pickFocus_.requestFocus();
    } else if (!self->keysFocus_.hasFocus()) {
      // The section's first field takes the focus itself; otherwise the dialog holds it.
      self->keysFocus_.requestFocus();
    }
  });
}

void AddProjectDialogState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void AddProjectDialogState::focusPickAfterFrame() {
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    auto* self = alive.get();
    if (self != nullptr && self->mounted() && self->method_ == AddProjectMethod::folder) self->pickFocus_.requestFocus();
  });
  context().binding().scheduler().scheduleFrame();
}

void AddProjectDialogState::keepFocusAfterFrame() {
  // A section disables its fields while it works; the dialog keeps the focus so that
  // Escape still reaches it.
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    auto* self = alive.get();
    if (self != nullptr && self->mounted() && !self->keysFocus_.hasFocus()) self->keysFocus_.requestFocus();
  });
  context().binding().scheduler().scheduleFrame();
}

void AddProjectDialogState::selectMethod(AddProjectMethod method) {
  if (busy_ || method == method_) return;
  setState([&] { method_ = method; });
  if (method == AddProjectMethod::folder) focusPickAfterFrame();
}

void AddProjectDialogState::close(AddProjectOutcome outcome) {
  if (closed_) return;
  closed_ = true;
  if (widget().props.onClose) widget().props.onClose(std::move(outcome));
}

void AddProjectDialogState::browse() {
  if (busy_ || closed_) return;
  setState([&] {
    busy_ = true;
    error_.reset();
  });
  keepFocusAfterFrame();
  tasks_->spawn(runBrowse(weak_.weak(), widget().props.pickFolder, defaultParent_));
}

awaitable<void> AddProjectDialogState::runBrowse(platform::WeakPtr<AddProjectDialogState> alive,
                                                 AddProjectFolderPicker picker, std::string initial) {
  std::optional<std::string> picked;
  bool failed = !picker;
  bool missing = false;
  if (picker) {
    try {
      picked = co_await picker(std::move(initial), "열기");
    } catch (const FolderDialogUnavailable&) {
      missing = true;
    } catch (const std::exception&) {
      failed = true;
    }
  }
  auto* self = alive.get();
  if (self == nullptr || !self->mounted() || self->closed_) co_return;
  if (picked) {
    self->close(ProjectFolderReady{*picked, ProjectSource::local});
    co_return;
  }
  self->setState([&] {
    if (failed) self->error_ = std::string(kPickerFailed);
    if (missing) {
      // Without a folder dialog a typed path is the way in; the field starts at the
      // default parent, where the dialog would have opened.
      self->error_ = std::string(kFolderDialogUnavailableText);
      if (!self->typedPath_) {
        self->typedPath_ = true;
        self->typedPathText_ = abbreviateHome(self->defaultParent_, self->widget().props.home, self->widget().props.rules);
      }
    }
    self->busy_ = false;
  });
  if (missing) co_return;  // the path field takes the focus
  self->focusPickAfterFrame();
}

void AddProjectDialogState::openRecent(const ProjectEntry& entry) { openPath(entry.path); }

void AddProjectDialogState::openTypedPath() {
  const auto& props = widget().props;
  std::string_view typed(typedPathText_);
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front()))) typed.remove_prefix(1);
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) typed.remove_suffix(1);
  const auto path = expandHome(std::string(typed), props.home, props.rules);
  if (!isAbsoluteFolderPath(path, props.rules)) {
    setState([&] { error_ = std::string(kTypedPathNotAbsolute); });
    return;
  }
  openPath(path);
}

void AddProjectDialogState::openPath(std::string path) {
  if (busy_ || closed_) return;
  setState([&] {
    busy_ = true;
    error_.reset();
  });
  keepFocusAfterFrame();
  ProjectFolderCheck check = widget().props.folderExists ? widget().props.folderExists : ProjectFolderCheck(projectFolderExists);
  tasks_->spawn(runOpenRecent(weak_.weak(), std::move(check), std::move(path)));
}

awaitable<void> AddProjectDialogState::runOpenRecent(platform::WeakPtr<AddProjectDialogState> alive,
                                                     ProjectFolderCheck check, std::string path) {
  std::optional<bool> exists;
  try {
    exists = co_await check(path);
  } catch (const std::exception&) {
    exists.reset();
  }
  auto* self = alive.get();
  if (self == nullptr || !self->mounted() || self->closed_) co_return;
  if (exists && *exists) {
    self->close(ProjectFolderReady{path, ProjectSource::local});
    co_return;
  }
  self->setState([&] {
    self->error_ = std::string(exists ? kRecentMissing : kRecentCheckFailed);
    self->busy_ = false;
  });
  self->focusPickAfterFrame();
}

WidgetRef AddProjectDialogState::build(BuildContext& context) {
  const double windowHeight = engine::MediaQuery::sizeOf(context).height;
  std::function<void()> onCloseAction = [alive = weak_.weak()] {
    if (auto* self = alive.get()) self->close();
  };
  WidgetRef body = kit::ShrinkWrapScrollView(
      {.maxHeight = windowHeight * 0.75,
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 18,
                                     .children = {buildTabs(),
                                                  engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                  .children = buildSections(onCloseAction)})}})});

  WidgetRef trailing;
  if (method_ != AddProjectMethod::folder) {
    trailing = engine::Semantics(
        {.properties = {.label = std::string("닫기")},
         .child = kit::Button({.key = addDialogKey("close"),
                               .child = kit::Icon({.name = IconName{"lucide", "x"}, .style = CoreIconStyle{.size = 16}}),
                               .onPressed = onCloseAction,
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::sm,
                               .shape = CoreButtonShape::square})});
  }
  WidgetRef panel = kit::DialogContent({.key = addDialogKey(""),
                                        .title = engine::Text("앱 추가"),
                                        .content = std::move(body),
                                        .trailing = std::move(trailing),
                                        .style = addDialogStyle(method_)});
  // Escape closes the dialog at any time; a clone still running stops with it.
  return engine::Focus({.focusNode = &keysFocus_,
                        .onKeyEvent =
                            [alive = weak_.weak()](engine::FocusNode&, const engine::KeyEvent& event) {
                              if (event.logicalKey != engine::LogicalKeyboardKey::escape || !event.isDownOrRepeat() ||
                                  event.modifiers.any()) {
                                return engine::KeyEventResult::ignored;
                              }
                              if (auto* self = alive.get()) self->close();
                              return engine::KeyEventResult::handled;
                            },
                        .skipTraversal = true,
                        .child = std::move(panel)});
}

WidgetRef AddProjectDialogState::buildTabs() {
  auto tab = [&](AddProjectMethod method, const char* key, const char* label) {
    const bool selected = method == method_;
    std::function<void()> press;
    if (!busy_) press = [this, method] { selectMethod(method); };
    return engine::Expanded(
        {.child = kit::Button({.key = addDialogKey(key),
                               .child = engine::Text(
                                   {.text = label,
                                    .style = engine::TextStyle{.fontWeight = selected ? engine::FontWeight::bold
                                                                                      : engine::FontWeight::normal}}),
                               .onPressed = press,
                               .enabled = static_cast<bool>(press),
                               .variant = selected ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                               .size = CoreComponentSize::sm,
                               .expand = true})});
  };
  return engine::Row({.spacing = 6,
                      .children = {tab(AddProjectMethod::folder, "browse", "폴더 열기"),
                                   tab(AddProjectMethod::clone, "clone", "URL 에서 복제"),
                                   tab(AddProjectMethod::create, "create", "새로 만들기")}});
}

WidgetList AddProjectDialogState::buildSections(const std::function<void()>& onCloseAction) {
  const auto& props = widget().props;
  auto onBusy = [alive = weak_.weak()](bool busy) {
    auto* self = alive.get();
    if (self == nullptr || !self->mounted() || self->busy_ == busy) return;
    self->setState([&] { self->busy_ = busy; });
    if (busy) self->keepFocusAfterFrame();
  };
  WidgetList sections;
  if (method_ == AddProjectMethod::folder) {
    sections.push_back(OpenProjectSection({.key = addDialogKey("folder"),
                                           .busy = busy_,
                                           .error = error_,
                                           .recent = recentProjectEntries(props.recent),
                                           .defaultParent = defaultParent_,
                                           .home = props.home,
                                           .pickFocus = &pickFocus_,
                                           .onBrowse = [this] { browse(); },
                                           .onOpenRecent = [this](const ProjectEntry& entry) { openRecent(entry); },
                                           .typedPath = typedPath_,
                                           .typedPathText = typedPathText_,
                                           .onTypedPathChanged = [this](const std::string& text) { typedPathText_ = text; },
                                           .onOpenTypedPath = [this] { openTypedPath(); },
                                           .onClose = onCloseAction,
                                           .rules = props.rules}));
  }
  // The clone and create sections stay mounted behind the other tabs, keeping what was
  // typed and a clone that runs.
  auto hidden = [](bool hide, WidgetRef child) {
    return engine::Offstage(
        {.offstage = hide, .child = engine::ExcludeFocus({.excluding = hide, .child = std::move(child)})});
  };
  sections.push_back(hidden(
      method_ != AddProjectMethod::clone,
      CloneProjectSection({.key = addDialogKey("clone_section"),
                           .launcher = props.launcher,
                           .pickFolder = props.pickFolder,
                           .defaultParent = defaultParent_,
                           .home = props.home,
                           .autofocus = props.initialMethod == AddProjectMethod::clone,
                           .onCloned =
                               [alive = weak_.weak()](std::string path, WorkspaceTrust trust) {
                                 if (auto* self = alive.get()) self->close(ProjectCloned{std::move(path), trust});
                               },
                           .onBusy = onBusy,
                           .onClose = onCloseAction,
                           .rules = props.rules})));
  sections.push_back(hidden(
      method_ != AddProjectMethod::create,
      CreateProjectSection({.key = addDialogKey("create_section"),
                            .launcher = props.launcher,
                            .pickFolder = props.pickFolder,
                            .defaultParent = defaultParent_,
                            .home = props.home,
                            .autofocus = props.initialMethod == AddProjectMethod::create,
                            .onCreated =
                                [alive = weak_.weak()](std::string path) {
                                  if (auto* self = alive.get()) {
                                    self->close(ProjectFolderReady{std::move(path), ProjectSource::created});
                                  }
                                },
                            .onBusy = onBusy,
                            .onChat =
                                [alive = weak_.weak()](std::string text) {
                                  if (auto* self = alive.get()) self->close(BuildWithChatChosen{std::move(text)});
                                },
                            .onClose = onCloseAction,
                            .rules = props.rules})));
  return sections;
}

namespace {

awaitable<AddProjectOutcome> addDialogClosed(std::shared_ptr<kit::DialogRoute> route) {
  const std::optional<AddProjectOutcome> answer = co_await route->result<AddProjectOutcome>();
  co_return answer ? *answer : AddProjectOutcome{};
}

}  // namespace

awaitable<AddProjectOutcome> showAddProjectDialog(BuildContext& context, ProcessLauncher& launcher,
                                                  AddProjectMethod initialMethod, std::vector<ProjectEntry> recent,
                                                  AddProjectFolderPicker pickFolder, std::optional<std::string> home) {
  kit::DialogBuilder builder = [launcher = &launcher, initialMethod, recent = std::move(recent),
                                pickFolder = std::move(pickFolder), home = std::move(home)](BuildContext&) {
    return engine::Builder({.builder = [=](BuildContext& inner) -> WidgetRef {
      return AddProjectDialog({.launcher = launcher,
                               .pickFolder = pickFolder,
                               .home = home,
                               .initialMethod = initialMethod,
                               .recent = recent,
                               .onClose = [&inner](AddProjectOutcome outcome) {
                                 kit::closeDialogRouteOf(inner, std::any(std::move(outcome)));
                               }});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false,
                                                      .dialogStyle = addDialogStyle(initialMethod)});
  return addDialogClosed(std::move(route));
}

}  // namespace tarvik
