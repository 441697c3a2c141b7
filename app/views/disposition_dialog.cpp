#include "app/views/disposition_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/korean_text.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_virtual_list.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <algorithm>
#include <string>

namespace tarvik::views {

namespace disposition_detail {

using engine::BuildContext;
using engine::WidgetList;
using engine::WidgetRef;
using kit::Theme;

constexpr int kMaxVisibleRows = 6;

engine::Color colorOf(BuildContext& context, const CoreColor& color) {
  return kit::CoreColorToToolkit::toValue(Theme::of(context).colorScheme().resolve(color));
}

engine::TextStyle textStyleOf(BuildContext& context, const CoreTextStyle& style, const CoreColor& color) {
  return kit::CoreTextStyleToToolkit::toValue(style, Theme::of(context), colorOf(context, color));
}

/// Lengths that grow with the user's text size, as text does.
double scaled(BuildContext& context, double length) { return length * engine::MediaQuery::textScaleFactorOf(context); }

int visibleRows(std::size_t count) { return std::clamp(static_cast<int>(count), 1, kMaxVisibleRows); }

WidgetRef oneLine(std::string text, engine::TextStyle style) {
  return engine::Text({.text = std::move(text), .style = std::move(style), .softWrap = false,
                       .overflow = engine::TextOverflow::ellipsis, .maxLines = 1});
}

WidgetRef savingRow(BuildContext& context) {
  return engine::Row({.key = engine::ValueKey("tarvik.disposition.saving"),
                      .mainAxisSize = engine::MainAxisSize::min,
                      .spacing = 8,
                      .children = {engine::SizedBox({.width = scaled(context, 16),
                                                     .height = scaled(context, 16),
                                                     .child = kit::Loading({.tone = CoreLoadingTone::neutral})}),
                                   engine::Text("저장하는 중…")}});
}

// --- standard layout ---

WidgetRef section(BuildContext& context, std::string label, const char* listKey, std::size_t count,
                  std::function<WidgetRef(BuildContext&, int)> row) {
  const auto& theme = Theme::of(context);
  const double rowHeight = scaled(context, 24) * theme.scaling();
  const auto& scheme = theme.colorScheme();
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 4,
       .children = {
           oneLine(std::move(label), textStyleOf(context, theme.typography().labelSmall, scheme.onSurfaceSubtle())),
           engine::SizedBox({.height = rowHeight * visibleRows(count),
                             .child = TarvikVirtualList({.key = engine::ValueKey(listKey),
                                                         .itemCount = static_cast<int>(count),
                                                         .itemBuilder = std::move(row),
                                                         .itemExtent = rowHeight})}),
       }});
}

WidgetRef standardContent(BuildContext& context, const TarvikDispositionRequest& request) {
  const auto& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  WidgetList items;
  if (const auto* single = std::get_if<TarvikSingleDisposition>(&request)) {
    items.push_back(engine::Text(single->name + " 의 편집이 저장되지 않았습니다."));
  } else {
    const auto& batch = std::get<TarvikBatchDisposition>(request);
    const engine::TextStyle small = textStyleOf(context, theme.typography().bodySmall, scheme.onSurface());
    if (!batch.failures.empty()) {
      const engine::TextStyle error = textStyleOf(context, theme.typography().bodySmall, scheme.onErrorContainer());
      items.push_back(section(context, "저장하지 못한 파일 " + std::to_string(batch.failures.size()) + "개",
                              "tarvik.disposition.failure_list", batch.failures.size(),
                              [failures = batch.failures, small, error](BuildContext&, int i) -> WidgetRef {
                                const auto& failure = failures[static_cast<std::size_t>(i)];
                                return engine::Row({.spacing = 8,
                                                    .children = {engine::Flexible({.child = oneLine(failure.name, small)}),
                                                                 engine::Flexible({.child = oneLine(failure.message, error)})}});
                              }));
    }
    if (!batch.dirtyNames.empty()) {
      items.push_back(section(context, "저장되지 않은 파일 " + std::to_string(batch.dirtyNames.size()) + "개",
                              "tarvik.disposition.dirty_list", batch.dirtyNames.size(),
                              [names = batch.dirtyNames](BuildContext& c, int i) -> WidgetRef {
                                return engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                      .child = oneLine(names[static_cast<std::size_t>(i)],
                                                                       engine::DefaultTextStyle::of(c).props.style)});
                              }));
    }
    if (!batch.runningSessions.empty()) {
      const std::string count = std::to_string(batch.runningSessions.size());
      items.push_back(section(context,
                              batch.onlyStopsProcesses() ? "실행 중 프로세스 " + count + "개 — 전부 종료됩니다"
                                                         : "실행 중 프로세스 " + count + "개 — 계속하면 전부 종료됩니다",
                              "tarvik.disposition.running_session_list", batch.runningSessions.size(),
                              [sessions = batch.runningSessions, small](BuildContext&, int i) -> WidgetRef {
                                return engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                      .child = oneLine(sessions[static_cast<std::size_t>(i)].name, small)});
                              }));
    }
  }
  if (phaseOf(request) == TarvikDispositionPhase::saving) items.push_back(savingRow(context));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 8,
                         .children = std::move(items)});
}

