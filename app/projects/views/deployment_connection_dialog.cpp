#include "app/projects/views/deployment_connection_dialog.hpp"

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

#include <boost/url/parse.hpp>

#include <any>
#include <stdexcept>

namespace tarvik {
namespace {

constexpr engine::Color kConnectionDanger{0xFFFF6B6B};
constexpr engine::Color kConnectionDim{0xFFB4BAC4};
constexpr const char* kDefaultWorkflowFile = "tarvik-deploy.yml";
constexpr const char* kDefaultWorkflowRef = "main";

CoreDialogStyle connectionStyle() {
  CoreDialogStyle s;
  s.panelMaxWidth = 580;
  s.panelBorderRadius = CoreBorderRadius::circular(20);
  s.panelPadding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 20};
  s.sectionGapStyle = CoreGapStyle{.gap = 14};
  s.actionSpacing = 8;
  s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
  s.contentStyle = CoreTextStyle{.fontSize = 14};
  return s;
}

std::string connectionTrimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::size_t environmentIndex(DeploymentEnvironment environment) { return static_cast<std::size_t>(environment); }

}  // namespace

DeploymentConfiguration deploymentConfigurationFromForm(const std::string& repository, const std::string& workflowFile,
                                                        const std::string& workflowRef,
                                                        const std::array<std::string, 3>& addresses) {
  DeploymentConnection connection(connectionTrimmed(repository), connectionTrimmed(workflowFile),
                                  connectionTrimmed(workflowRef));
  DeploymentConfiguration::ApplicationUrls urls;
  for (const auto environment : kDeploymentEnvironments) {
    const std::string address = connectionTrimmed(addresses[environmentIndex(environment)]);
    if (address.empty()) continue;
    // Text that is no address at all is not a refused configuration but a typing slip.
    if (!boost::urls::parse_uri_reference(address)) throw std::runtime_error("not an address");
    urls.emplace_back(environment, address);
  }
  return DeploymentConfiguration(std::move(urls), std::move(connection));
}

std::unique_ptr<engine::StateBase> DeploymentConnectionDialog::createState() const {
  return std::make_unique<DeploymentConnectionDialogState>();
}

DeploymentConnectionDialogState::DeploymentConnectionDialogState() = default;
DeploymentConnectionDialogState::~DeploymentConnectionDialogState() = default;

void DeploymentConnectionDialogState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.deployment.connection");
  const auto& props = widget().props;
  if (props.projectPath) {
    chosen_ = props.projectPath;
  } else {
    for (const auto& entry : props.projects) {
      if (!entry.missing) {
        chosen_ = entry.path;
        break;
      }
    }
  }
  fill();
}

void DeploymentConnectionDialogState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void DeploymentConnectionDialogState::fill() {
  const auto snapshot = chosen_ && widget().props.source ? widget().props.source->forProject(*chosen_) : std::nullopt;
  const auto& configuration = snapshot ? snapshot->configuration : std::nullopt;
  repository_ = configuration ? configuration->connection().repository() : std::string();
  workflowFile_ = configuration ? configuration->connection().workflowFile() : std::string(kDefaultWorkflowFile);
  workflowRef_ = configuration ? configuration->connection().workflowRef() : std::string(kDefaultWorkflowRef);
  for (const auto environment : kDeploymentEnvironments) {
    addresses_[environmentIndex(environment)] =
        configuration ? configuration->applicationUrl(environment).value_or("") : std::string();
  }
}

void DeploymentConnectionDialogState::choose(std::string path) {
  if (saving_ || chosen_ == path) return;
  setState([&] {
    chosen_ = std::move(path);
    fill();
  });
}

void DeploymentConnectionDialogState::setRepository(std::string text) { setState([&] { repository_ = std::move(text); }); }
void DeploymentConnectionDialogState::setWorkflowFile(std::string text) {
  setState([&] { workflowFile_ = std::move(text); });
}
void DeploymentConnectionDialogState::setWorkflowRef(std::string text) {
  setState([&] { workflowRef_ = std::move(text); });
}
void DeploymentConnectionDialogState::setAddress(DeploymentEnvironment environment, std::string text) {
  setState([&] { addresses_[environmentIndex(environment)] = std::move(text); });
}

void DeploymentConnectionDialogState::save() {
  auto* source = widget().props.source;
  if (!chosen_ || saving_ || source == nullptr) return;
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  tasks_->spawn([](platform::WeakPtr<DeploymentConnectionDialogState> alive, DeploymentProgressSource* source,
                   std::string path, std::string repository, std::string file, std::string ref,
                   std::array<std::string, 3> addresses, std::function<void()> onClose) -> awaitable<void> {
    std::exception_ptr failure;
    try {
      auto configuration = deploymentConfigurationFromForm(repository, file, ref, addresses);
      co_await source->connect(path, std::move(configuration));
    } catch (...) {
      failure = std::current_exception();
    }
    auto* self = alive.get();
    if (self == nullptr || !self->mounted()) co_return;
    if (!failure) {
      if (onClose) onClose();
      co_return;
    }
    self->setState([&] {
      self->error_ = deploymentFailureMessage(failure);
      self->saving_ = false;
    });
  }(weak_.weak(), source, *chosen_, repository_, workflowFile_, workflowRef_, addresses_, widget().props.onClose));
}

