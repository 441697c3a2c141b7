#include "app/projects/views/deployment_confirmation.hpp"

#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

#include <any>

namespace tarvik {
namespace {

constexpr engine::Color kConfirmDanger{0xFFFF6B6B};
constexpr engine::Color kConfirmDim{0xFFB4BAC4};

CoreDialogStyle confirmationStyle() {
  CoreDialogStyle s;
  s.panelMaxWidth = 540;
  s.panelBorderRadius = CoreBorderRadius::circular(20);
  s.panelPadding = CoreEdgeInsets{.left = 24, .top = 22, .right = 24, .bottom = 20};
  s.sectionGapStyle = CoreGapStyle{.gap = 14};
  s.actionSpacing = 8;
  s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
  s.contentStyle = CoreTextStyle{.fontSize = 14};
  return s;
}

std::string confirmationHost(const std::string& url) {
  const auto scheme = url.find("://");
  const auto start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = url.find_first_of("/:?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::unique_ptr<engine::StateBase> DeploymentConfirmation::createState() const {
  return std::make_unique<DeploymentConfirmationState>();
}

DeploymentConfirmationState::DeploymentConfirmationState() = default;
DeploymentConfirmationState::~DeploymentConfirmationState() = default;

void DeploymentConfirmationState::initState() {
  automaticRollback_ = widget().props.prepared ? widget().props.prepared->intent.automaticRollback() : false;
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.deployment.confirmation");
}

void DeploymentConfirmationState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void DeploymentConfirmationState::setAutomaticRollback(bool on) {
  if (working_ || !widget().props.prepared || !widget().props.prepared->release) return;
  setState([&] { automaticRollback_ = on; });
}

void DeploymentConfirmationState::cancel() {
  if (working_) return;
  if (widget().props.source != nullptr) widget().props.source->discardPrepared();
  if (widget().props.onClose) widget().props.onClose();
}

void DeploymentConfirmationState::confirm() {
  const auto& props = widget().props;
  if (working_ || props.source == nullptr || !props.prepared) return;
  setState([&] {
    working_ = true;
    error_.reset();
  });
  tasks_->spawn(runConfirm(weak_.weak(), props.source, props.prepared, automaticRollback_, props.onShowRun,
                           props.onClose));
}

awaitable<void> DeploymentConfirmationState::runConfirm(platform::WeakPtr<DeploymentConfirmationState> alive,
                                                        DeploymentProgressSource* source,
                                                        std::shared_ptr<const PreparedDeployment> prepared,
                                                        bool automaticRollback, std::function<void()> onShowRun,
                                                        std::function<void()> onClose) {
  std::exception_ptr failure;
  std::shared_ptr<const PreparedDeployment> sent = prepared;
  try {
    if (automaticRollback != prepared->intent.automaticRollback()) {
      // The choice is part of the request: a changed one is a new request.
      const auto& intent = prepared->intent;
      sent = co_await source->prepare(intent.environment(), intent.note(), prepared->project.path, prepared->version,
                                      automaticRollback, intent.firstDeployment(), intent.operation(),
                                      intent.sourceArtifactDigest());
    }
    if (alive) co_await source->start(sent);
  } catch (...) {
    failure = std::current_exception();
  }
  auto* self = alive.get();
  if (self == nullptr || !self->mounted()) co_return;
  if (!failure) {
    if (onClose) onClose();
    if (onShowRun) onShowRun();
    co_return;
  }
  // A request that may have gone out is followed in the progress view, never resent.
  const auto selected = source->selected();
  if (sent && selected && selected->intent.requestId() == sent->intent.requestId() && !source->prepared()) {
    if (onClose) onClose();
    if (onShowRun) onShowRun();
    co_return;
  }
  self->setState([&] {
    self->error_ = deploymentFailureMessage(failure);
    self->working_ = false;
  });
}

engine::WidgetRef DeploymentConfirmationState::build(engine::BuildContext&) {
  const auto& props = widget().props;
  const auto& prepared = *props.prepared;
  const auto snapshot = props.source != nullptr ? props.source->forProject(prepared.project.path) : std::nullopt;
  const std::string host =
      confirmationHost(prepared.configuration.applicationUrl(DeploymentEnvironment::production).value_or(""));

  engine::WidgetList files;
  if (prepared.changes.empty()) {
    files.push_back(deploymentText("선택한 커밋 " + prepared.intent.sourceSha().substr(0, 7) + "을 배포합니다.",
                                   {.color = kConfirmDim, .maxLines = std::nullopt, .size = 13}));
  }
  for (const auto& file : prepared.changes) {
    files.push_back(deploymentText("· " + file, {.color = kConfirmDim, .maxLines = std::nullopt, .mono = true, .size = 12}));
  }
  const bool canRollBack = prepared.release && snapshot && snapshot->catalog;
  const std::string rollbackLabel =
      canRollBack ? "상태 검사에 실패하면 " + snapshot->catalog->labelFor(prepared.release->sourceSha) + "로 자동 롤백"
                  : std::string("최초 배포에는 되돌릴 버전이 없어요.");
  std::function<void(bool)> toggle;
  if (!working_ && prepared.release) toggle = [this](bool on) { setAutomaticRollback(on); };

  engine::WidgetList body{
      deploymentText("손님이 쓰는 " + host + "에 바로 반영돼요.", {.maxLines = std::nullopt}),
      views::TarvikPanel({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                   .spacing = 4,
                                                   .children = std::move(files)}),
                          .contentInset = engine::EdgeInsets::all(14)}),
      kit::Checkbox({.key = engine::ValueKey(std::string("deployment.production.rollback")),
                     .value = automaticRollback_,
                     .onChanged = toggle,
                     .enabled = static_cast<bool>(toggle),
                     .label = rollbackLabel}),
  };
  if (error_) {
    body.push_back(deploymentText(*error_, {.color = kConfirmDanger, .maxLines = std::nullopt, .size = 13}));
  }
  std::function<void()> cancelPress;
  std::function<void()> startPress;
  if (!working_) {
    cancelPress = [this] { cancel(); };
    startPress = [this] { confirm(); };
  }
  engine::WidgetRef panel = kit::DialogContent(
      {.key = engine::ValueKey(std::string("deployment.production.confirm")),
       .title = engine::Text("운영에 " + prepared.version.label + "을 배포할까요?"),
       .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .spacing = 14,
                                  .children = std::move(body)}),
       .actions = engine::WidgetList{views::TarvikButton({.key = engine::ValueKey(std::string("deployment.production.cancel")),
                                                          .label = "취소",
                                                          .onPressed = cancelPress}),
                                     views::TarvikButton({.key = engine::ValueKey(std::string("deployment.production.start")),
                                                          .label = working_ ? "요청 중…" : "운영에 배포",
                                                          .onPressed = startPress,
                                                          .primary = true})},
       .style = confirmationStyle()});
  // Escape works as "취소", except while the request is out.
  engine::WidgetRef keys = engine::Focus({.autofocus = true,
                                          .onKeyEvent =
                                              [this](engine::FocusNode&, const engine::KeyEvent& event) {
                                                if (event.logicalKey != engine::LogicalKeyboardKey::escape ||
                                                    !event.isDownOrRepeat() || event.modifiers.any()) {
                                                  return engine::KeyEventResult::ignored;
                                                }
                                                cancel();
                                                return engine::KeyEventResult::handled;
                                              },
                                          .skipTraversal = true,
                                          .child = std::move(panel)});
  return engine::PopScope({.canPop = !working_, .child = std::move(keys)});
}

namespace {

awaitable<void> confirmationClosed(std::shared_ptr<kit::DialogRoute> route) { co_await route->result<bool>(); }

}  // namespace

awaitable<void> showDeploymentConfirmation(engine::BuildContext& context, DeploymentProgressSource& source,
                                           std::shared_ptr<const PreparedDeployment> prepared,
                                           std::function<void()> onShowRun) {
  kit::DialogBuilder builder = [source = &source, prepared = std::move(prepared),
                                onShowRun = std::move(onShowRun)](engine::BuildContext&) {
    return engine::Builder({.builder = [=](engine::BuildContext& inner) -> engine::WidgetRef {
      return DeploymentConfirmation({.source = source,
                                     .prepared = prepared,
                                     .onShowRun = onShowRun,
                                     .onClose = [&inner] { kit::closeDialogRouteOf(inner, std::any()); }});
    }});
  };
  auto route = kit::showDialog(std::move(builder), context,
                               kit::ShowDialogOptions{.barrierDismissible = false, .dialogStyle = confirmationStyle()});
  return confirmationClosed(std::move(route));
}

}  // namespace tarvik
