#include "app/views/tarvik_usage_overview.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/widgets/container.hpp"

#include "app/design/components/display/stat.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::views {
namespace usage_overview_detail {

using engine::WidgetRef;

constexpr std::uint32_t kNearWhite = 0xFFF4F5F6;
constexpr std::uint32_t kGrey = 0xFF90959B;
constexpr std::uint32_t kTrack = 0xFF31353C;
constexpr std::uint32_t kCardFill = 0xFF1D2025;
constexpr std::uint32_t kCostCheckBar = 0xFFE7A719;
constexpr std::uint32_t kBar = 0xFF4395F5;
constexpr double kGap = 16;
constexpr double kBandGap = 20;
constexpr double kRankingWidth = 420;
constexpr double kNarrowChartHeight = 360;
constexpr double kNarrowRankingHeight = 420;
constexpr std::string_view kTitleTooltip =
    "고객 앱 생성·계획·편집의 AI 호출 시도 (재시도·확인 대기 포함). 외부 에이전트의 사용량은 포함하지 않습니다.";

WidgetRef line(std::string text, engine::TextStyle style) {
  return engine::Text({.text = std::move(text), .style = std::move(style), .overflow = engine::TextOverflow::ellipsis, .maxLines = 1});
}

/// A 4 px bar with round ends: the track, and the fill over `fraction` of it.
WidgetRef shareBar(double fraction) {
  return engine::Container(
      {.height = 4,
       .decoration = engine::BoxDecoration{.color = engine::Color(kTrack), .borderRadius = engine::BorderRadius::circular(2)},
       .child = engine::FractionallySizedBox(
           {.alignment = engine::Alignment::centerLeft(),
            .widthFactor = std::clamp(fraction, 0.0, 1.0),
            .child = engine::DecoratedBox({.decoration = engine::BoxDecoration{
                                               .color = engine::Color(kNearWhite),
                                               .borderRadius = engine::BorderRadius::circular(2)}})})});
}

WidgetRef panelTitle(std::string text, std::optional<std::string> announced = std::nullopt) {
  WidgetRef title = line(std::move(text), tarvikInterfaceText(18, engine::FontWeight::w700, kNearWhite));
  if (!announced) return title;
  return engine::Semantics({.properties = {.label = std::move(announced), .header = true},
                            .excludeSemantics = true,
                            .child = std::move(title)});
}

WidgetRef panel(WidgetRef child) {
  return TarvikPanel({.child = std::move(child), .contentInset = engine::EdgeInsets::all(20), .radius = 16});
}

std::string timesText(int count) { return TarvikUsageOverview::number(count) + "회"; }

WidgetRef chartPanel(const TarvikUsageOverview& data) {
  const auto days = data.days;
  WidgetRef body = engine::LayoutBuilder({.builder = [days](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
    const auto heights = TarvikUsageOverviewView::barHeights(days, c.maxHeight);
    if (heights.empty()) {
      return engine::Center({.child = engine::Text({.text = std::string(TarvikUsageOverviewView::kEmptyChart),
                                                    .style = tarvikInterfaceText(14, engine::FontWeight::w400, kGrey),
                                                    .textAlign = engine::TextAlign::center})});
    }
    engine::WidgetList bars;
    for (std::size_t i = 0; i < days.size(); ++i) {
      const auto& day = days[i];
      std::string label = day.label + ": " + timesText(day.requests);
      if (day.warning) label += ", 비용 확인 필요";
      bars.push_back(engine::Expanded(
          {.child = engine::Semantics(
               {.properties = {.label = std::move(label)},
                .child = engine::Container(
                    {.height = heights[i],
                     .decoration = engine::BoxDecoration{.color = engine::Color(day.warning ? kCostCheckBar : kBar),
                                                         .borderRadius = engine::BorderRadius::circular(4)}})})}));
    }
    return engine::Align({.alignment = engine::Alignment::bottomCenter(),
                          .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::end,
                                                .spacing = 6,
                                                .children = std::move(bars)})});
  }});
  return panel(engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 16,
       .children = {panelTitle("날마다 AI 요청",
                               "최근 " + std::to_string(data.days.size()) + "일의 일별 AI 요청. 월 전체 합계는 AI 요청 카드에 표시합니다."),
                    engine::Expanded({.child = std::move(body)})}}));
}

