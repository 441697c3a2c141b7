#include "app/run/preview/preview_annotation_list.hpp"

#include "app/run/preview/preview_annotation_card.hpp"
#include "app/run/preview/preview_view_parts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik {

using preview_parts::colour;
using preview_parts::keyed;

std::optional<std::string> previewInspectNoticeText(const PreviewInspectMode& mode, bool hasDraft, int annotationCount,
                                                    int sentCount) {
  if (std::holds_alternative<PreviewInspectReset>(mode)) return "앱이 다시 시작돼 요소 선택이 꺼졌어요";
  if (!std::holds_alternative<PreviewInspectOn>(mode) && !std::holds_alternative<PreviewInspectArming>(mode)) {
    return std::nullopt;
  }
  if (hasDraft) return "요소를 골랐어요 · 요청을 적고 추가하세요";
  if (annotationCount > 0) return "요청 " + std::to_string(annotationCount) + "개 · 더 고르거나 채팅으로 보내세요";
  if (sentCount > 0) return "요청 " + std::to_string(sentCount) + "개를 채팅에 담았어요 · 채팅에서 확인하고 보내세요";
  return "요소를 눌러 AI에게 보낼 수정 요청을 남겨 보세요";
}

engine::WidgetRef PreviewInspectNotice::build(engine::BuildContext& context) const {
  const auto text = previewInspectNoticeText(props.mode, props.hasDraft, props.annotationCount, props.sentCount);
  if (!text) return engine::SizedBox({.key = keyed("tarvik.preview.inspect.notice")});
  const bool warning = std::holds_alternative<PreviewInspectReset>(props.mode);
  const auto iconColour = colour(context, warning ? &ResolvedColorScheme::warning : &ResolvedColorScheme::onSurfaceVariant);
  engine::BoxDecoration decoration{.color = colour(context, warning ? &ResolvedColorScheme::warningContainer
                                                                   : &ResolvedColorScheme::surfaceContainerHigh),
                                   .borderRadius = engine::BorderRadius::circular(8)};
  if (!warning) decoration.border = engine::Border::all(colour(context, &ResolvedColorScheme::outlineVariant));
  return engine::Container(
      {.key = keyed("tarvik.preview.inspect.notice"),
       .padding = engine::EdgeInsets::symmetric(10, 4),
       .decoration = decoration,
       .constraints = engine::BoxConstraints{.minHeight = 36},
       .child = engine::Row(
           {.crossAxisAlignment = engine::CrossAxisAlignment::center,
            .spacing = 8,
            .children = {preview_parts::icon(warning ? "triangle-alert" : "info", 14, iconColour),
                         engine::Expanded({.child = engine::Text(
                                               {.text = *text,
                                                .style = {.color = colour(context, &ResolvedColorScheme::onSurface),
                                                          .fontSize = 13}})}),
                         kit::Button({.key = keyed("tarvik.preview.inspect.notice.action"),
                                      .child = engine::Text(warning ? "다시 켜기" : "끄기"),
                                      .onPressed = warning ? props.onEnable : props.onDisable,
                                      .variant = CoreButtonVariant::ghost,
                                      .size = CoreComponentSize::xs})}})});
}

