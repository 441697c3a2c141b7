#include "app/run/preview/preview_annotation_card.hpp"

#include "app/run/preview/preview_view_parts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/text_area.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/services/key_event.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cmath>

namespace tarvik {

using preview_parts::colour;
using preview_parts::keyed;

std::string_view labelOf(PreviewAnnotationIntent intent) {
  return intent == PreviewAnnotationIntent::question ? "질문" : "수정";
}

std::string_view nameOf(PreviewAnnotationIntent intent) {
  return intent == PreviewAnnotationIntent::question ? "question" : "change";
}

engine::WidgetRef PreviewMonoText::build(engine::BuildContext&) const {
  engine::TextStyle style = preview_parts::monoStyle(props.fontSize);
  if (props.color) style.color = *props.color;
  return engine::Text({.text = props.text,
                       .style = style,
                       .softWrap = false,
                       .overflow = engine::TextOverflow::ellipsis,
                       .maxLines = 1});
}

engine::WidgetRef PreviewIntentSelector::build(engine::BuildContext& context) const {
  std::vector<engine::WidgetRef> buttons;
  for (const auto intent : {PreviewAnnotationIntent::change, PreviewAnnotationIntent::question}) {
    const bool selected = intent == props.intent;
    buttons.push_back(engine::Semantics(
        {.properties = {.label = std::string(labelOf(intent)), .selected = selected},
         .child = kit::Button({.key = keyed("tarvik.preview.inspect.intent." + std::string(nameOf(intent))),
                               .child = engine::Text(std::string(labelOf(intent))),
                               .onPressed = [onChanged = props.onChanged, intent] {
                                 if (onChanged) onChanged(intent);
                               },
                               .variant = selected ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                               .size = CoreComponentSize::sm})}));
  }
  return engine::Container(
      {.padding = engine::EdgeInsets::all(2),
       .decoration = engine::BoxDecoration{.color = colour(context, &ResolvedColorScheme::surfaceContainer),
                                           .border = engine::Border::all(colour(context, &ResolvedColorScheme::outlineVariant)),
                                           .borderRadius = engine::BorderRadius::circular(8)},
       .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 2, .children = std::move(buttons)})});
}

namespace {

engine::WidgetRef previewPathChip(std::string name, bool selected, std::function<void()> onPressed, engine::Key k) {
  const bool enabled = static_cast<bool>(onPressed);
  return engine::Semantics(
      {.properties = {.label = name, .selected = selected, .button = enabled},
       .child = kit::Button({.key = std::move(k),
                             .child = PreviewMonoText({.text = std::move(name)}),
                             .onPressed = std::move(onPressed),
                             .enabled = enabled,
                             .variant = selected ? CoreButtonVariant::tonal : CoreButtonVariant::ghost,
                             .size = CoreComponentSize::xs})});
}

}  // namespace

engine::WidgetRef PreviewPathChips::build(engine::BuildContext& context) const {
  const auto muted = colour(context, &ResolvedColorScheme::onSurfaceVariant);
  std::vector<engine::WidgetRef> items;
  items.push_back(preview_parts::smallText("경로", muted));
  std::size_t first = 0;
  if (props.path.size() > 4) {
    first = props.path.size() - 4;
    items.push_back(PreviewMonoText({.text = "…"}));
    items.push_back(preview_parts::icon("chevron-right", 12, muted));
  }
  for (std::size_t i = first; i < props.path.size(); ++i) {
    const auto& node = props.path[i];
    if (i != first) items.push_back(preview_parts::icon("chevron-right", 12, muted));
    items.push_back(previewPathChip(node.widgetType, node.valueId == props.selectedValueId,
                                    [onSelect = props.onSelect, id = node.valueId] {
                                      if (onSelect) onSelect(id);
                                    },
                                    keyed("tarvik.preview.inspect.path." + node.valueId)));
  }
  if (props.outsideName) {
    items.push_back(preview_parts::icon("chevron-right", 12, muted));
    items.push_back(previewPathChip(*props.outsideName, false, {}, keyed("tarvik.preview.inspect.path.framework")));
  }
  return engine::Wrap({.key = keyed("tarvik.preview.inspect.path"),
                       .spacing = 2,
                       .runSpacing = 2,
                       .crossAxisAlignment = engine::WrapCrossAlignment::center,
                       .children = std::move(items)});
}

namespace {

class PreviewAnnotationCardState final : public engine::State<PreviewAnnotationCard> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& props = widget().props;
    const auto& draft = props.draft;
    const auto muted = colour(context, &ResolvedColorScheme::onSurfaceVariant);
    std::vector<engine::WidgetRef> parts;

