#include "engine/widgets/text.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "platform/base/errors.hpp"

namespace tarvik::engine {

const MediaQueryData& MediaQuery::of(BuildContext& context) {
  auto* d = maybeOf(context);
  if (!d) throw platform::StateError("NO_MEDIA_QUERY", "MediaQuery.of() called without a MediaQuery above");
  return *d;
}

const MediaQueryData* MediaQuery::maybeOf(BuildContext& context) {
  auto* w = context.dependOnInheritedWidgetOfExactType<MediaQuery>();
  return w ? &w->props.data : nullptr;
}

bool DefaultTextStyle::updateShouldNotify(const InheritedWidget& old) const {
  const auto& o = static_cast<const DefaultTextStyle&>(old).props;
  return !(o.style == props.style) || o.textAlign != props.textAlign || o.softWrap != props.softWrap ||
         o.overflow != props.overflow || o.maxLines != props.maxLines;
}

const DefaultTextStyle& DefaultTextStyle::of(BuildContext& context) {
  static const DefaultTextStyle fallback({.style = TextStyle{.color = Color::black(), .fontSize = 14}});
  auto* d = context.dependOnInheritedWidgetOfExactType<DefaultTextStyle>();
  return d ? *d : fallback;
}

WidgetRef DefaultTextStyle::merge(BuildContext& context, TextStyle style, WidgetRef child) {
  const auto& parent = DefaultTextStyle::of(context).props;
  return DefaultTextStyle({.style = parent.style.merge(style),
                           .textAlign = parent.textAlign,
                           .softWrap = parent.softWrap,
                           .overflow = parent.overflow,
                           .maxLines = parent.maxLines,
                           .child = std::move(child)});
}

RenderParagraph::Config RichText::config(BuildContext& context) const {
  return {props.text,     props.textAlign,       props.textDirection.value_or(Directionality::of(context)),
          props.softWrap, props.overflow,        props.textScaleFactor,
          props.maxLines};
}

std::unique_ptr<RenderObject> RichText::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderParagraph>(config(context));
}

void RichText::updateRenderObject(BuildContext& context, RenderObject& r) const {
  static_cast<RenderParagraph&>(r).setConfig(config(context));
}

WidgetRef Text::build(BuildContext& context) const {
  const auto& d = DefaultTextStyle::of(context).props;
  TextSpan span;
  span.style = d.style.merge(props.style);
  if (props.span) {
    span.children.push_back(*props.span);
  } else {
    span.text = props.text;
  }
  return RichText({.text = std::move(span),
                   .textAlign = props.textAlign.value_or(d.textAlign.value_or(TextAlign::start)),
                   .textDirection = props.textDirection,
                   .softWrap = props.softWrap.value_or(d.softWrap),
                   .overflow = props.overflow.value_or(d.overflow),
                   .textScaleFactor = props.textScaleFactor.value_or(MediaQuery::textScaleFactorOf(context)),
                   .maxLines = props.maxLines.value_or(d.maxLines)});
}

}  // namespace tarvik::engine