namespace {

engine::WidgetRef previewListChip(engine::BuildContext& context, std::string text, engine::Color background, bool mono,
                                  engine::Key k = {}) {
  engine::WidgetRef label = mono ? engine::WidgetRef(PreviewMonoText({.text = std::move(text), .fontSize = 11}))
                                 : preview_parts::smallText(std::move(text), std::nullopt, true);
  (void)context;
  return engine::Container({.key = std::move(k),
                            .padding = engine::EdgeInsets::symmetric(6, 2),
                            .decoration = engine::BoxDecoration{.color = background,
                                                                .borderRadius = engine::BorderRadius::circular(6)},
                            .child = label});
}

std::string previewFileName(const std::string& file) {
  const auto slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

engine::WidgetRef previewAnnotationRow(engine::BuildContext& context, const PreviewAnnotation& annotation, bool hovered,
                                       const PreviewAnnotationList::Props& props) {
  const auto& selection = annotation.selection;
  const auto muted = colour(context, &ResolvedColorScheme::onSurfaceVariant);
  const auto number = std::to_string(annotation.number);

  std::vector<engine::WidgetRef> kind{previewListChip(
      context, selection.widgetType, colour(context, &ResolvedColorScheme::surfaceContainerHigh), true)};
  if (selection.text && !selection.text->empty()) {
    kind.push_back(engine::Flexible({.child = engine::Text({.text = "\"" + *selection.text + "\"",
                                                            .softWrap = false,
                                                            .overflow = engine::TextOverflow::ellipsis,
                                                            .maxLines = 1})}));
  }
  std::vector<engine::WidgetRef> meta;
  if (selection.location) {
    meta.push_back(PreviewMonoText({.text = previewFileName(selection.location->file) + ":" +
                                            std::to_string(selection.location->line),
                                    .fontSize = 11,
                                    .color = muted}));
  }
  meta.push_back(previewListChip(context, std::string(labelOf(annotation.intent)),
                                 colour(context, &ResolvedColorScheme::infoContainer), false));
  if (annotation.stale) {
    meta.push_back(previewListChip(context, "위치 확인 필요", colour(context, &ResolvedColorScheme::warningContainer), false,
                                   keyed("tarvik.preview.inspect.row.stale")));
  }

  const int n = annotation.number;
  return engine::MouseRegion(
      {.onEnter = [onHover = props.onHover, n](const auto&) {
         if (onHover) onHover(n);
       },
       .onExit = [onHover = props.onHover](const auto&) {
         if (onHover) onHover(std::nullopt);
       },
       .opaque = false,
       .child = engine::Container(
           {.key = keyed("tarvik.preview.inspect.row." + number),
            .padding = engine::EdgeInsets::symmetric(4, 8),
            .decoration = engine::BoxDecoration{
                .color = hovered ? std::optional(colour(context, &ResolvedColorScheme::surfaceContainer)) : std::nullopt,
                .border = engine::Border{.bottom = {colour(context, &ResolvedColorScheme::outlineVariant), 1}}},
            .child = engine::Row(
                {.crossAxisAlignment = engine::CrossAxisAlignment::start,
                 .spacing = 10,
                 .children = {
                     engine::Container({.width = 20,
                                        .height = 20,
                                        .alignment = engine::Alignment::center(),
                                        .decoration = engine::BoxDecoration{.color = colour(context, &ResolvedColorScheme::info),
                                                                            .shape = engine::BoxShape::circle},
                                        .child = preview_parts::smallText(
                                            number, colour(context, &ResolvedColorScheme::surface), true)}),
                     engine::Expanded({.child = engine::Column(
                                           {.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                            .spacing = 3,
                                            .children = {engine::Row({.spacing = 6, .children = std::move(kind)}),
                                                         engine::Text(annotation.note),
                                                         engine::Wrap({.spacing = 6,
                                                                       .runSpacing = 3,
                                                                       .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                                                       .children = std::move(meta)})}})}),
                     kit::Tooltip({.message = "이 요청 지우기",
                                   .child = kit::Button({.key = keyed("tarvik.preview.inspect.row.remove." + number),
                                                         .child = preview_parts::icon("trash-2", 14),
                                                         .onPressed = [onRemove = props.onRemove, n] {
                                                           if (onRemove) onRemove(n);
                                                         },
                                                         .variant = CoreButtonVariant::ghost,
                                                         .size = CoreComponentSize::xs,
                                                         .shape = CoreButtonShape::square})})}})})});
}

}  // namespace

engine::WidgetRef PreviewAnnotationList::build(engine::BuildContext& context) const {
  const auto muted = colour(context, &ResolvedColorScheme::onSurfaceVariant);
  const bool stale = std::any_of(props.annotations.begin(), props.annotations.end(),
                                 [](const PreviewAnnotation& a) { return a.stale; });
  std::vector<engine::WidgetRef> parts;
  parts.push_back(engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .spacing = 8,
       .children = {engine::Text({.text = "화면 요청 " + std::to_string(props.annotations.size()) + "개",
                                  .style = {.fontWeight = engine::FontWeight::w600}}),
                    engine::Expanded({.child = engine::Text(
                                          {.text = stale ? "화면이 바뀌었을 수 있어요" : "보내기 전에 확인하세요",
                                           .style = {.color = muted, .fontSize = 12},
                                           .softWrap = false,
                                           .overflow = engine::TextOverflow::ellipsis,
                                           .maxLines = 1})}),
                    kit::Button({.key = keyed("tarvik.preview.inspect.list.clear"),
                                 .child = engine::Text("모두 지우기"),
                                 .onPressed = props.onClear,
                                 .variant = CoreButtonVariant::ghost,
                                 .size = CoreComponentSize::xs})}}));
  for (const auto& annotation : props.annotations) {
    parts.push_back(previewAnnotationRow(context, annotation, props.hovered == annotation.number, props));
  }
  std::vector<engine::WidgetRef> buttons;
  if (stale) {
    buttons.push_back(kit::Button({.key = keyed("tarvik.preview.inspect.list.recheck"),
                                   .child = engine::Text("다시 확인"),
                                   .onPressed = props.onRecheck,
                                   .variant = CoreButtonVariant::primary,
                                   .size = CoreComponentSize::sm}));
  }
  buttons.push_back(kit::Button({.key = keyed("tarvik.preview.inspect.list.send"),
                                 .child = engine::Text("채팅에 담기"),
                                 .onPressed = stale ? std::function<void()>{} : props.onSend,
                                 .enabled = !stale,
                                 .variant = stale ? CoreButtonVariant::outline : CoreButtonVariant::primary,
                                 .size = CoreComponentSize::sm}));
  if (!stale) {
    buttons.push_back(kit::Button({.key = keyed("tarvik.preview.inspect.list.copy"),
                                   .child = engine::Text("전체 복사"),
                                   .leading = preview_parts::icon("copy", 14),
                                   .onPressed = props.onCopy,
                                   .variant = CoreButtonVariant::outline,
                                   .size = CoreComponentSize::sm}));
  }
  parts.push_back(engine::Padding({.padding = engine::EdgeInsets::only(0, 8, 0, 0),
                                   .child = engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)})}));
  parts.push_back(engine::Padding(
      {.padding = engine::EdgeInsets::only(0, 8, 0, 0),
       .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                             .spacing = 6,
                             .children = {preview_parts::icon("info", 12, muted),
                                          engine::Expanded({.child = preview_parts::smallText(
                                                                stale ? "다시 확인하면 지금 화면에서 같은 위젯을 찾아 위치를 갱신해요"
                                                                      : "채팅에 담으면 AI가 받는 내용을 보내기 전에 확인할 수 있어요",
                                                                muted)})}})}));
  return engine::Container(
      {.key = keyed("tarvik.preview.inspect.list"),
       .padding = engine::EdgeInsets::all(12),
       .decoration = engine::BoxDecoration{.color = colour(context, &ResolvedColorScheme::surface),
                                           .border = engine::Border::all(colour(context, &ResolvedColorScheme::outlineVariant)),
                                           .borderRadius = engine::BorderRadius::circular(12)},
       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .children = std::move(parts)})});
}

}  // namespace tarvik
