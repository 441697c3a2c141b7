#include "app/views/tarvik_editor_preview_section.hpp"

#include "app/design/components/components/control/filter.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/form/switch_field.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/views/settings_page_frame.hpp"
#include "engine/widgets/basic.hpp"

#include <chrono>

namespace tarvik::views {

namespace editor_preview_detail {

using engine::WidgetList;
using engine::WidgetRef;

WidgetRef switchRow(engine::BuildContext& context, const TarvikEditorPreviewSection::Props& p, const std::string& id,
                    std::string title, std::string description, bool value, const std::function<void(bool)>& onChanged) {
  const bool usable = static_cast<bool>(onChanged);
  WidgetRef row = kit::SwitchField({.key = engine::ValueKey("tarvik.settings.preview." + id),
                                    .label = std::move(title),
                                    .description = std::move(description),
                                    .value = value,
                                    .onChanged = onChanged,
                                    .enabled = p.enabled && usable});
  // The switch field keeps full opacity while disabled, so that rows paused by a save do
  // not flicker; a row this run cannot change at all is dimmed as the kit dims any
  // disabled pressable, or its off switch reads as one that works.
  if (!usable) {
    row = engine::Opacity({.key = engine::ValueKey("tarvik.settings.preview." + id + ".unavailable"),
                           .opacity = kit::resolveClickable(context, std::nullopt).disabledOpacity,
                           .child = std::move(row)});
  }
  return kit::Tooltip({.message = usable ? std::string() : std::string(TarvikEditorPreviewSection::kUnavailable),
                       .child = std::move(row),
                       .position = CoreTooltipPosition::top,
                       .showDelay = std::chrono::milliseconds(150),
                       .hideDelay = std::chrono::milliseconds(150)});
}

}  // namespace editor_preview_detail

engine::WidgetRef TarvikEditorPreviewSection::build(engine::BuildContext& context) const {
  using namespace editor_preview_detail;
  const Props& p = props;
  auto onTiming = p.onReflectOnSaveChanged;
  WidgetRef timing = engine::Align(
      {.alignment = engine::Alignment::centerLeft(),
       .child = kit::Filter<bool>({.key = engine::ValueKey(std::string("tarvik.settings.preview.reflect.filter")),
                                   .variant = CoreFilterVariant::segmented,
                                   .size = CoreComponentSize::md,
                                   .value = p.reflectOnSave,
                                   .items = {{.value = true, .label = "저장할 때"}, {.value = false, .label = "직접 누를 때"}},
                                   .onChanged = [onTiming](const bool& v) {
                                     if (onTiming) onTiming(v);
                                   },
                                   .enabled = p.enabled})});
  WidgetList children{
      tarvikSettingsCard(engine::ValueKey(std::string("tarvik.settings.preview.reflect")),
                         {tarvikSettingsCardTitle("앱 화면 반영"), std::move(timing),
                          tarvikSettingsHint(p.hint, engine::ValueKey(std::string("tarvik.settings.preview.reflect.hint")))}),
      tarvikSettingsCard(engine::ValueKey(std::string("tarvik.settings.preview.switches")),
                         {switchRow(context, p, "restart-server", "서버 코드는 자동 재시작", "재시작 동안 미리보기에 ‘재시작 중’ 표시",
                                    false, {}),
                          switchRow(context, p, "keep-last-good", "오류가 나면 마지막 정상 화면 유지",
                                    "미리보기를 오류로 바꾸지 않고 파일과 줄을 알려 줘요", p.keepLastGood,
                                    p.onKeepLastGoodChanged),
                          switchRow(context, p, "show-agent-files", "에이전트가 고치는 파일 표시", "저장은 막지 않아요",
                                    p.showAgentFiles, p.onShowAgentFilesChanged),
                          switchRow(context, p, "defer-composing", "한글 입력 중에는 반영 미루기", "조합이 끝난 뒤 반영", false, {})},
                         16)};
  return TarvikSettingsPageFrame({.heading = "편집기 · 미리보기",
                                  .subtitle = "코드를 고친 뒤 미리보기에 반영하는 방식을 정해요.",
                                  .children = std::move(children),
                                  .error = p.error,
                                  .errorKey = engine::ValueKey(std::string("tarvik.settings.preview.error"))});
}

}  // namespace tarvik::views
