#include "app/projects/views/project_environment_page.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <any>
#include <chrono>
#include <ctime>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kEnvDim{0xFF9BA1AB};
constexpr engine::Color kEnvMuted{0xFF7F8590};
constexpr engine::Color kEnvDanger{0xFFFF6B6B};
constexpr engine::Color kEnvRule{0x14FFFFFF};
constexpr double kEnvWideRow = 650;
constexpr const char* kEnvLoadFailed = "환경 파일을 읽지 못했어요. 파일 형식과 접근 권한을 확인해 주세요.";
constexpr const char* kEnvImportFailed = "가져오지 못했어요. 파일 형식을 확인하고 새로고침한 뒤 다시 시도해 주세요.";
constexpr const char* kEnvSaveFailed = "저장하지 못했어요. 이름을 확인하거나 취소 후 새로고침해 주세요.";

engine::Key envKey(const std::string& name) { return engine::ValueKey(name); }

CoreDialogStyle envDialogStyle() {
  CoreDialogStyle s;
  s.panelMaxWidth = 480;
  s.panelBorderRadius = CoreBorderRadius::circular(20);
  s.panelPadding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 20};
  s.sectionGapStyle = CoreGapStyle{.gap = 14};
  s.actionSpacing = 8;
  s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
  s.contentStyle = CoreTextStyle{.fontSize = 14};
  return s;
}

std::string envLowerAscii(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string envTrimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool envHasName(const EnvironmentValues& values, const std::string& name) {
  return std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
}

awaitable<bool> envImportAnswer(std::shared_ptr<kit::DialogRoute> route) {
  const std::optional<bool> answer = co_await route->result<bool>();
  co_return answer.value_or(false);
}

awaitable<void> envEditorClosed(std::shared_ptr<kit::DialogRoute> route) { co_await route->result<bool>(); }

}  // namespace

std::string projectEnvironmentShownValue(const std::string& name, const std::string& value) {
  if (name == "APP_BASE_URL") {
    const auto uri = boost::urls::parse_uri(value);
    if (uri) {
      const std::string scheme = envLowerAscii(std::string(uri->scheme()));
      if ((scheme == "http" || scheme == "https") && !uri->has_userinfo() && !uri->has_query() &&
          !uri->has_fragment()) {
        return value;
      }
    }
  }
  return value.empty() ? "(빈 값)" : "•••• ••••";
}

std::string projectEnvironmentModifiedLabel(const std::optional<ProjectEnvironmentDocument::ModifiedTime>& modified) {
  if (!modified) return "—";
  const auto system = std::chrono::file_clock::to_sys(*modified);
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(system));
  std::tm local{};
  localtime_r(&t, &local);
  return std::to_string(local.tm_mon + 1) + "월 " + std::to_string(local.tm_mday) + "일";
}

std::string projectEnvironmentImportMessage(std::string_view fileName, const EnvironmentValues& imported) {
  std::string names;
  for (std::size_t i = 0; i < imported.size() && i < 20; ++i) {
    if (i > 0) names += ", ";
    names += imported[i].first;
  }
  if (imported.size() > 20) names += "…";
  return std::string(fileName) + "에 " + std::to_string(imported.size()) +
         "개 변수를 합칩니다. 같은 이름의 값은 바뀝니다.\n\n" + names;
}

