#include "app/views/approval_summary.hpp"

#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/display/badge.hpp"
#include "app/design/components/layout/card.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace {

using engine::WidgetRef;

constexpr engine::Color kNoticeColor = engine::Color(0xFFB1B5BA);
constexpr double kLinesFontSize = 12;
constexpr double kLinesLineHeight = 1.5;

engine::TextStyle cardText(engine::Color color, std::optional<engine::FontWeight> weight = std::nullopt) {
  engine::TextStyle style = tarvikFontStyle(kTarvikPretendard);
  style.color = color;
  style.fontSize = 12;
  style.letterSpacing = -0.12;
  style.fontWeight = weight;
  return style;
}

constexpr std::string_view kWarningDot = "assets/settings/warning-dot.svg";

WidgetRef warningDot() {
  return tarvikArtworkPicture(kWarningDot, 6, 6);
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> TarvikChangeApprovalSummary::notice() const {
  if (props.lines.empty()) return kTarvikApprovalNothingPending;
  return props.gate.blockedReason();
}

WidgetRef TarvikChangeApprovalSummary::build(engine::BuildContext& context) const {
  const engine::Color onSurface = kit::CoreColorToToolkit::toValue(kit::ThemeContext::colorScheme(context).onSurface());
  engine::WidgetList header;
  header.push_back(kit::Badge({.tone = CoreBadgeTone::warning,
                               .form = CoreBadgeForm::label,
                               .size = CoreComponentSize::md,
                               .label = engine::Text({.text = "승인 필요"}),
                               .icon = warningDot()}));
  if (props.stats) header.push_back(engine::Text({.text = *props.stats, .style = cardText(onSurface, engine::FontWeight::w500)}));

  // A sideways scroll view takes all the height it is offered, so the lines get a fixed
  // line height and exactly the room they fill.
  engine::TextStyle mono = tarvikFontStyle(kTarvikGeistMono);
  mono.color = onSurface;
  mono.fontSize = kLinesFontSize;
  mono.height = kLinesLineHeight;
  const double linesHeight = static_cast<double>(props.lines.size()) * kLinesFontSize * kLinesLineHeight *
                             engine::MediaQuery::textScaleFactorOf(context);
  WidgetRef lines = engine::SizedBox(
      {.height = linesHeight,
       .child = engine::SingleChildScrollView(
           {.scrollDirection = engine::Axis::horizontal,
            .child = engine::Text({.text = joinLines(props.lines), .style = mono, .softWrap = false})})});

  WidgetRef buttons = engine::Wrap({.spacing = 8,
                                    .runSpacing = 8,
                                    .children = {
                                        TarvikButton({.key = props.approveKey,
                                                      .label = "허용",
                                                      .onPressed = approveEnabled() ? props.onApprove : nullptr,
                                                      .primary = true,
                                                      .height = 32}),
                                        TarvikButton({.key = props.reviewKey,
                                                      .label = "변경 보기",
                                                      .onPressed = props.onReview ? props.onReview : [] {},
                                                      .height = 32}),
                                        TarvikButton({.key = props.rejectKey,
                                                      .label = "거절",
                                                      .onPressed = props.onReject ? props.onReject : [] {},
                                                      .quiet = true,
                                                      .height = 32}),
                                    }});

  engine::WidgetList column = {
      engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::spaceBetween, .children = std::move(header)}),
      engine::SizedBox({.height = 8}),
      std::move(lines),
      engine::SizedBox({.height = 4}),
      std::move(buttons),
  };
  if (const auto text = notice()) {
    const engine::TextStyle style = cardText(kNoticeColor);
    column.push_back(engine::SizedBox({.height = 8}));
    column.push_back(engine::Text({.text = *text, .style = style}));
  }

  WidgetRef card = kit::Card(
      {.variant = CoreCardVariant::filled,
       .style = CoreCardStyle{.padding = CoreEdgeInsets::symmetric(14, 12),
                              .borderRadius = CoreBorderRadius::circular(12),
                              .borderWidth = 1,
                              .backgroundColor = CoreColor(CoreColorToken::surfaceContainerLow),
                              .borderColor = CoreColor(CoreColorToken::warningIcon)},
       .child = engine::DefaultTextStyle::merge(
           context, cardText(onSurface), engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                .children = std::move(column)}))});
  if (props.width) return engine::SizedBox({.width = *props.width, .child = std::move(card)});
  return card;
}

}  // namespace tarvik::views
