#include "app/builder/views/workspace_chat_feedback.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/selection.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <cstdio>

namespace tarvik {
namespace {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;

engine::Key feedbackKey(const std::string& suffix) { return engine::ValueKey("tarvik.workspace_chat." + suffix); }

engine::Color feedbackColor(BuildContext& context, const CoreColor& color) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(color));
}

engine::TextStyle feedbackRole(BuildContext& context, const CoreTextStyle& role, const CoreColor& color,
                               std::optional<engine::FontWeight> weight = std::nullopt) {
  auto style = kit::CoreTextStyleToToolkit::toValue(role, kit::Theme::of(context), feedbackColor(context, color));
  if (weight) style.fontWeight = weight;
  return style;
}

engine::TextStyle monoFamily(engine::TextStyle style) {
  style.fontFamily = "packages/ui/D2Coding";
  style.fontFamilyFallback = std::vector<std::string>{"Geist Mono", "Pretendard"};
  return style;
}

WidgetRef feedbackIcon(const char* name, double size, BuildContext& context) {
  return kit::Icon({.name = IconName{"lucide", name},
                    .style = CoreIconStyle{.size = size, .color = kit::Theme::of(context).colorScheme().onSurfaceVariant()}});
}

WidgetRef ghostButton(engine::Key key, std::string label, std::function<void()> onPressed, WidgetRef leading = nullptr) {
  return kit::Button({.key = std::move(key),
                      .child = engine::Text(std::move(label)),
                      .leading = std::move(leading),
                      .onPressed = std::move(onPressed),
                      .variant = CoreButtonVariant::ghost,
                      .size = CoreComponentSize::xs});
}

WidgetRef messageBox(engine::Key key, const std::string& text, BuildContext& context, std::optional<double> maxHeight) {
  WidgetRef body = workspaceChatMonoText(text);
  if (maxHeight) {
    body = kit::ShrinkWrapScrollView({.maxHeight = *maxHeight, .child = std::move(body)});
  }
  return engine::Container(
      {.key = std::move(key),
       .padding = engine::EdgeInsets::all(12),
       .decoration = engine::BoxDecoration{.color = feedbackColor(context, kit::Theme::of(context).colorScheme().surface()),
                                           .borderRadius = engine::BorderRadius::circular(8)},
       .child = std::move(body)});
}

engine::BoxDecoration feedbackPanel(BuildContext& context, double radius) {
  const auto& scheme = kit::Theme::of(context).colorScheme();
  return engine::BoxDecoration{.color = feedbackColor(context, scheme.surfaceContainer()),
                               .border = engine::Border::all(feedbackColor(context, scheme.outlineVariant())),
                               .borderRadius = engine::BorderRadius::circular(radius)};
}

class FeedbackTrayState final : public engine::State<WorkspaceChatFeedbackTray> {
 public:
  void initState() override { tasks_.emplace(context().binding().loop().executor(), "tarvik.builder.feedback"); }
  void dispose() override {
    timer_.cancel();
    tasks_.reset();
  }
  WidgetRef build(BuildContext& context) override;

 private:
  void copy() {
    const auto text = widget().props.feedback.message().text();
    start(context().binding().platformDispatcher().clipboard().setText(text));
    if (!copied_) {
      setState([&] { copied_ = true; });
      timer_ = context().binding().scheduler().clock().callAfter(std::chrono::seconds(2), [alive = weak_.weak()] {
        if (alive && alive->mounted()) alive->setState([&] { alive->copied_ = false; });
      });
    }
  }
  WidgetRef chip(BuildContext& context, const WorkspaceChatFeedbackItem& item);

  bool copied_ = false;
  platform::Subscription timer_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<FeedbackTrayState> weak_{this};
};

