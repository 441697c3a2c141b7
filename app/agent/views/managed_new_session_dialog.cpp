#include "app/agent/views/managed_new_session_dialog.hpp"

#include "app/agent/views/managed_text.hpp"
#include "app/builder/ide_ai_copy.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;
using ProviderKey = ManagedAgentHost::ProviderKey;

constexpr engine::Color kNewSessionPanel = engine::Color(0xFF1E2025);
constexpr engine::Color kNewSessionBorder = engine::Color(0xFF33363D);
constexpr engine::Color kNewSessionBox = engine::Color(0xFF16181C);

engine::Key newSessionKey(const std::string& suffix) { return engine::ValueKey("managed.new_session." + suffix); }

std::string newSessionTrim(const std::string& text) {
  const auto* ws = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(ws);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

class ManagedNewSessionDialogState final : public engine::State<ManagedNewSessionDialog> {
 public:
  void initState() override {
    const auto& props = widget().props;
    project_ = props.currentProject;
    provider_ = props.initialProvider;
    editorContext_ = props.editorContext;
    prompt_ = std::make_unique<engine::TextEditingController>(props.initialPrompt.value_or(""));
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "managed.new_session");
  }
  void dispose() override {
    tasks_.reset();
    prompt_.reset();
  }
  WidgetRef build(engine::BuildContext& context) override;

 private:
  bool manyProviders() const { return widget().props.providers.size() >= 2; }
  struct Parts;
  Parts buildParts();
  WidgetRef buildComposer();
  WidgetRef layOut(const Parts& parts, bool stacked);
  void chooseProject(const std::string& path) {
    setState([&] {
      if (path != project_) editorContext_.reset();
      project_ = path;
    });
  }
  void start();
  static awaitable<void> run(platform::WeakPtr<ManagedNewSessionDialogState> self, ManagedSessionDraft draft,
                             std::function<awaitable<void>(ManagedSessionDraft)> onStart);
  WidgetRef pair(bool stacked, WidgetRef first, WidgetRef second) {
    if (stacked) {
      return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                             .spacing = 12,
                             .children = {std::move(first), std::move(second)}});
    }
    return engine::Row({.spacing = 12,
                        .children = {engine::Expanded({.child = std::move(first)}),
                                     engine::Expanded({.child = std::move(second)})}});
  }

  std::string project_;
  std::optional<ProviderKey> provider_;
  bool fileApproval_ = true;
  std::optional<ManagedEditorContext> editorContext_;
  std::unique_ptr<engine::TextEditingController> prompt_;
  bool starting_ = false;
  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ManagedNewSessionDialogState> weak_{this};
};

void ManagedNewSessionDialogState::start() {
  if (starting_) return;
  const auto& props = widget().props;
  const auto prompt = newSessionTrim(prompt_->text());
  const bool projectKnown = std::any_of(props.projects.begin(), props.projects.end(),
                                        [&](const auto& p) { return p.first == project_; });
  const bool providerKnown =
      provider_ && std::any_of(props.providers.begin(), props.providers.end(),
                               [&](const auto& p) { return p.first == *provider_; });
  if (prompt.empty() || !provider_ || !projectKnown || !providerKnown) {
    setState([&] {
      error_ = manyProviders() ? "앱·에이전트를 고르고 할 일을 적어 주세요." : "앱을 고르고 할 일을 적어 주세요.";
    });
    return;
  }
  setState([&] {
    starting_ = true;
    error_.reset();
  });
  ManagedSessionDraft draft{project_, *provider_, prompt, fileApproval_, editorContext_};
  tasks_->spawn(run(weak_.weak(), std::move(draft), props.onStart));
}

