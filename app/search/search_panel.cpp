#include "app/search/search_panel.hpp"

#include "app/search/search_view_support.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/alert.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

engine::WidgetRef searchPanelField(std::string key, engine::TextEditingController* controller, engine::FocusNode* focus,
                                   std::string placeholder, std::function<void(const std::string&)> onChanged,
                                   std::function<void(const std::string&)> onSubmitted, engine::WidgetList actions,
                                   bool enabled = true) {
  engine::WidgetRef suffix;
  if (!actions.empty()) {
    suffix = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(actions)});
  }
  return kit::TextField({.key = search_view::key(std::move(key)),
                         .controller = controller,
                         .focusNode = enabled ? focus : nullptr,
                         .enabled = enabled,
                         .hintText = std::move(placeholder),
                         .suffix = std::move(suffix),
                         .size = CoreComponentSize::sm,
                         .textFieldStyle = CoreTextFieldStyle{.borderRadius = CoreBorderRadius::circular(4), .height = 30},
                         .onChanged = std::move(onChanged),
                         .onSubmitted = std::move(onSubmitted)});
}

}  // namespace

bool TarvikSearchPanel::canReplaceAll() const {
  return static_cast<bool>(props.onReplaceAll) && props.state.phase != SearchPhase::running && props.state.matchCount > 0;
}

std::string TarvikSearchPanel::summaryOf(const SearchState& s) {
  if (s.phase == SearchPhase::idle) return {};
  std::string out = std::to_string(s.matchCount) + "건";
  const auto add = [&out](const std::string& piece) { out += " · " + piece; };
  if (s.fileCount >= 1) add(std::to_string(s.fileCount) + "개 파일");
  if (s.skippedBinaryCount > 0) add(std::to_string(s.skippedBinaryCount) + "개 건너뜀");
  if (s.excludedFileCount > 0) add(std::to_string(s.excludedFileCount) + "개 파일 제외");
  if (s.phase == SearchPhase::stopped) add("중지됨");
  return out;
}