awaitable<bool> confirmEnvironmentImport(engine::BuildContext& context, std::string fileName,
                                         EnvironmentValues imported) {
  const std::string message = projectEnvironmentImportMessage(fileName, imported);
  kit::DialogBuilder builder = [message](engine::BuildContext&) {
    return engine::Builder({.builder = [message](engine::BuildContext& inner) -> WidgetRef {
      const double windowHeight = engine::MediaQuery::sizeOf(inner).height;
      return kit::DialogContent(
          {.key = envKey("project.environment.import.dialog"),
           .title = engine::Text("환경 변수를 가져올까요?"),
           .content = kit::ShrinkWrapScrollView(
               {.maxHeight = std::max(160.0, windowHeight - 220),
                .child = deploymentText(message, {.color = kEnvDim, .maxLines = std::nullopt})}),
           .actions = WidgetList{views::TarvikButton({.key = envKey("project.environment.import.cancel"),
                                                      .label = "취소",
                                                      .onPressed = [&inner] { kit::closeDialogRouteOf(inner, std::any(false)); }}),
                                 views::TarvikButton({.key = envKey("project.environment.import.confirm"),
                                                      .label = "가져오기",
                                                      .onPressed = [&inner] { kit::closeDialogRouteOf(inner, std::any(true)); },
                                                      .primary = true})},
           .style = envDialogStyle()});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context, kit::ShowDialogOptions{.dialogStyle = envDialogStyle()});
  return envImportAnswer(std::move(route));
}

// ---- The editor ----

std::unique_ptr<engine::StateBase> EnvironmentVariableEditor::createState() const {
  return std::make_unique<EnvironmentVariableEditorState>();
}

EnvironmentVariableEditorState::EnvironmentVariableEditorState() = default;
EnvironmentVariableEditorState::~EnvironmentVariableEditorState() = default;

void EnvironmentVariableEditorState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.project.environment.editor");
  name_ = widget().props.name.value_or("");
  value_ = widget().props.value;
}

void EnvironmentVariableEditorState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void EnvironmentVariableEditorState::setName(std::string text) {
  if (saving_ || widget().props.name) return;
  setState([&] { name_ = std::move(text); });
}

void EnvironmentVariableEditorState::setValue(std::string text) {
  if (saving_) return;
  setState([&] { value_ = std::move(text); });
}

void EnvironmentVariableEditorState::confirm(bool remove) {
  if (saving_) return;
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  std::optional<std::string> value;
  if (!remove) value = value_;
  tasks_->spawn([](platform::WeakPtr<EnvironmentVariableEditorState> alive, EnvironmentVariableEditor::Save save,
                   std::string name, std::optional<std::string> value) -> awaitable<void> {
    bool saved = false;
    try {
      if (!save) throw std::runtime_error("no save");
      co_await save(std::move(name), std::move(value));
      saved = true;
    } catch (const std::exception&) {
    }
    auto* self = alive.get();
    if (self == nullptr || !self->mounted()) co_return;
    if (saved) {
      if (self->widget().props.onClose) self->widget().props.onClose();
      co_return;
    }
    self->setState([&] {
      self->error_ = kEnvSaveFailed;
      self->saving_ = false;
    });
  }(weak_.weak(), widget().props.onSave, envTrimmed(name_), std::move(value)));
}

WidgetRef EnvironmentVariableEditorState::build(engine::BuildContext&) {
  const auto& p = widget().props;
  const bool isNew = !p.name.has_value();
  auto label = [](const char* text) { return deploymentText(text, {.color = kEnvDim, .size = 13}); };
  WidgetList body{
      deploymentText(p.fileName + "에 저장합니다.", {.color = kEnvDim, .maxLines = std::nullopt, .size = 13}),
      label("이름"),
      kit::TextField({.key = envKey("project.environment.name"),
                      .value = name_,
                      .enabled = isNew && !saving_,
                      .onChanged = [this](const std::string& text) { setName(text); }}),
      label("값"),
      kit::TextField({.key = envKey("project.environment.value"),
                      .value = value_,
                      .enabled = !saving_,
                      .obscureText = true,
                      .onChanged = [this](const std::string& text) { setValue(text); }}),
  };
  if (error_) {
    body.push_back(engine::KeyedSubtree(
        {.key = envKey("project.environment.error"),
         .child = deploymentText(*error_, {.color = kEnvDanger, .maxLines = std::nullopt, .size = 13})}));
  }
  WidgetList actions;
  if (!isNew) {
    std::function<void()> remove;
    if (!saving_) remove = [this] { confirm(true); };
    actions.push_back(views::TarvikButton(
        {.key = envKey("project.environment.delete"), .label = "변수 삭제", .onPressed = remove, .danger = true}));
  }
  std::function<void()> cancel;
  std::function<void()> store;
  if (!saving_) {
    cancel = [this] {
      if (widget().props.onClose) widget().props.onClose();
    };
    store = [this] { confirm(); };
  }
  actions.push_back(views::TarvikButton({.key = envKey("project.environment.cancel"), .label = "취소", .onPressed = cancel}));
  actions.push_back(views::TarvikButton({.key = envKey("project.environment.save"),
                                         .label = saving_ ? "저장 중…" : "저장",
                                         .onPressed = store,
                                         .primary = true}));
  WidgetRef panel = kit::DialogContent({.key = envKey("project.environment.editor"),
                                        .title = engine::Text(isNew ? "환경 변수 추가" : "환경 변수 편집"),
                                        .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                   .spacing = 12,
                                                                   .children = std::move(body)}),
                                        .actions = std::move(actions),
                                        .style = envDialogStyle()});
  return engine::PopScope({.canPop = !saving_, .child = std::move(panel)});
}