CoreButtonVariant standardVariant(TarvikDispositionChoice choice) {
  if (isDestructive(choice)) return CoreButtonVariant::destructive;
  if (choice == TarvikDispositionChoice::stopAndContinue) return CoreButtonVariant::primary;
  return CoreButtonVariant::secondary;
}

// --- project-switch layout ---

WidgetRef switchList(BuildContext& context, const char* key, std::vector<std::pair<IconName, std::string>> rows,
                     const CoreColor& iconColor) {
  const double rowHeight = scaled(context, 18);
  constexpr double kRowGap = 8;
  const int visible = visibleRows(rows.size());
  const int count = static_cast<int>(rows.size());
  engine::TextStyle text = tarvikFontStyle(kTarvikGeistMono);
  text.color = colorOf(context, Theme::of(context).colorScheme().onSurface());
  text.fontSize = 12;
  return engine::SizedBox(
      {.height = rowHeight * visible + kRowGap * (visible - 1),
       .child = engine::ListView(
           {.key = engine::ValueKey(key),
            .itemExtentBuilder = [rowHeight, count](int i) { return rowHeight + (i < count - 1 ? kRowGap : 0); },
            .itemCount = count,
            .itemBuilder = [rows = std::move(rows), iconColor, text, rowHeight](BuildContext&, int i) -> WidgetRef {
              const auto& [icon, label] = rows[static_cast<std::size_t>(i)];
              return engine::Align(
                  {.alignment = engine::Alignment::topLeft(),
                   .child = engine::SizedBox(
                       {.height = rowHeight,
                        .child = engine::Row(
                            {.spacing = 8,
                             .children = {kit::Icon({.name = icon, .style = CoreIconStyle{.size = 14, .color = iconColor}}),
                                          engine::Flexible({.child = oneLine(label, text)})}})})});
            }})});
}

WidgetRef switchButton(TarvikDispositionChoice choice, std::string caption, CoreButtonVariant variant,
                       std::function<void()> onPressed, engine::FocusNode* focusNode = nullptr) {
  return kit::Button(
      {.key = engine::ValueKey(std::string(viewKey(choice))),
       .child = engine::Text(std::move(caption)),
       .onPressed = std::move(onPressed),
       .variant = variant,
       .size = CoreComponentSize::md,
       .style = CoreButtonStyle{.borderRadius = CoreBorderRadius::circular(10),
                                .height = 40,
                                .labelStyle = CoreTextStyle{.fontSize = 14, .fontWeight = 500}},
       .focusNode = focusNode});
}

CoreDialogStyle switchDialogStyle() {
  return CoreDialogStyle{.panelBorderRadius = CoreBorderRadius::circular(20),
                         .panelMaxWidth = 520,
                         .panelBoxShadow = std::vector<CoreShadowLayer>{},
                         .titleStyle = CoreTextStyle{.fontSize = 24, .fontWeight = 700}};
}

}  // namespace disposition_detail

std::unique_ptr<engine::StateBase> TarvikDirtyDispositionDialog::createState() const {
  return std::make_unique<TarvikDirtyDispositionDialogState>();
}

void TarvikDirtyDispositionDialogState::initState() {
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    auto* self = alive.get();
    if (self && self->mounted() && !self->saving()) self->cancelFocus_.requestFocus();
  });
}

bool TarvikDirtyDispositionDialogState::saving() const {
  return phaseOf(widget().props.request) == TarvikDispositionPhase::saving;
}

void TarvikDirtyDispositionDialogState::choose(TarvikDispositionChoice choice) {
  if (saving()) return;
  if (widget().props.onChoice) widget().props.onChoice(choice);
}

engine::KeyEventResult TarvikDirtyDispositionDialogState::handleKey(const engine::KeyEvent& event) {
  if (event.logicalKey != engine::LogicalKeyboardKey::escape || !event.isDownOrRepeat() || event.modifiers.any()) {
    return engine::KeyEventResult::ignored;
  }
  // While saving Escape is swallowed, so nothing behind the dialog closes it either.
  choose(TarvikDispositionChoice::cancel);
  return engine::KeyEventResult::handled;
}