engine::WidgetRef DeploymentConnectionDialogState::build(engine::BuildContext& context) {
  const auto& props = widget().props;
  const double windowHeight = engine::MediaQuery::sizeOf(context).height;
  std::vector<CoreSelectItem<std::string>> apps;
  for (const auto& entry : props.projects) {
    if (!entry.missing) apps.push_back({.value = entry.path, .label = entry.name});
  }
  auto field = [this](const std::string& key, const std::string& value, std::string hint, std::optional<std::string> label,
                      std::function<void(std::string)> onChanged) {
    return kit::TextField({.key = engine::ValueKey(key),
                           .value = value,
                           .enabled = !saving_,
                           .label = std::move(label),
                           .hintText = std::move(hint),
                           .onChanged = [onChanged](const std::string& text) { onChanged(text); }});
  };
  engine::WidgetList body{
      deploymentText("연결한 워크플로가 앱 배포 계약을 지원해야 합니다. 키나 서버 비밀번호는 입력하지 않습니다.",
                     {.color = kConnectionDim, .maxLines = std::nullopt, .size = 13}),
      kit::Select<std::string>({.key = engine::ValueKey(std::string("deployment.connection.app")),
                                .items = std::move(apps),
                                .value = chosen_,
                                .label = std::string("앱"),
                                .enabled = !saving_,
                                .onChanged = [this](const std::string& path) { choose(path); }}),
      field("deployment.connection.repository", repository_, "GitHub owner/repository", std::nullopt,
            [this](std::string t) { setRepository(std::move(t)); }),
      field("deployment.connection.workflow", workflowFile_, "워크플로 파일", std::nullopt,
            [this](std::string t) { setWorkflowFile(std::move(t)); }),
      field("deployment.connection.ref", workflowRef_, "워크플로 브랜치 또는 태그", std::nullopt,
            [this](std::string t) { setWorkflowRef(std::move(t)); }),
  };
  for (const auto environment : kDeploymentEnvironments) {
    body.push_back(field("deployment.connection.url." + std::string(nameOf(environment)),
                         addresses_[environmentIndex(environment)], "https://...",
                         std::string(labelOf(environment)) + " 앱 주소",
                         [this, environment](std::string t) { setAddress(environment, std::move(t)); }));
  }
  if (error_) {
    body.push_back(deploymentText(*error_, {.color = kConnectionDanger, .maxLines = std::nullopt, .size = 13}));
  }
  std::function<void()> cancel;
  std::function<void()> store;
  if (!saving_) {
    cancel = [this] {
      if (widget().props.onClose) widget().props.onClose();
    };
    store = [this] { save(); };
  }
  engine::WidgetRef panel = kit::DialogContent(
      {.key = engine::ValueKey(std::string("deployment.connection")),
       .title = engine::Text("배포 연결 설정"),
       .content = kit::ShrinkWrapScrollView(
           {.maxHeight = windowHeight * 0.65,
            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                     .spacing = 12,
                                     .children = std::move(body)})}),
       .actions = engine::WidgetList{views::TarvikButton({.key = engine::ValueKey(std::string("deployment.connection.cancel")),
                                                          .label = "취소",
                                                          .onPressed = cancel}),
                                     views::TarvikButton({.key = engine::ValueKey(std::string("deployment.connection.save")),
                                                          .label = "연결 저장",
                                                          .onPressed = store,
                                                          .primary = true})},
       .style = connectionStyle()});
  return engine::PopScope({.canPop = !saving_, .child = std::move(panel)});
}

namespace {

awaitable<void> connectionClosed(std::shared_ptr<kit::DialogRoute> route) { co_await route->result<bool>(); }

}  // namespace

awaitable<void> showDeploymentConnection(engine::BuildContext& context, DeploymentProgressSource& source,
                                         std::vector<ProjectEntry> projects, std::optional<std::string> projectPath) {
  kit::DialogBuilder builder = [source = &source, projects = std::move(projects),
                                projectPath = std::move(projectPath)](engine::BuildContext&) {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> engine::WidgetRef {
      return DeploymentConnectionDialog({.source = source,
                                         .projects = projects,
                                         .projectPath = projectPath,
                                         .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any()); }});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = connectionStyle()});
  return connectionClosed(std::move(route));
}

}  // namespace tarvik