WidgetRef actorEntry(const TarvikUsageActor& actor, int total) {
  engine::WidgetList lines{engine::Row({.spacing = 12,
                                        .children = {engine::Expanded({.child = line(actor.name, tarvikInterfaceText(14, engine::FontWeight::w600, kNearWhite))}),
                                                     line(timesText(actor.requests), tarvikInterfaceText(14, engine::FontWeight::w500, kNearWhite))}})};
  if (!actor.detail.empty()) lines.push_back(line(actor.detail, tarvikInterfaceText(12, engine::FontWeight::w400, kGrey)));
  lines.push_back(engine::Semantics(
      {.properties = {.label = std::string("월 전체 요청 중 비율"),
                      .value = TarvikUsageOverviewView::shareText(actor.requests, total)},
       .child = shareBar(total > 0 ? static_cast<double>(actor.requests) / total : 0.0)}));
  return engine::Column(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .children = {engine::Container({.height = 1, .color = engine::Color(kTrack)}),
                    engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 12),
                                     .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                              .spacing = 6,
                                                              .children = std::move(lines)})})}});
}

WidgetRef rankingPanel(const TarvikUsageOverview& data) {
  engine::WidgetList entries;
  if (data.actors.empty()) {
    entries.push_back(engine::Padding({.padding = engine::EdgeInsets::only(0, 0, 0, 12),
                                       .child = line(std::string(TarvikUsageOverviewView::kNoActors),
                                                     tarvikInterfaceText(14, engine::FontWeight::w400, kGrey))}));
  }
  for (const auto& actor : data.actors) entries.push_back(actorEntry(actor, data.requestCount));
  if (data.otherUsersRequests > 0) {
    entries.push_back(engine::Padding({.padding = engine::EdgeInsets::only(0, 8, 0, 0),
                                       .child = line("그 외 " + timesText(data.otherUsersRequests),
                                                     tarvikInterfaceText(13, engine::FontWeight::w400, kGrey))}));
  }
  return panel(engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 12,
       .children = {panelTitle("사람 · 에이전트별"),
                    engine::Expanded({.child = engine::SingleChildScrollView(
                                          {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                    .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                    .children = std::move(entries)})})})}}));
}

WidgetRef figure(std::string title, std::optional<std::string> value, std::string unit, std::string caption) {
  return kit::Stat({.variant = CoreStatVariant::outlined,
                    .size = CoreComponentSize::md,
                    .label = std::move(title),
                    .value = std::move(value),
                    .unit = value && !unit.empty() ? std::optional<std::string>(std::move(unit)) : std::nullopt,
                    .caption = std::move(caption)});
}

engine::WidgetList figures(const TarvikUsageOverview& data) {
  const auto numbered = [](std::optional<int> v) {
    return v ? std::optional<std::string>(TarvikUsageOverview::number(*v)) : std::nullopt;
  };
  return {figure("AI 사용량", data.usagePercent ? std::optional<std::string>(std::to_string(*data.usagePercent)) : std::nullopt,
                 "%", data.usageCaption),
          figure("AI 요청", TarvikUsageOverview::number(data.requestCount), "회", data.requestCaption),
          figure("배포", numbered(data.deployments), "회", TarvikUsageOverviewView::deploymentCaption(data)),
          figure("미리보기 링크", numbered(data.previewLinks), "개",
                 data.previewLinks ? std::string("열려 있음") : std::string(TarvikUsageOverviewView::kNotConnected))};
}

WidgetRef header(const TarvikUsageOverview& data) {
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::end,
       .spacing = 16,
       .children = {engine::Expanded(
                        {.child = engine::Column(
                             {.mainAxisSize = engine::MainAxisSize::min,
                              .crossAxisAlignment = engine::CrossAxisAlignment::start,
                              .spacing = 4,
                              .children = {line(data.periodLabel, tarvikInterfaceText(13, engine::FontWeight::w400, kGrey)),
                                           kit::Tooltip({.message = std::string(kTitleTooltip),
                                                         .child = line("사용량", tarvikInterfaceText(20, engine::FontWeight::w700, kNearWhite))})}})}),
                    TarvikButton({.key = engine::ValueKey(std::string("tarvik.usage.export")),
                                  .label = data.exporting ? "내보내는 중" : "CSV 내려받기",
                                  .onPressed = data.exporting ? std::function<void()>() : data.onExport,
                                  .height = 40})}});
}