engine::WidgetRef TarvikDirtyDispositionDialogState::build(engine::BuildContext& context) {
  using namespace disposition_detail;
  const TarvikDispositionRequest& request = widget().props.request;
  const bool isSaving = saving();
  const auto pressed = [this, isSaving](TarvikDispositionChoice choice) -> std::function<void()> {
    if (isSaving) return {};
    return [this, choice] { choose(choice); };
  };
  const engine::Key dialogKey = engine::ValueKey("tarvik.disposition.dialog");

  WidgetRef dialog;
  if (layoutOf(request) == TarvikDispositionLayout::standard) {
    WidgetList actions;
    const auto* batch = std::get_if<TarvikBatchDisposition>(&request);
    for (const TarvikDispositionChoice choice : choicesOf(request)) {
      const bool stop = choice == TarvikDispositionChoice::stopAndContinue && batch;
      actions.push_back(kit::Button(
          {.key = engine::ValueKey(std::string(viewKey(choice))),
           .child = engine::Text(std::string(stop ? stopLabel(batch->purpose) : label(choice))),
           .onPressed = pressed(choice),
           .variant = standardVariant(choice),
           .size = CoreComponentSize::sm,
           .focusNode = choice == TarvikDispositionChoice::cancel ? &cancelFocus_ : nullptr}));
    }
    dialog = kit::DialogContent({.key = dialogKey,
                                 .title = engine::Text(titleOf(request)),
                                 .content = standardContent(context, request),
                                 .actions = std::move(actions)});
  } else {
    using C = TarvikDispositionChoice;
    const auto& batch = std::get<TarvikBatchDisposition>(request);
    const auto& theme = Theme::of(context);
    const auto& scheme = theme.colorScheme();
    const std::string& project = *batch.projectName;

    std::vector<std::pair<IconName, std::string>> dirtyRows;
    for (const std::string& name : batch.dirtyNames) dirtyRows.push_back({{"lucide", "file"}, name + " · 저장 안 됨"});
    WidgetList boxRows{switchList(context, "tarvik.disposition.dirty_list", std::move(dirtyRows), scheme.warning())};
    if (!batch.runningSessions.empty()) {
      std::vector<std::pair<IconName, std::string>> sessionRows;
      for (const auto& session : batch.runningSessions) sessionRows.push_back({{"lucide", "terminal"}, "실행 중 · " + session.name});
      boxRows.push_back(switchList(context, "tarvik.disposition.running_session_list", std::move(sessionRows),
                                   scheme.onSurfaceSubtle()));
    }

    WidgetList content{
        engine::Text(*batch.targetProjectName + "로 옮기기 전에 " + project + std::string(objectParticle(project)) + " 닫아요."),
        engine::DecoratedBox(
            {.decoration = {.color = colorOf(context, scheme.surfaceContainerLowest()),
                            .borderRadius = engine::BorderRadius::circular(12)},
             .child = engine::Padding({.padding = engine::EdgeInsets::all(12),
                                       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                .spacing = 8,
                                                                .children = std::move(boxRows)})})}),
    };
    if (!batch.runningSessions.empty()) {
      content.push_back(engine::Text({.text = "터미널은 닫히고 실행 중인 서버는 멈춰요.",
                                      .style = textStyleOf(context, theme.typography().bodySmall, scheme.onSurfaceSubtle())}));
    }
    if (isSaving) content.push_back(savingRow(context));
    content.push_back(engine::Wrap(
        {.alignment = engine::WrapAlignment::spaceBetween,
         .spacing = 8,
         .runSpacing = 8,
         .crossAxisAlignment = engine::WrapCrossAlignment::center,
         .children = {switchButton(C::cancel, "취소", CoreButtonVariant::ghost, pressed(C::cancel), &cancelFocus_),
                      engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                   .spacing = 8,
                                   .children = {switchButton(C::discardAllAndContinue, "저장하지 않고 전환",
                                                             CoreButtonVariant::secondary, pressed(C::discardAllAndContinue)),
                                                switchButton(C::saveAllAndContinue, "모두 저장하고 전환",
                                                             CoreButtonVariant::primary, pressed(C::saveAllAndContinue))}})}}));

    const double windowHeight = engine::MediaQuery::sizeOf(context).height;
    dialog = kit::DialogContent(
        {.key = dialogKey,
         .title = engine::Text("저장하지 않은 변경이 있어요"),
         .content = kit::ShrinkWrapScrollView({.maxHeight = windowHeight * 0.6,
                                               .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                        .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                        .spacing = 14,
                                                                        .children = std::move(content)})}),
         .style = switchDialogStyle()});
  }
  return engine::Focus({.onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& event) { return handleKey(event); },
                        .canRequestFocus = false,
                        .skipTraversal = true,
                        .debugLabel = "tarvik.disposition.keys",
                        .child = std::move(dialog)});
}

}  // namespace tarvik::views