// ---- The page ----

struct ProjectEnvironmentPageState::SaveContext {
  platform::WeakPtr<ProjectEnvironmentPageState> alive;
  std::shared_ptr<ProjectEnvironmentStore> store;
  ProjectEnvironmentDocument document;
  int generation = 0;
  bool isNew = false;
};

std::unique_ptr<engine::StateBase> ProjectEnvironmentPage::createState() const {
  return std::make_unique<ProjectEnvironmentPageState>();
}

ProjectEnvironmentPageState::ProjectEnvironmentPageState() = default;
ProjectEnvironmentPageState::~ProjectEnvironmentPageState() = default;

void ProjectEnvironmentPageState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.project.environment");
  store_ = std::make_shared<ProjectEnvironmentStore>(widget().props.directory);
  load();
}

void ProjectEnvironmentPageState::didUpdateWidget(const ProjectEnvironmentPage& oldWidget) {
  if (oldWidget.props.directory == widget().props.directory) return;
  store_ = std::make_shared<ProjectEnvironmentStore>(widget().props.directory);
  environment_ = ProjectEnvironment::development;
  load();
}

void ProjectEnvironmentPageState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void ProjectEnvironmentPageState::select(ProjectEnvironment environment) {
  environment_ = environment;
  load();
}

void ProjectEnvironmentPageState::load() {
  const int generation = ++generation_;
  setState([&] {
    busy_ = true;
    document_.reset();
    error_.reset();
  });
  tasks_->spawn(runLoad(weak_.weak(), store_, environment_, generation));
}

awaitable<void> ProjectEnvironmentPageState::runLoad(platform::WeakPtr<ProjectEnvironmentPageState> alive,
                                                     std::shared_ptr<ProjectEnvironmentStore> store,
                                                     ProjectEnvironment environment, int generation) {
  std::optional<ProjectEnvironmentDocument> loaded;
  try {
    loaded = co_await store->load(environment);
  } catch (const std::exception&) {
    loaded.reset();
  }
  auto* self = alive.get();
  if (self == nullptr || !self->current(generation)) co_return;
  self->setState([&] {
    if (loaded) {
      self->document_ = std::move(loaded);
    } else {
      self->error_ = kEnvLoadFailed;
    }
    self->busy_ = false;
  });
}

void ProjectEnvironmentPageState::importFile() {
  if (!document_ || busy_) return;
  setState([&] { busy_ = true; });
  tasks_->spawn(runImport(weak_.weak(), store_, *document_, widget().props.pickFile, generation_));
}

awaitable<void> ProjectEnvironmentPageState::runImport(platform::WeakPtr<ProjectEnvironmentPageState> alive,
                                                       std::shared_ptr<ProjectEnvironmentStore> store,
                                                       ProjectEnvironmentDocument document, EnvironmentFilePicker pickFile,
                                                       int generation) {
  bool failed = false;
  try {
    if (!pickFile) throw std::runtime_error("no file dialog");
    std::string confirmText = ".env 가져오기";
    const auto chosen = co_await pickFile(std::move(confirmText));
    if (chosen && alive && alive->current(generation)) {
      auto imported = co_await store->readImport(*chosen);
      if (alive && alive->current(generation)) {
        const std::string fileName(fileNameOf(document.environment()));
        const bool yes = co_await confirmEnvironmentImport(alive->context(), fileName, imported);
        if (yes && alive && alive->current(generation)) {
          EnvironmentChanges changes;
          for (auto& [name, value] : imported) changes.emplace_back(name, value);
          auto updated = co_await store->update(document, std::move(changes));
          if (alive && alive->current(generation)) alive->setState([&] { alive->document_ = std::move(updated); });
        }
      }
    }
  } catch (const std::exception&) {
    failed = true;
  }
  auto* self = alive.get();
  if (self == nullptr || !self->current(generation)) co_return;
  self->setState([&] {
    if (failed) self->error_ = kEnvImportFailed;
    self->busy_ = false;
  });
}