engine::WidgetRef TarvikSearchPanel::build(engine::BuildContext& context) const {
  const Props p = props;
  const auto send = [onEvent = p.onEvent](SearchEvent event) {
    if (onEvent) onEvent(std::move(event));
  };
  const bool running = p.state.phase == SearchPhase::running;
  const bool canRun = p.state.canRun();
  const auto submit = [send, canRun](const std::string&) {
    if (canRun) send(SearchRequested{});
  };

  const auto queryField = [&]() {
    engine::WidgetList actions{
        search_view::iconAction(context, {.key = "tarvik.search.case_toggle", .glyph = "case-sensitive", .label = "대소문자 구분",
                                          .onPressed = [send] { send(SearchCaseToggled{}); }, .toggled = p.state.matchCase}),
        search_view::iconAction(context, {.key = "tarvik.search.whole_word_toggle", .glyph = "whole-word", .label = "단어 단위로",
                                          .onPressed = [send] { send(SearchWholeWordToggled{}); }, .toggled = p.state.wholeWord}),
        search_view::iconAction(context, {.key = "tarvik.search.regex_toggle", .glyph = "regex", .label = "정규식",
                                          .onPressed = [send] { send(SearchRegexToggled{}); }, .toggled = p.state.isRegex}),
    };
    if (running) {
      actions.push_back(search_view::iconAction(context, {.key = "tarvik.search.stop_button", .glyph = "x", .label = "검색 중지",
                                                          .onPressed = [send] { send(SearchStopped{}); }}));
    } else {
      actions.push_back(search_view::iconAction(context, {.key = "tarvik.search.run_button", .glyph = "search", .label = "검색",
                                                          .onPressed = [send] { send(SearchRequested{}); }, .enabled = canRun}));
    }
    return searchPanelField("tarvik.search.query_field", p.queryController, p.queryFocusNode, p.placeholder,
                            [send](const std::string& text) { send(SearchQueryChanged{text}); }, submit, std::move(actions));
  };

  if (p.part == SearchPanelPart::queryField) return queryField();

  engine::WidgetList column;
  if (!p.replaceFailures.empty()) {
    std::string lines;
    for (const auto& failure : p.replaceFailures) {
      if (!lines.empty()) lines += "\n";
      lines += failure.path + " — " + failure.message;
    }
    column.push_back(kit::Alert({.key = search_view::key("tarvik.search.replace_failure_alert"),
                                 .title = "저장하지 못한 파일이 있습니다",
                                 .description = lines,
                                 .variant = CoreAlertVariant::destructive,
                                 .onDismiss = p.onDismissFailures}));
  }
  engine::WidgetRef replaceField = searchPanelField(
      "tarvik.search.replace_field", p.replaceController, nullptr, "바꾸기", nullptr, nullptr,
      {search_view::iconAction(context, {.key = "tarvik.search.preserve_case_toggle", .glyph = "case-upper", .label = "대소문자 보존",
                                         .onPressed = [send] { send(SearchPreserveCaseToggled{}); }, .toggled = p.state.preserveCase}),
       search_view::iconAction(context, {.key = "tarvik.search.replace_all_button", .glyph = "replace-all", .label = "모두 바꾸기",
                                         .onPressed = p.onReplaceAll, .enabled = canReplaceAll()})});
  engine::WidgetRef excludeField =
      searchPanelField("tarvik.search.exclude_field", p.excludesController, nullptr, "제외할 파일 — 예: *.g.dart, build/",
                       [send](const std::string& text) { send(SearchExcludesChanged{text}); }, submit, {});
  column.push_back(TarvikSearchInputs({.queryField = p.showQueryField ? queryField() : engine::WidgetRef(),
                                       .replaceField = replaceField,
                                       .excludeField = excludeField}));
  const auto errorStyle = search_view::text(context, CoreTextStyleToken::labelMedium, CoreColorToken::onErrorContainer);
  if (p.state.regexError) {
    column.push_back(engine::Text({.key = search_view::key("tarvik.search.regex_error"),
                                   .text = "정규식 오류: " + *p.state.regexError,
                                   .style = errorStyle}));
  }
  if (p.state.excludeError) {
    column.push_back(engine::Text({.key = search_view::key("tarvik.search.exclude_error"),
                                   .text = "제외 패턴 오류: " + *p.state.excludeError,
                                   .style = errorStyle}));
  }
  engine::WidgetList status;
  if (running) {
    status.push_back(engine::SizedBox({.width = 14, .height = 14, .child = kit::Loading({.key = search_view::key("tarvik.search.loading")})}));
  }
  status.push_back(engine::Expanded({.child = search_view::line(
                                         summaryOf(p.state),
                                         search_view::text(context, CoreTextStyleToken::labelMedium, CoreColorToken::onSurfaceVariant),
                                         search_view::key("tarvik.search.summary"))}));
  column.push_back(engine::Row({.spacing = 6, .children = std::move(status)}));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 4,
                         .children = std::move(column)});
}

namespace {

class TarvikSearchInputsState final : public engine::State<TarvikSearchInputs> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    engine::WidgetList inputs;
    if (p.queryField) inputs.push_back(p.queryField);
    if (replaceVisible_) inputs.push_back(p.replaceField);
    inputs.push_back(p.excludeField);
    engine::WidgetRef toggle = kit::Tooltip(
        {.message = replaceVisible_ ? "바꾸기 숨기기" : "바꾸기 보이기",
         .child = kit::Button({.key = search_view::key("tarvik.search.replace_toggle"),
                               .child = kit::Icon({.name = {"lucide", replaceVisible_ ? "chevron-down" : "chevron-right"},
                                                   .style = CoreIconStyle{.size = 14, .color = CoreColor(CoreColorToken::onSurfaceVariant)}}),
                               .onPressed = [this] { setState([&] { replaceVisible_ = !replaceVisible_; }); },
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::xs,
                               .shape = CoreButtonShape::square,
                               .style = CoreButtonStyle{.height = 30, .width = 20, .minWidth = 20,
                                                        .padding = CoreEdgeInsets::all(0)}})});
    (void)context;
    return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                        .spacing = 2,
                        .children = {toggle, engine::Expanded({.child = engine::Column(
                                                                   {.mainAxisSize = engine::MainAxisSize::min,
                                                                    .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                    .spacing = 4,
                                                                    .children = std::move(inputs)})})}});
  }

 private:
  bool replaceVisible_ = true;
};

}  // namespace

std::unique_ptr<engine::StateBase> TarvikSearchInputs::createState() const {
  return std::make_unique<TarvikSearchInputsState>();
}

}  // namespace tarvik
