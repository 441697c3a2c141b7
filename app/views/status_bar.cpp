#include "app/views/status_bar.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/menu/tooltip.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace {

constexpr engine::Color kStatusBarFill(0xFF14171B);
constexpr engine::Color kStatusBarBorder(0xFF31353C);
constexpr engine::Color kStatusBarText(0xFFB1B5BA);
constexpr double kStatusBarGap = 16;

engine::TextStyle statusBarTextStyle() {
  engine::TextStyle style = tarvikFontStyle(kTarvikPretendard);
  style.fontSize = 12;
  style.fontWeight = engine::FontWeight::w500;
  style.color = kStatusBarText;
  style.letterSpacing = -0.12;
  style.height = 1.4;
  return style;
}

}  // namespace

std::string TarvikStatusBar::countsText(const TarvikTaskCounts& counts) {
  return "실행 중 " + std::to_string(counts.running) + " · 승인 대기 " + std::to_string(counts.awaitingApproval) +
         " · 오류 " + std::to_string(counts.errors);
}

std::string TarvikStatusBar::details(const std::string& leading, int lockCount) {
  return leading + " · 잠금 " + std::to_string(lockCount) + " · 되돌림 보존: 정책 미확정";
}

engine::WidgetRef TarvikStatusBar::build(engine::BuildContext&) const {
  const Props& p = props;
  engine::WidgetRef leading = kit::Tooltip(
      {.key = engine::ValueKey(std::string("tarvik.status.details")),
       .message = details(p.leading, p.lockCount),
       .child = engine::ConstrainedBox(
           {.constraints = engine::BoxConstraints{.maxWidth = kLeadingMaxWidth},
            .child = engine::Text({.text = p.leading,
                                   .softWrap = false,
                                   .overflow = engine::TextOverflow::ellipsis,
                                   .maxLines = 1})})});
  engine::WidgetRef counts =
      engine::Text({.key = engine::ValueKey(std::string("tarvik.status.counts")), .text = countsText(p.counts),
                    .softWrap = false, .maxLines = 1});
  engine::WidgetRef cells = engine::Expanded(
      {.child = engine::Align({.alignment = engine::Alignment::centerRight(),
                               .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                     .spacing = kStatusBarGap,
                                                     .children = p.cells})})});
  engine::WidgetRef line = engine::Row({.spacing = kStatusBarGap, .children = {leading, counts, cells}});

  // At least as wide as the bar, so the cells sit at its end; wider when the line needs it,
  // and then the bar scrolls.
  engine::WidgetRef content = engine::LayoutBuilder(
      {.builder = [line](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
        return engine::SingleChildScrollView(
            {.scrollDirection = engine::Axis::horizontal,
             .child = engine::ConstrainedBox(
                 {.constraints = engine::BoxConstraints{.minWidth = constraints.maxWidth},
                  .child = engine::IntrinsicWidth({.child = line})})});
      }});

  return engine::Container(
      {.key = engine::ValueKey(std::string("tarvik.status.bar")),
       .height = kHeight,
       .padding = engine::EdgeInsets::symmetric(14, 0),
       .decoration = engine::BoxDecoration{.color = kStatusBarFill,
                                           .border = engine::Border{.top = {kStatusBarBorder, 1}}},
       .child = engine::DefaultTextStyle({.style = statusBarTextStyle(),
                                          .softWrap = false,
                                          .maxLines = 1,
                                          .child = std::move(content)})});
}

}  // namespace tarvik::views
