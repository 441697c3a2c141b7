#include "app/design/components/form/select.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/menu/menu_item.hpp"
#include "app/design/components/menu/trigger_tap_detector.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"

#include "engine/rendering/render_semantics.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <chrono>

namespace tarvik::kit {

namespace select_detail {

using namespace std::chrono_literals;

int wrapIndex(int index, int count) { return count <= 0 ? -1 : ((index % count) + count) % count; }

std::string lowerCased(std::string_view text) {
  std::string out;
  for (const char32_t c : platform::toCodePoints(text)) {
    platform::appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
  return out;
}

const std::string& TypeaheadBuffer::add(std::string_view character, platform::TimePoint now) {
  if (!at_ || now - *at_ > 500ms) buffer_.clear();
  buffer_ += lowerCased(character);
  at_ = now;
  return buffer_;
}

int findByPrefix(const std::vector<std::string>& labels, std::string_view prefix, int start) {
  const int count = static_cast<int>(labels.size());
  for (int i = 1; i <= count; ++i) {
    const int candidate = wrapIndex(start + i, count);
    if (lowerCased(labels[candidate]).starts_with(prefix)) return candidate;
  }
  return -1;
}

SelectKey classifyKey(const engine::KeyEvent& event, std::string& character) {
  using K = engine::LogicalKeyboardKey;
  if (!event.isDownOrRepeat()) return SelectKey::other;
  const K key = event.logicalKey;
  if (key == K::arrowDown) return event.modifiers.alt ? SelectKey::openOrNext : SelectKey::next;
  if (key == K::arrowUp) return SelectKey::previous;
  if (key == K::home) return SelectKey::first;
  if (key == K::end) return SelectKey::last;
  if (key == K::enter || key == K::numpadEnter || key == K::space) return SelectKey::activate;
  if (key == K::escape) return SelectKey::dismiss;
  if (key == K::tab) return SelectKey::leave;
  if (event.character && platform::codePointLength(*event.character) == 1) {
    const char32_t c = platform::toCodePoints(*event.character).front();
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    const bool whitespace = c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || category == UTF8PROC_CATEGORY_ZS ||
                            category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
    if (!whitespace && category != UTF8PROC_CATEGORY_CC) {
      character = *event.character;
      return SelectKey::typeahead;
    }
  }
  return SelectKey::other;
}

platform::TimePoint now(engine::BuildContext& context) { return context.binding().scheduler().clock().now(); }

void announce(engine::BuildContext& context, const std::string& label) {
  const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
  if (!media || !media->supportsAnnounce) return;
  context.binding().semanticsOwner().announce(
      label, engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr));
}

void dependOnFormField(engine::BuildContext& context) { (void)FormFieldScope::maybeOf(context); }


engine::WidgetRef buildPanel(const SelectFrame& frame) {
  const ResolvedSelect& r = *frame.resolved;
  engine::WidgetRef list;
  if (frame.rows.empty()) {
    list = engine::Padding(
        {.padding = r.emptyPadding,
         .child = engine::Builder({.builder = [style = r.emptyTextStyle](engine::BuildContext& context) -> engine::WidgetRef {
           return engine::Text({.text = std::string(KuvoLocalizations::of(context).selectEmpty()), .style = style});
         }})});
  } else {
    engine::WidgetList rows;
    for (const OptionRow& row : frame.rows) {
      CoreMenuItemStyle style = r.optionStyle;
      // The chosen row draws its own fill, so the wash shows on other highlighted rows.
      if (row.highlighted) {
        style = style.merge(CoreMenuItemStyle{.backgroundColor = CoreColor(CoreColorToken::onSurface).scaleAlpha(0.03)});
      }
      rows.push_back(MenuRowScope(
          {.role = CoreSemanticRole::option,
           .child = MenuItem({.label = engine::Text(row.label),
                              .size = selectOptionSize(frame.size),
                              .tone = CoreMenuItemTone::neutral,
                              .mark = row.selected ? engine::WidgetRef(Icon({.name = {"lucide", "check"}})) : nullptr,
                              .reserveMark = true,
                              .selected = row.selected,
                              .enabled = true,
                              .onPressed = row.onPressed,
                              .style = style})}));
    }
    list = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = r.optionGap,
                           .children = std::move(rows)});
  }
  return ShrinkWrapScrollView({.maxHeight = r.maxPanelHeight, .clipBehavior = engine::Clip::hardEdge, .child = list});
}

engine::WidgetRef buildSelect(SelectFrame frame) {
  const ResolvedSelect& r = *frame.resolved;
  engine::WidgetRef suffix = frame.icon ? frame.icon : engine::WidgetRef(Icon({.name = {"lucide", "chevron-down"}, .style = r.iconStyle}));
  engine::WidgetRef trigger = TextField({.value = frame.text,
                                         .focusNode = frame.focusNode,
                                         .enabled = frame.enabled,
                                         .readOnly = true,
                                         .showCursor = false,
                                         .label = frame.label,
                                         .placeholder = frame.placeholder ? engine::WidgetRef(engine::Text(*frame.placeholder)) : nullptr,
                                         .suffix = suffix,
                                         .size = selectTriggerSize(frame.size),
                                         .variant = CoreTextFieldVariant::defaultVariant,
                                         .textFieldStyle = r.triggerStyle});
  // The field reports taps on its text only; the whole trigger, chevron and padding
  // included, toggles the panel.
  trigger = TriggerTapDetector({.onTap = frame.onTap, .child = trigger});
  engine::WidgetRef content = buildPanel(frame);
  engine::WidgetRef popover = Popover({.placement = frame.placement,
                                       .controller = frame.controller,
                                       .trigger = CorePopoverTrigger::manual,
                                       .modal = false,
                                       .closeOnAncestorScroll = true,
                                       .collisions = frame.collisions,
                                       .widthConstraint = frame.widthConstraint,
                                       .style = r.popoverStyle,
                                       .content = content,
                                       .child = FormFieldHandle::isolate(trigger)});
  return engine::Focus({.onKeyEvent = std::move(frame.onKey),
                        .canRequestFocus = false,
                        .skipTraversal = true,
                        .child = popover});
}

}  // namespace select_detail

}  // namespace tarvik::kit
