#include "app/projects/views/operational_log_connection_dialog.hpp"

#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

#include <algorithm>
#include <any>

namespace tarvik {
namespace {

constexpr engine::Color kLogDialogDanger{0xFFFF6B6B};
constexpr engine::Color kLogDialogDim{0xFFB4BAC4};
constexpr double kLogDialogContentWidth = 460;

CoreDialogStyle logConnectionStyle() {
  CoreDialogStyle s;
  s.panelMaxWidth = kLogDialogContentWidth + 48;
  s.panelBorderRadius = CoreBorderRadius::circular(20);
  s.panelPadding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 20};
  s.sectionGapStyle = CoreGapStyle{.gap = 14};
  s.actionSpacing = 8;
  s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
  s.contentStyle = CoreTextStyle{.fontSize = 14};
  return s;
}

std::string logDialogTrimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

awaitable<void> logConnectionClosed(std::shared_ptr<kit::DialogRoute> route) { co_await route->result<bool>(); }

}  // namespace

std::unique_ptr<engine::StateBase> OperationalLogConnectionDialog::createState() const {
  return std::make_unique<OperationalLogConnectionDialogState>();
}

OperationalLogConnectionDialogState::OperationalLogConnectionDialogState() = default;
OperationalLogConnectionDialogState::~OperationalLogConnectionDialogState() = default;

void OperationalLogConnectionDialogState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.operational.logs.connection");
  if (auto* controller = widget().props.controller) {
    environment_ = controller->environment();
    chosen_ = controller->selectedPath();
    if (!chosen_) {
      for (const auto& entry : controller->projects()) {
        if (!entry.missing) {
          chosen_ = entry.path;
          break;
        }
      }
    }
  }
  load();
}

void OperationalLogConnectionDialogState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void OperationalLogConnectionDialogState::load() {
  const int generation = ++loadGeneration_;
  loading_ = true;
  error_.reset();
  if (!chosen_) {
    loading_ = false;
    return;
  }
  tasks_->spawn([](platform::WeakPtr<OperationalLogConnectionDialogState> alive, int generation, std::string path,
                   DeploymentEnvironment environment) -> awaitable<void> {
    std::exception_ptr failure;
    std::optional<std::string> revision;
    std::optional<OperationalLogConfiguration> configuration;
    try {
      OperationalLogConfigurationStore store(path);
      revision = store.revision();
      configuration = co_await store.load();
      if (store.revision() != revision) throw OperationalLogFailure(OperationalLogFailureKind::changed);
    } catch (...) {
      failure = std::current_exception();
    }
    auto* self = alive.get();
    if (self == nullptr || !self->mounted() || self->loadGeneration_ != generation) co_return;
    self->setState([&] {
      if (failure) {
        self->error_ = operationalLogFailureMessage(failure);
      } else {
        self->expectedRevision_ = revision;
        const auto connection = configuration ? configuration->connectionFor(environment) : std::nullopt;
        self->fields_ = connection ? std::array<std::string, 4>{connection->profile(), connection->region(),
                                                                connection->logGroupArn(),
                                                                connection->streamPrefix().value_or("")}
                                   : std::array<std::string, 4>{};
      }
      self->loading_ = false;
    });
  }(weak_.weak(), generation, *chosen_, environment_));
}

void OperationalLogConnectionDialogState::choose(std::string path) {
  if (connecting_ || chosen_ == path) return;
  setState([&] {
    chosen_ = std::move(path);
    load();
  });
}

void OperationalLogConnectionDialogState::chooseEnvironment(DeploymentEnvironment environment) {
  if (connecting_ || environment_ == environment) return;
  setState([&] {
    environment_ = environment;
    load();
  });
}

void OperationalLogConnectionDialogState::setField(int index, std::string text) {
  if (index < 0 || index >= static_cast<int>(fields_.size())) return;
  setState([&] { fields_[static_cast<std::size_t>(index)] = std::move(text); });
}

void OperationalLogConnectionDialogState::confirm() {
  auto* controller = widget().props.controller;
  if (controller == nullptr || connecting_ || loading_ || !chosen_) return;
  setState([&] {
    connecting_ = true;
    error_.reset();
  });
  tasks_->spawn([](platform::WeakPtr<OperationalLogConnectionDialogState> alive, OperationalLogController* controller,
                   std::optional<std::string> expected, std::string path, DeploymentEnvironment environment,
                   std::array<std::string, 4> fields) -> awaitable<void> {
    std::exception_ptr failure;
    try {
      std::optional<std::string> prefix = logDialogTrimmed(fields[3]);
      if (prefix->empty()) prefix.reset();
      OperationalLogConnection connection(logDialogTrimmed(fields[2]), logDialogTrimmed(fields[0]),
                                          logDialogTrimmed(fields[1]), std::move(prefix));
      co_await controller->connect(std::move(expected), std::move(path), environment, std::move(connection));
    } catch (...) {
      failure = std::current_exception();
    }
    auto* self = alive.get();
    if (self == nullptr || !self->mounted()) co_return;
    self->setState([&] {
      self->connecting_ = false;
      if (failure) self->error_ = operationalLogFailureMessage(failure);
    });
    if (!failure && self->widget().props.onClose) self->widget().props.onClose();
  }(weak_.weak(), controller, expectedRevision_, *chosen_, environment_, fields_));
}