awaitable<void> ProjectEnvironmentPageState::save(SaveContext context, std::string name,
                                                  std::optional<std::string> value) {
  auto* self = context.alive.get();
  if (self == nullptr || !self->current(context.generation) || self->store_ != context.store) {
    throw EnvironmentFileError("프로젝트가 바뀌었어요.");
  }
  if (context.isNew && envHasName(context.document.values(), name)) throw platform::FormatError("같은 이름의 변수가 있어요.");
  EnvironmentChanges changes;
  changes.emplace_back(std::move(name), std::move(value));
  auto updated = co_await context.store->update(context.document, std::move(changes));
  self = context.alive.get();
  if (self != nullptr && self->current(context.generation) && self->store_ == context.store) {
    self->setState([&] { self->document_ = std::move(updated); });
  }
}

void ProjectEnvironmentPageState::edit(std::optional<std::string> name) {
  if (!document_ || busy_) return;
  std::string value;
  if (name) {
    for (const auto& [n, v] : document_->values()) {
      if (n == *name) value = v;
    }
  }
  SaveContext saveContext{.alive = weak_.weak(),
                          .store = store_,
                          .document = *document_,
                          .generation = generation_,
                          .isNew = !name.has_value()};
  EnvironmentVariableEditor::Save onSave = [saveContext](std::string n, std::optional<std::string> v) {
    return save(saveContext, std::move(n), std::move(v));
  };
  const std::string fileName(fileNameOf(document_->environment()));
  kit::DialogBuilder builder = [=](engine::BuildContext&) {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> WidgetRef {
      return EnvironmentVariableEditor({.name = name,
                                        .value = value,
                                        .fileName = fileName,
                                        .onSave = onSave,
                                        .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any()); }});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context(),
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = envDialogStyle()});
  auto closed = envEditorClosed(std::move(route));
  (void)closed;
}

namespace {

WidgetRef variableCells(std::string name, std::string shown, std::string modified) {
  return engine::LayoutBuilder(
      {.builder = [name, shown, modified](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
        WidgetRef nameText = deploymentText(name, {.mono = true, .size = 13, .weight = engine::FontWeight::w600});
        WidgetRef valueText = deploymentText(shown, {.color = kEnvDim, .mono = true, .size = 13});
        WidgetRef date = kit::Tooltip(
            {.message = "파일 수정일", .child = deploymentText(modified, {.color = kEnvMuted, .size = 12})});
        if (c.maxWidth >= kEnvWideRow) {
          return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                              .spacing = 12,
                              .children = {engine::SizedBox({.width = 260, .child = nameText}),
                                           engine::Expanded({.child = valueText}),
                                           engine::SizedBox({.width = 120, .child = date})}});
        }
        return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::start,
                               .spacing = 2,
                               .children = {nameText, valueText, date}});
      }});
}

}  // namespace