WidgetRef FeedbackTrayState::chip(BuildContext& context, const WorkspaceChatFeedbackItem& item) {
  const auto& scheme = kit::Theme::of(context).colorScheme();
  const auto& type = kit::Theme::of(context).typography();
  const auto number = std::to_string(item.number);
  WidgetList parts{engine::Flexible({.child = WorkspaceChatFeedbackTags({.item = item})})};
  if (item.source) {
    parts.push_back(engine::Flexible({.child = workspaceChatMono(engine::Text(
                                          {.text = workspaceChatShortSource(*item.source),
                                           .style = feedbackRole(context, type.labelSmall, scheme.onSurfaceVariant()),
                                           .overflow = engine::TextOverflow::ellipsis,
                                           .maxLines = 1}))}));
  }
  const int n = item.number;
  parts.push_back(engine::Semantics(
      {.properties = {.label = "요소 " + number + "번 빼기", .button = true},
       .child = kit::Button({.key = feedbackKey("tray.chip." + number + ".remove"),
                             .child = kit::Icon({.name = IconName{"lucide", "x"}, .style = CoreIconStyle{.size = 12}}),
                             .onPressed = [this, n] {
                               if (widget().props.onRemove) widget().props.onRemove(n);
                             },
                             .variant = CoreButtonVariant::ghost,
                             .size = CoreComponentSize::xs,
                             .shape = CoreButtonShape::square})}));
  return engine::Container(
      {.key = feedbackKey("tray.chip." + number),
       .padding = engine::EdgeInsets::only(8, 4, 2, 4),
       .decoration = engine::BoxDecoration{.color = feedbackColor(context, scheme.surface()),
                                           .border = engine::Border::all(feedbackColor(context, scheme.outlineVariant())),
                                           .borderRadius = engine::BorderRadius::circular(8)},
       .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                             .crossAxisAlignment = engine::CrossAxisAlignment::center,
                             .spacing = 8,
                             .children = std::move(parts)})});
}

WidgetRef FeedbackTrayState::build(BuildContext& context) {
  const auto& props = widget().props;
  const auto& scheme = kit::Theme::of(context).colorScheme();
  const auto& type = kit::Theme::of(context).typography();
  const auto& message = props.feedback.message();
  const auto feedback = WorkspaceChatFeedback::fromMessage(message);

  WidgetList chips;
  for (const auto& item : feedback.items) chips.push_back(chip(context, item));

  WidgetList column{
      engine::Row(
          {.crossAxisAlignment = engine::CrossAxisAlignment::start,
           .spacing = 8,
           .children = {engine::Padding({.padding = engine::EdgeInsets::only(0, 2), .child = feedbackIcon("mouse-pointer-click", 14, context)}),
                        engine::Expanded({.child = engine::Wrap(
                                              {.spacing = 8,
                                               .runSpacing = 2,
                                               .children = {engine::Text({.text = "화면 요청 " + std::to_string(feedback.items.size()) + "개",
                                                                          .style = feedbackRole(context, type.labelLarge, scheme.onSurface(),
                                                                                                engine::FontWeight::w600)}),
                                                            engine::Text({.text = "보내기 전에 AI가 받는 내용을 확인하세요",
                                                                          .style = feedbackRole(context, type.labelSmall,
                                                                                                scheme.onSurfaceVariant())})}})}),
                        ghostButton(feedbackKey("tray.clear"), "모두 빼기", [this] {
                          if (widget().props.onClear) widget().props.onClear();
                        })}}),
      engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
      engine::Row(
          {.crossAxisAlignment = engine::CrossAxisAlignment::center,
           .spacing = 8,
           .children = {engine::Expanded({.child = engine::Wrap(
                                              {.spacing = 8,
                                               .runSpacing = 2,
                                               .children = {engine::Text({.text = "AI가 받는 내용",
                                                                          .style = feedbackRole(context, type.labelMedium, scheme.onSurface(),
                                                                                                engine::FontWeight::w600)}),
                                                            engine::Text({.text = workspaceChatSizeLabel(message.byteLength()),
                                                                          .style = feedbackRole(context, type.labelSmall,
                                                                                                scheme.onSurfaceVariant())})}})}),
                        ghostButton(feedbackKey("tray.copy"), copied_ ? "복사했어요" : "원문 복사", [this] { copy(); },
                                    feedbackIcon("copy", 14, context))}}),
      messageBox(feedbackKey("tray.text"), message.text(), context, 260),
      engine::Wrap({.spacing = 20,
                    .runSpacing = 8,
                    .children = {kit::Checkbox({.key = feedbackKey("tray.context"),
                                                .value = props.feedback.includeContext(),
                                                .onChanged = [this](bool on) {
                                                  if (widget().props.onIncludeContext) widget().props.onIncludeContext(on);
                                                },
                                                .label = std::string("화면 정보 포함"),
                                                .description = std::string("앱 · 화면 경로 · 기기 · 테마")})}}),
  };
  if (message.questionsOnly()) {
    column.push_back(engine::Row({.key = feedbackKey("tray.questions"),
                                  .spacing = 6,
                                  .children = {feedbackIcon("info", 14, context),
                                               engine::Flexible({.child = engine::Text(
                                                                     {.text = "질문만 있어서 파일은 바뀌지 않아요",
                                                                      .style = feedbackRole(context, type.labelSmall,
                                                                                            scheme.onSurfaceVariant())})})}}));
  }
  if (message.isTooLarge()) {
    column.push_back(engine::Row(
        {.key = feedbackKey("tray.too_large"),
         .spacing = 6,
         .children = {kit::Icon({.name = IconName{"lucide", "triangle-alert"},
                                 .style = CoreIconStyle{.size = 14, .color = scheme.warning()}}),
                      engine::Flexible({.child = engine::Text({.text = "내용이 너무 커서 보낼 수 없어요 · 요소를 몇 개 빼고 다시 보내 주세요",
                                                               .style = feedbackRole(context, type.labelSmall, scheme.warning())})})}}));
  }
  return engine::Container({.key = feedbackKey("tray"),
                            .padding = engine::EdgeInsets::only(16, 14, 16, 12),
                            .decoration = feedbackPanel(context, 12),
                            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                     .spacing = 12,
                                                     .children = std::move(column)})});
}