void OperationalLogConnectionDialogState::cancel() {
  // Closing during a connect stops its fetch, which ends the `aws` it runs.
  if (connecting_ && widget().props.controller != nullptr) widget().props.controller->suspend();
  if (widget().props.onClose) widget().props.onClose();
}

engine::WidgetRef OperationalLogConnectionDialogState::build(engine::BuildContext& context) {
  const auto* controller = widget().props.controller;
  const double windowHeight = engine::MediaQuery::sizeOf(context).height;
  std::vector<CoreSelectItem<std::string>> apps;
  if (controller != nullptr) {
    for (const auto& entry : controller->projects()) {
      if (!entry.missing) apps.push_back({.value = entry.path, .label = entry.name});
    }
  }
  std::vector<CoreSelectItem<DeploymentEnvironment>> environments;
  for (const auto environment : kDeploymentEnvironments) {
    environments.push_back({.value = environment, .label = std::string(labelOf(environment))});
  }
  engine::WidgetList body{
      deploymentText("이 앱·환경의 로그 그룹과 이 컴퓨터에 저장된 AWS 프로필을 선택해 주세요.",
                     {.color = kLogDialogDim, .maxLines = std::nullopt, .size = 13}),
      kit::Select<std::string>({.key = engine::ValueKey(std::string("operational.logs.connection.project")),
                                .items = std::move(apps),
                                .value = chosen_,
                                .placeholder = std::string("앱 선택"),
                                .enabled = !connecting_,
                                .onChanged = [this](const std::string& path) { choose(path); }}),
      kit::Select<DeploymentEnvironment>(
          {.key = engine::ValueKey(std::string("operational.logs.connection.environment")),
           .items = std::move(environments),
           .value = environment_,
           .enabled = !connecting_,
           .onChanged = [this](const DeploymentEnvironment& environment) { chooseEnvironment(environment); }}),
  };
  if (loading_) body.push_back(engine::Center({.child = kit::Loading({})}));
  const std::array<std::pair<const char*, const char*>, 4> fields{{{"profile", "AWS 프로필"},
                                                                   {"region", "리전"},
                                                                   {"group", "로그 그룹 ARN"},
                                                                   {"prefix", "스트림 접두어 (선택)"}}};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    body.push_back(kit::TextField({.key = engine::ValueKey("operational.logs.connection." + std::string(fields[i].first)),
                                   .value = fields_[i],
                                   .enabled = !loading_ && !connecting_,
                                   .label = std::string(fields[i].second),
                                   .onChanged = [this, i](const std::string& text) {
                                     setField(static_cast<int>(i), text);
                                   }}));
  }
  body.push_back(deploymentText("AWS 읽기 권한을 확인한 뒤 이 프로젝트에 연결을 저장해요. 액세스 키와 로그 본문은 설정에 저장하지 않아요.",
                                {.color = kLogDialogDim, .maxLines = std::nullopt, .size = 13}));
  if (error_) {
    body.push_back(deploymentText(*error_, {.color = kLogDialogDanger, .maxLines = std::nullopt, .size = 13}));
  }
  std::function<void()> store;
  if (!connecting_ && !loading_ && chosen_) store = [this] { confirm(); };
  engine::WidgetRef panel = kit::DialogContent(
      {.key = engine::ValueKey(std::string("operational.logs.connection.dialog")),
       .title = engine::Text("CloudWatch 로그 연결"),
       .content = kit::ShrinkWrapScrollView(
           {.maxHeight = std::max(200.0, windowHeight - 200),
            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 12,
                                     .children = std::move(body)})}),
       .actions = engine::WidgetList{views::TarvikButton({.key = engine::ValueKey(std::string("operational.logs.connection.cancel")),
                                                          .label = "취소",
                                                          .onPressed = [this] { cancel(); }}),
                                     views::TarvikButton({.key = engine::ValueKey(std::string("operational.logs.connection.save")),
                                                          .label = connecting_ ? "확인 중…" : "확인하고 연결",
                                                          .onPressed = store,
                                                          .primary = true})},
       .style = logConnectionStyle()});
  return engine::PopScope({.canPop = !connecting_, .child = std::move(panel)});
}

awaitable<void> showOperationalLogConnection(engine::BuildContext& context, OperationalLogController& controller) {
  kit::DialogBuilder builder = [controller = &controller](engine::BuildContext&) {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> engine::WidgetRef {
      return OperationalLogConnectionDialog(
          {.controller = controller, .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any()); }});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = logConnectionStyle()});
  return logConnectionClosed(std::move(route));
}

}  // namespace tarvik