WidgetRef ProjectEnvironmentPageState::build(engine::BuildContext&) {
  const std::string fileName(fileNameOf(environment_));
  std::function<void()> reload;
  if (!busy_) reload = [this] { load(); };
  WidgetList column{buildBar(fileName, reload)};
  if (error_) {
    column.push_back(views::TarvikAlert({.key = envKey("project.environment.failure"),
                                         .title = *error_,
                                         .message = "지원하지 않는 형식은 코드 편집기에서 확인해 주세요.",
                                         .tone = views::TarvikAlertTone::danger,
                                         .action = views::TarvikButton({.key = envKey("project.environment.reload"),
                                                                        .label = "다시 읽기",
                                                                        .onPressed = reload,
                                                                        .height = 32})}));
  }
  if (document_) {
    column.push_back(views::TarvikPanel(
        {.key = envKey("project.environment.list"), .child = buildVariables(fileName), .bordered = true}));
  } else if (busy_) {
    column.push_back(engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 32),
                                      .child = engine::Center({.child = kit::Loading({})})}));
  }
  column.push_back(views::TarvikAlert({.key = envKey("project.environment.info"),
                                       .title = fileName + "에 저장해요",
                                       .message = "이 프로젝트의 로컬 파일입니다. 앱 실행·배포 설정에서 이 파일을 연결해 주세요.",
                                       .tone = views::TarvikAlertTone::info}));
  WidgetRef page = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                   .spacing = 16,
                                   .children = std::move(column)});
  // The app's detail page scrolls as a whole and gives no height: there the page takes the
  // height it needs; anywhere else it scrolls by itself.
  return engine::LayoutBuilder(
      {.key = envKey("project.environment.page"),
       .builder = [page](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
         if (!constraints.hasBoundedHeight()) return page;
         return engine::SingleChildScrollView({.child = page});
       }});
}

WidgetRef ProjectEnvironmentPageState::buildBar(const std::string& fileName, const std::function<void()>& reload) {
  std::function<void()> importPress;
  std::function<void()> addPress;
  if (!busy_ && document_) {
    importPress = [this] { importFile(); };
    addPress = [this] { edit(std::nullopt); };
  }
  WidgetList switcher;
  for (const auto environment :
       {ProjectEnvironment::development, ProjectEnvironment::staging, ProjectEnvironment::production}) {
    std::function<void()> choose;
    if (!busy_) choose = [this, environment] { select(environment); };
    const std::string name = toString(environment).substr(std::string_view("ProjectEnvironment.").size());
    switcher.push_back(views::TarvikButton({.key = envKey("project.environment." + name),
                                            .label = std::string(labelOf(environment)),
                                            .onPressed = choose,
                                            .primary = environment == environment_,
                                            .height = 32}));
  }
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .spacing = 8,
       .children = {engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 6, .children = std::move(switcher)}),
                    engine::Spacer(),
                    kit::Tooltip({.message = fileName + " 새로고침",
                                  .child = kit::Button({.key = envKey("project.environment.refresh"),
                                                        .child = kit::Icon({.name = IconName{"lucide", "refresh-cw"},
                                                                            .style = CoreIconStyle{.size = 16}}),
                                                        .onPressed = reload,
                                                        .variant = CoreButtonVariant::ghost,
                                                        .size = CoreComponentSize::sm,
                                                        .shape = CoreButtonShape::square})}),
                    views::TarvikButton({.key = envKey("project.environment.import"),
                                         .label = ".env 가져오기",
                                         .onPressed = importPress,
                                         .height = 32}),
                    views::TarvikButton({.key = envKey("project.environment.add"),
                                         .label = "변수 추가",
                                         .onPressed = addPress,
                                         .primary = true,
                                         .height = 32})}});
}

WidgetRef ProjectEnvironmentPageState::buildVariables(const std::string& fileName) {
  const auto& values = document_->values();
  if (values.empty()) {
    return engine::Padding({.padding = engine::EdgeInsets::all(20),
                            .child = deploymentText(fileName + "에 저장된 변수가 없어요.", {.color = kEnvDim})});
  }
  const std::string modified = projectEnvironmentModifiedLabel(document_->modified());
  WidgetList rows;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& [name, value] = values[i];
    const std::string shown = projectEnvironmentShownValue(name, value);
    WidgetRef cells = variableCells(name, shown, modified);
    std::function<void()> open;
    if (!busy_) open = [this, name] { edit(name); };
    rows.push_back(kit::Clickable(
        {.key = envKey("project.environment.entry." + name),
         .child = engine::Container(
             {.padding = engine::EdgeInsets::symmetric(18, 12),
              .decoration = i + 1 < values.size()
                                ? std::optional<engine::BoxDecoration>(engine::BoxDecoration{
                                      .border = engine::Border{.bottom = engine::BorderSide{
                                                                   kEnvRule, 1, engine::BorderStyle::solid}}})
                                : std::nullopt,
              .child = std::move(cells)}),
         .onPressed = open}));
  }
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .children = std::move(rows)});
}

}  // namespace tarvik