awaitable<void> ManagedNewSessionDialogState::run(platform::WeakPtr<ManagedNewSessionDialogState> self,
                                                  ManagedSessionDraft draft,
                                                  std::function<awaitable<void>(ManagedSessionDraft)> onStart) {
  std::optional<std::string> failure;
  try {
    if (onStart) co_await onStart(std::move(draft));
  } catch (const platform::StateError& e) {
    failure = e.message();
  } catch (...) {
    failure = IdeAiCopy::maybeOf(std::current_exception())
                  .value_or("세션을 시작하지 못했어요. 잠시 후 다시 시도해 주세요.");
  }
  if (!self || !self->mounted()) co_return;
  self->setState([&] {
    if (failure) self->error_ = failure;
    self->starting_ = false;
  });
}

struct ManagedNewSessionDialogState::Parts {
  WidgetRef close;
  WidgetRef projectSelect;
  WidgetRef composer;
  WidgetRef owner;
  WidgetRef branch;
  WidgetRef startButton;
};

WidgetRef ManagedNewSessionDialogState::build(engine::BuildContext& context) {
  const double scale = engine::MediaQuery::textScaleFactorOf(context);
  Parts parts = buildParts();
  auto content = [this, scale, parts = std::move(parts)](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
    return layOut(parts, c.maxWidth < 420 || 14 * scale > 20);
  };
  return engine::PopScope(
      {.canPop = !starting_,
       .child = engine::Center(
           {.child = engine::Container(
                {.key = newSessionKey("dialog"),
                 .decoration = engine::BoxDecoration{.color = kNewSessionPanel,
                                                     .border = engine::Border::all(kNewSessionBorder),
                                                     .borderRadius = engine::BorderRadius::circular(14)},
                 .constraints = engine::BoxConstraints{.maxWidth = 580},
                 .child = kit::ShrinkWrapScrollView(
                     {.child = engine::Padding({.padding = engine::EdgeInsets::all(20),
                                                .child = engine::LayoutBuilder({.builder = std::move(content)})})})})})});
}

ManagedNewSessionDialogState::Parts ManagedNewSessionDialogState::buildParts() {
  const auto& props = widget().props;
  const bool enabled = !starting_;
  Parts parts;
  parts.close = engine::Semantics(
      {.properties = {.label = std::string("닫기"), .button = true},
       .child = engine::GestureDetector(
           {.key = newSessionKey("close"),
            .onTap = enabled ? std::function<void()>([this] {
              if (widget().props.onClose) widget().props.onClose();
            })
                             : nullptr,
            .child = engine::Padding(
                {.padding = engine::EdgeInsets::all(4),
                 .child = kit::Icon({.name = IconName{"lucide", "x"},
                                     .style = CoreIconStyle{.size = 16, .color = CoreColor(0xFFB1B5BA)}})})})});

  std::vector<CoreSelectItem<std::string>> projectItems;
  for (const auto& [path, name] : props.projects) projectItems.push_back({path, name});
  parts.projectSelect = kit::Select<std::string>({.key = newSessionKey("project"),
                                                  .items = std::move(projectItems),
                                                  .value = project_,
                                                  .placeholder = std::string("앱"),
                                                  .enabled = enabled,
                                                  .onChanged = [this](const std::string& p) { chooseProject(p); }});
  parts.composer = buildComposer();

  const bool branchKnown = project_ == props.currentProject && props.branch.has_value();
  parts.owner = kit::Select<std::string>({.key = newSessionKey("owner"),
                                          .items = {{"owner", props.ownerName}},
                                          .value = std::string("owner"),
                                          .label = std::string("담당"),
                                          .enabled = enabled,
                                          .onChanged = [](const std::string&) {}});
  parts.branch = kit::Select<std::string>({.key = newSessionKey("branch"),
                                           .items = {{"current", branchKnown ? *props.branch : "브랜치 정보 없음"}},
                                           .value = std::string("current"),
                                           .label = std::string("브랜치"),
                                           .enabled = enabled,
                                           .onChanged = [](const std::string&) {}});
  parts.startButton = views::TarvikButton(
      {.key = newSessionKey("start"),
       .label = starting_ ? "시작 중…" : "세션 시작",
       .onPressed = enabled ? std::function<void()>([this] { start(); }) : nullptr,
       .primary = true,
       .height = 36,
       .leading = kit::Icon({.name = IconName{"lucide", "sparkles"}, .style = CoreIconStyle{.size = 14}})});
  return parts;
}