class FeedbackCardState final : public engine::State<WorkspaceChatFeedbackCard> {
 public:
  WidgetRef build(BuildContext& context) override {
    const auto& feedback = widget().props.feedback;
    const auto& scheme = kit::Theme::of(context).colorScheme();
    const auto& type = kit::Theme::of(context).typography();
    WidgetList header{feedbackIcon("mouse-pointer-click", 14, context),
                      engine::Expanded({.child = engine::Text({.text = feedback.title(),
                                                               .style = feedbackRole(context, type.labelLarge, scheme.onSurface(),
                                                                                     engine::FontWeight::w600)})})};
    if (feedback.headline) {
      header.push_back(engine::Flexible({.child = engine::Text({.text = *feedback.headline,
                                                                .style = feedbackRole(context, type.labelSmall, scheme.onSurfaceVariant()),
                                                                .overflow = engine::TextOverflow::ellipsis,
                                                                .maxLines = 1})}));
    }
    WidgetList column{engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center, .spacing = 8, .children = std::move(header)})};
    for (const auto& item : feedback.items) {
      WidgetList detail{engine::Text({.text = item.request, .style = feedbackRole(context, type.labelMedium, scheme.onSurface())})};
      if (item.source) {
        detail.push_back(workspaceChatMono(
            engine::Text({.text = *item.source, .style = feedbackRole(context, type.labelSmall, scheme.onSurfaceVariant())})));
      }
      column.push_back(engine::Column(
          {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
           .spacing = 3,
           .children = {WorkspaceChatFeedbackTags({.item = item}),
                        engine::Padding({.padding = engine::EdgeInsets::only(24),
                                         .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                  .spacing = 1,
                                                                  .children = std::move(detail)})})}}));
    }
    if (expanded_) column.push_back(messageBox(feedbackKey("feedback.text"), feedback.text, context, std::nullopt));
    column.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = ghostButton(feedbackKey("feedback.toggle"), expanded_ ? "원문 접기" : "전체 메시지 보기",
                              [this] { setState([&] { expanded_ = !expanded_; }); })}));
    return engine::Align(
        {.alignment = engine::Alignment::topRight(),
         .child = engine::Container({.key = feedbackKey("feedback"),
                                     .padding = engine::EdgeInsets::only(16, 14, 16, 10),
                                     .decoration = feedbackPanel(context, 12),
                                     .constraints = engine::BoxConstraints{.maxWidth = 470},
                                     .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                              .spacing = 10,
                                                              .children = std::move(column)})})});
  }

 private:
  bool expanded_ = false;
};

}  // namespace