    std::vector<engine::WidgetRef> title{kindChip(context, draft.widgetType)};
    if (draft.text && !draft.text->empty()) {
      title.push_back(engine::Flexible({.child = engine::Text({.text = "\"" + *draft.text + "\"",
                                                               .style = {.fontWeight = engine::FontWeight::w600},
                                                               .overflow = engine::TextOverflow::ellipsis,
                                                               .maxLines = 2})}));
    }
    title.push_back(engine::Expanded({.child = engine::SizedBox({})}));
    if (draft.bounds) {
      title.push_back(PreviewMonoText({.text = std::to_string(std::lround(draft.bounds->width)) + "×" +
                                               std::to_string(std::lround(draft.bounds->height)),
                                       .fontSize = 11,
                                       .color = muted}));
    }
    parts.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center, .spacing = 6, .children = title}));

    if (draft.substitutedFrom) {
      parts.push_back(engine::Container(
          {.key = keyed("tarvik.preview.inspect.card.substituted"),
           .padding = engine::EdgeInsets::symmetric(8, 6),
           .decoration = engine::BoxDecoration{.color = colour(context, &ResolvedColorScheme::warningContainer),
                                               .borderRadius = engine::BorderRadius::circular(6)},
           .child = engine::Row(
               {.crossAxisAlignment = engine::CrossAxisAlignment::start,
                .spacing = 6,
                .children = {preview_parts::icon("triangle-alert", 14, colour(context, &ResolvedColorScheme::warning)),
                             engine::Expanded({.child = preview_parts::smallText(
                                                   "내 코드가 아닌 위젯(" + *draft.substitutedFrom +
                                                   ")을 눌렀어요. 가장 가까운 내 코드 위젯인 " + draft.widgetType +
                                                   "에 요청을 보낼게요.")})}})}));
    }

    if (draft.location) {
      parts.push_back(engine::Row(
          {.crossAxisAlignment = engine::CrossAxisAlignment::center,
           .spacing = 6,
           .children = {preview_parts::icon("file-code", 14, muted),
                        engine::Expanded({.child = PreviewMonoText({.text = toString(*draft.location), .fontSize = 11})}),
                        kit::Button({.key = keyed("tarvik.preview.inspect.card.open"),
                                     .child = engine::Text("코드 열기"),
                                     .onPressed = [onOpen = props.onOpenSource, location = *draft.location] {
                                       if (onOpen) onOpen(location);
                                     },
                                     .variant = CoreButtonVariant::ghost,
                                     .size = CoreComponentSize::xs})}}));
    }

    parts.push_back(PreviewPathChips({.path = props.draftPath,
                                      .selectedValueId = draft.valueId,
                                      .onSelect = props.onChangeTarget,
                                      .outsideName = draft.substitutedFrom}));

    parts.push_back(kit::TextArea({.key = keyed("tarvik.preview.inspect.card.request"),
                                   .maxLength = 2000,
                                   .hintText = intent_ == PreviewAnnotationIntent::question ? "무엇이 궁금한가요?"
                                                                                              : "무엇을 바꿀까요?",
                                   .lines = 3,
                                   .controller = &text_,
                                   .onChanged = platform::bindWeak(weak_.weak(), [](auto& self, const std::string&) {
                                     self.setState([] {});
                                   })}));

    const bool canAdd = !blank();
    parts.push_back(engine::Wrap(
        {.alignment = engine::WrapAlignment::spaceBetween,
         .spacing = 8,
         .runSpacing = 8,
         .crossAxisAlignment = engine::WrapCrossAlignment::center,
         .children = {PreviewIntentSelector({.intent = intent_,
                                             .onChanged = platform::bindWeak(weak_.weak(),
                                                                             [](auto& self, PreviewAnnotationIntent i) {
                                                                               self.setState([&] { self.intent_ = i; });
                                                                             })}),
                      engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                   .spacing = 8,
                                   .children = {kit::Button({.key = keyed("tarvik.preview.inspect.card.cancel"),
                                                             .child = engine::Text("취소"),
                                                             .onPressed = props.onCancel,
                                                             .variant = CoreButtonVariant::ghost,
                                                             .size = CoreComponentSize::sm}),
                                                kit::Button({.key = keyed("tarvik.preview.inspect.card.add"),
                                                             .child = engine::Text("추가  ⌘↵"),
                                                             .onPressed = platform::bindWeak(
                                                                 weak_.weak(), [](auto& self) { self.submit(); }),
                                                             .enabled = canAdd,
                                                             .variant = CoreButtonVariant::primary,
                                                             .size = CoreComponentSize::sm})}})}}));

    parts.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .spacing = 6,
         .children = {preview_parts::icon("info", 12, muted),
                      engine::Expanded({.child = preview_parts::smallText(
                                            "경로의 이름을 눌러 대상을 바꿀 수 있어요 · 파일/줄과 함께 전달돼요", muted)})}}));

    auto submit = platform::bindWeak(weak_.weak(), [](auto& self) { self.submit(); });
    return engine::CallbackShortcuts(
        {.bindings = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::enter, .meta = true}, submit},
                      {engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::enter, .control = true}, submit}},
         .child = engine::Container(
             {.key = keyed("tarvik.preview.inspect.card"),
              .padding = engine::EdgeInsets::all(12),
              .decoration = engine::BoxDecoration{.color = colour(context, &ResolvedColorScheme::surface),
                                                  .border = engine::Border::all(
                                                      colour(context, &ResolvedColorScheme::outlineVariant)),
                                                  .borderRadius = engine::BorderRadius::circular(12)},
              .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .spacing = 8,
                                       .children = std::move(parts)})})});
  }

 private:
  static engine::WidgetRef kindChip(engine::BuildContext& context, const std::string& text) {
    return engine::Container(
        {.padding = engine::EdgeInsets::symmetric(6, 2),
         .decoration = engine::BoxDecoration{.color = colour(context, &ResolvedColorScheme::surfaceContainerHigh),
                                             .borderRadius = engine::BorderRadius::circular(6)},
         .child = PreviewMonoText({.text = text})});
  }

  bool blank() const { return text_.text().find_first_not_of(" \t\r\n") == std::string::npos; }

  void submit() {
    if (blank()) return;
    if (widget().props.onAdd) widget().props.onAdd(text_.text(), intent_);
  }

  engine::TextEditingController text_;
  PreviewAnnotationIntent intent_ = PreviewAnnotationIntent::change;
  platform::WeakPtrFactory<PreviewAnnotationCardState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> PreviewAnnotationCard::createState() const {
  return std::make_unique<PreviewAnnotationCardState>();
}

}  // namespace tarvik
