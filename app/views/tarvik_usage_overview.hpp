#pragma once

#include "app/views/usage_records.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::views {

/// The sidebar's compact card of the month's AI budget: the share used as a figure and a
/// bar, with one caption line. Tapping opens the usage page when `onTap` is set.
class TarvikAiUsageCard final : public engine::StatelessWidget {
 public:
  static constexpr std::string_view kTitle = "이번 달 AI 사용량";
  struct Props {
    engine::Key key{};
    /// Whole percent used; absent until known.
    std::optional<int> percent{};
    /// The same share for the bar, clamped to 0..1.
    std::optional<double> fraction{};
    std::string caption{};
    std::function<void()> onTap{};
  };
  explicit TarvikAiUsageCard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The body of the company usage page: header with the CSV export, four figures, the
/// daily request chart and the ranking of people and agents. From 1,000 px wide the bands
/// share the height; narrower it is one scrolling column.
class TarvikUsageOverviewView final : public engine::StatelessWidget {
 public:
  static constexpr double kWideFrom = 1000;
  static constexpr double kTwoFiguresPerLineFrom = 440;
  static constexpr double kMaxBarHeight = 240;
  static constexpr std::string_view kEmptyChart = "이 기간의 AI 요청이 없습니다";
  static constexpr std::string_view kNoActors = "이 기간의 사용자가 없습니다";
  static constexpr std::string_view kNotConnected = "집계 연결 후 확인";
  struct Props {
    engine::Key key{};
    TarvikUsageOverview data{};
  };
  explicit TarvikUsageOverviewView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The wide form: a finite width of at least 1,000 px.
  static bool isWide(double width);
  /// Bar heights for `days` in a slot `available` px tall: the busiest day reaches the
  /// smaller of `available` and 240 px. Empty when no day has a request.
  static std::vector<double> barHeights(const std::vector<TarvikUsageDay>& days, double available);
  /// An actor's share of the month, the fraction discarded: 2 of 3 is "66%"; "0%" when
  /// the month has no requests.
  static std::string shareText(int requests, int total);
  /// Caption of the deployments figure.
  static std::string deploymentCaption(const TarvikUsageOverview& data);
  Props props;
};

}  // namespace tarvik::views