std::string workspaceChatKb(std::size_t bytes) {
  double kb = static_cast<double>(bytes) / 1024.0;
  if (kb < 0.1) kb = 0.1;
  char text[32];
  std::snprintf(text, sizeof text, "%.1fKB", kb);
  return text;
}

std::string workspaceChatSizeLabel(std::size_t bytes) { return "약 " + workspaceChatKb(bytes); }

std::string workspaceChatShortSource(const std::string& source) {
  const auto slash = source.find_last_of("/\\");
  const auto name = slash == std::string::npos ? source : source.substr(slash + 1);
  const auto first = name.find(':');
  if (first == std::string::npos) return name;
  const auto second = name.find(':', first + 1);
  return second == std::string::npos ? name : name.substr(0, second);
}

WidgetRef workspaceChatMono(WidgetRef child) {
  engine::TextStyle style;
  style.fontFamily = "packages/ui/D2Coding";
  style.fontFamilyFallback = std::vector<std::string>{"Geist Mono", "Pretendard"};
  return engine::Builder({.builder = [style, child](BuildContext& context) -> WidgetRef {
    return engine::DefaultTextStyle::merge(context, style, child);
  }});
}

WidgetRef workspaceChatMonoText(std::string text) {
  return engine::Builder({.builder = [text](BuildContext& context) -> WidgetRef {
    auto style = monoFamily(engine::TextStyle{});
    style.fontSize = 12;
    style.height = 1.5;
    style.color = feedbackColor(context, kit::Theme::of(context).colorScheme().onSurface());
    return engine::SelectionArea({.child = engine::Text({.text = text, .style = style})});
  }});
}

WidgetRef WorkspaceChatFeedbackTags::build(BuildContext& context) const {
  const auto& item = props.item;
  const auto& scheme = kit::Theme::of(context).colorScheme();
  const auto& type = kit::Theme::of(context).typography();
  auto pill = [&](WidgetRef child, const CoreColor& fill) {
    return engine::Container({.padding = engine::EdgeInsets::symmetric(6, 1),
                              .decoration = engine::BoxDecoration{.color = feedbackColor(context, fill),
                                                                  .borderRadius = engine::BorderRadius::circular(6)},
                              .child = std::move(child)});
  };
  WidgetList tags{
      engine::Container({.width = 18,
                         .height = 18,
                         .alignment = engine::Alignment::center(),
                         .decoration = engine::BoxDecoration{.color = feedbackColor(context, scheme.info()),
                                                             .shape = engine::BoxShape::circle},
                         .child = engine::Text({.text = std::to_string(item.number),
                                                .style = feedbackRole(context, type.labelSmall, scheme.surface(),
                                                                      engine::FontWeight::w600)})}),
      pill(engine::Text({.text = item.intent,
                         .style = feedbackRole(context, type.labelSmall, scheme.onSurface(), engine::FontWeight::w600)}),
           scheme.infoContainer()),
      pill(workspaceChatMono(engine::Text({.text = item.kind,
                                           .style = monoFamily(feedbackRole(context, type.labelSmall, scheme.onSurface()))})),
           scheme.surfaceContainerHigh()),
  };
  if (item.label && !item.label->empty()) {
    tags.push_back(engine::Text({.text = "\"" + *item.label + "\"",
                                 .style = feedbackRole(context, type.labelMedium, scheme.onSurface(), engine::FontWeight::w600)}));
  }
  return engine::Wrap({.spacing = 6,
                       .runSpacing = 2,
                       .crossAxisAlignment = engine::WrapCrossAlignment::center,
                       .children = std::move(tags)});
}

std::unique_ptr<engine::StateBase> WorkspaceChatFeedbackTray::createState() const {
  return std::make_unique<FeedbackTrayState>();
}

std::unique_ptr<engine::StateBase> WorkspaceChatFeedbackCard::createState() const {
  return std::make_unique<FeedbackCardState>();
}

}  // namespace tarvik