WidgetRef ManagedNewSessionDialogState::buildComposer() {
  const bool enabled = !starting_;
  WidgetList lines;
  if (editorContext_) {
    lines.push_back(managedText("기준: " + editorContext_->label(), {.color = kManagedSecondaryColor, .size = 12}));
  }
  lines.push_back(kit::TextField({.key = newSessionKey("prompt"),
                                  .controller = prompt_.get(),
                                  .enabled = enabled,
                                  .maxLines = 6,
                                  .minLines = 1,
                                  .hintText = std::string("할 일을 적어 주세요 — 예: 예약 취소 시 예약금 환불 처리")}));
  lines.push_back(engine::Align(
      {.alignment = engine::Alignment::centerRight(),
       .child = views::TarvikButton({.key = newSessionKey("send"),
                                     .label = "보내기",
                                     .onPressed = enabled ? std::function<void()>([this] { start(); }) : nullptr,
                                     .primary = true,
                                     .height = 32})}));
  return engine::Container(
      {.padding = engine::EdgeInsets::all(12),
       .decoration = engine::BoxDecoration{.color = kNewSessionBox,
                                           .border = engine::Border::all(kNewSessionBorder),
                                           .borderRadius = engine::BorderRadius::circular(10)},
       .child = engine::Column(
           {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 8, .children = std::move(lines)})});
}

WidgetRef ManagedNewSessionDialogState::layOut(const Parts& parts, bool stacked) {
  const auto& props = widget().props;
  WidgetRef choices = parts.projectSelect;
  if (manyProviders()) {
    std::vector<CoreSelectItem<ProviderKey>> items;
    for (const auto& [key, provider] : props.providers) items.push_back({key, provider.label + " · " + provider.model});
    choices = pair(stacked, parts.projectSelect,
                   kit::Select<ProviderKey>({.key = newSessionKey("provider"),
                                             .items = std::move(items),
                                             .value = provider_,
                                             .placeholder = std::string("에이전트"),
                                             .enabled = !starting_,
                                             .onChanged = [this](const ProviderKey& k) { setState([&] { provider_ = k; }); }}));
  }
  WidgetList column{
      engine::Row({.children = {engine::Expanded({.child = managedText("새 세션", {.size = 17, .weight = engine::FontWeight::w600})}),
                                parts.close}}),
      choices,
      parts.composer,
      pair(stacked, parts.owner, parts.branch),
      kit::Checkbox({.key = newSessionKey("file_approval"),
                     .value = fileApproval_,
                     .onChanged = !starting_ ? std::function<void(bool)>([this](bool on) { setState([&] { fileApproval_ = on; }); })
                                             : nullptr,
                     .label = std::string("파일을 바꾸기 전에 승인 받기")}),
  };
  if (error_) {
    column.push_back(engine::KeyedSubtree(
        {.key = newSessionKey("error"), .child = managedText(*error_, {.color = kManagedDialogFailureColor, .size = 13})}));
  }
  column.push_back(engine::Row(
      {.mainAxisAlignment = engine::MainAxisAlignment::end,
       .spacing = 8,
       .children = {views::TarvikButton({.key = newSessionKey("cancel"),
                                         .label = "취소",
                                         .onPressed = !starting_ ? std::function<void()>([this] {
                                           if (widget().props.onClose) widget().props.onClose();
                                         })
                                                                 : nullptr,
                                         .quiet = true,
                                         .height = 36}),
                    parts.startButton}}));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 16,
                         .children = std::move(column)});
}

}  // namespace

std::unique_ptr<engine::StateBase> ManagedNewSessionDialog::createState() const {
  return std::make_unique<ManagedNewSessionDialogState>();
}

}  // namespace tarvik