WidgetRef wideForm(const TarvikUsageOverview& data) {
  engine::WidgetList row;
  for (auto& f : figures(data)) row.push_back(engine::Expanded({.child = std::move(f)}));
  return engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = kBandGap,
       .children = {header(data),
                    engine::IntrinsicHeight({.child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                   .spacing = kGap,
                                                                   .children = std::move(row)})}),
                    engine::Expanded({.child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = kGap,
                                                            .children = {engine::Expanded({.child = chartPanel(data)}),
                                                                         engine::SizedBox({.width = kRankingWidth,
                                                                                           .child = rankingPanel(data)})}})})}});
}

WidgetRef narrowForm(const TarvikUsageOverview& data, double width) {
  engine::WidgetList items;
  const bool finite = std::isfinite(width);
  const double each = !finite ? 0 : width >= TarvikUsageOverviewView::kTwoFiguresPerLineFrom ? (width - kGap) / 2 : width;
  for (auto& f : figures(data)) {
    items.push_back(finite ? engine::SizedBox({.width = std::floor(each * 1000) / 1000, .child = std::move(f)}) : std::move(f));
  }
  return engine::SingleChildScrollView(
      {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = kBandGap,
                                .children = {header(data),
                                             engine::Wrap({.spacing = kGap, .runSpacing = kGap, .children = std::move(items)}),
                                             engine::SizedBox({.height = kNarrowChartHeight, .child = chartPanel(data)}),
                                             engine::SizedBox({.height = kNarrowRankingHeight, .child = rankingPanel(data)})}})});
}

}  // namespace usage_overview_detail

engine::WidgetRef TarvikAiUsageCard::build(engine::BuildContext&) const {
  using namespace usage_overview_detail;
  const std::string shown = props.percent ? std::to_string(*props.percent) + "%" : "—";
  WidgetRef card = engine::Container(
      {.padding = engine::EdgeInsets::all(14),
       .decoration = engine::BoxDecoration{.color = engine::Color(kCardFill), .borderRadius = engine::BorderRadius::circular(12)},
       .child = engine::Column(
           {.mainAxisSize = engine::MainAxisSize::min,
            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
            .spacing = 8,
            .children = {engine::Row({.spacing = 8,
                                      .children = {engine::Expanded({.child = line(std::string(kTitle),
                                                                                   tarvikInterfaceText(13, engine::FontWeight::w600, kNearWhite))}),
                                                   line(shown, tarvikInterfaceText(13, engine::FontWeight::w600, kNearWhite))}}),
                         engine::Semantics({.properties = {.label = std::string("AI 예산 사용률"),
                                                           .value = props.percent ? shown : std::string("확인 중")},
                                            .child = shareBar(props.fraction.value_or(0.0))}),
                         line(props.caption, tarvikInterfaceText(12, engine::FontWeight::w400, kGrey))}})});
  if (!props.onTap) return card;
  return engine::GestureDetector({.onTap = props.onTap, .behavior = engine::HitTestBehavior::opaque, .child = std::move(card)});
}

bool TarvikUsageOverviewView::isWide(double width) { return std::isfinite(width) && width >= kWideFrom; }

std::vector<double> TarvikUsageOverviewView::barHeights(const std::vector<TarvikUsageDay>& days, double available) {
  int busiest = 0;
  for (const auto& day : days) busiest = std::max(busiest, day.requests);
  if (busiest == 0) return {};
  const double h = std::min(available, kMaxBarHeight);
  std::vector<double> heights;
  heights.reserve(days.size());
  for (const auto& day : days) heights.push_back(std::max(0, day.requests) * h / busiest);
  return heights;
}

std::string TarvikUsageOverviewView::shareText(int requests, int total) {
  if (total <= 0) return "0%";
  return std::to_string(static_cast<long long>(requests) * 100 / total) + "%";
}

std::string TarvikUsageOverviewView::deploymentCaption(const TarvikUsageOverview& data) {
  if (!data.productionDeployments || !data.stagingDeployments) return std::string(kNotConnected);
  return "운영 " + std::to_string(*data.productionDeployments) + " · 스테이징 " + std::to_string(*data.stagingDeployments);
}

engine::WidgetRef TarvikUsageOverviewView::build(engine::BuildContext&) const {
  using namespace usage_overview_detail;
  const TarvikUsageOverview data = props.data;
  return engine::LayoutBuilder({.builder = [data](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
    return isWide(c.maxWidth) ? wideForm(data) : narrowForm(data, c.maxWidth);
  }});
}

}  // namespace tarvik::views
