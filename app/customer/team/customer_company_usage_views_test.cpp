#include "app/customer/team/customer_company_usage_views.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/records/customer_company_usage.hpp"
#include "app/customer/team/team_test_support.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_usage_overview.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvik {
namespace usage_views_test {

using namespace std::chrono;
using team_test::byKey;

/// The two budget calls of the cloud client, counted.
class BudgetCalls final : public UnconfiguredCustomerService {
 public:
  awaitable<std::optional<CustomerCompanyUsage>> companyUsage() override {
    ++calls;
    co_return usage;
  }
  awaitable<std::optional<CustomerCompanyUsageReport>> companyUsageReport() override {
    ++calls;
    co_return report;
  }
  std::optional<CustomerCompanyUsage> usage;
  std::optional<CustomerCompanyUsageReport> report;
  int calls = 0;
};

/// A month starting at Korean midnight of the first of `month`, one entry per day.
CustomerCompanyUsageReport monthReport(int year, unsigned month, int days) {
  CustomerCompanyUsageReport r;
  const sys_days first = year_month_day{std::chrono::year{year}, std::chrono::month{month}, day{1}};
  r.periodStart = Microseconds(first - hours(9));
  r.periodEnd = Microseconds(first + std::chrono::days(days) - hours(9));
  r.asOf = r.periodEnd - hours(1);
  for (int i = 0; i < days; ++i) {
    r.days.push_back({.day = Microseconds(first + std::chrono::days(i)), .requests = i % 7, .warnings = i == days - 1});
    r.requests += i % 7;
  }
  r.actors = {{.name = "김관리", .models = {"gpt-5", "mini"}, .requests = r.requests}};
  r.actorCount = 1;
  r.limitMicroKrw = 1'000'000;
  r.spentMicroKrw = 420'000;
  r.pricingCurrent = true;
  return r;
}

TEST(CompanyUsageShare, IsTruncatedAndNeverWrapsAtTheRecordsBounds) {
  constexpr std::int64_t kMax = 1'000'000'000'000'000'000;
  const int kIntMax = std::numeric_limits<int>::max();
  struct Case {
    std::int64_t spent, reserved, limit;
    std::optional<int> percent;
  };
  for (const Case& c : {Case{0, 0, 1'000'000, 0},
                        Case{1'500'000, 0, 1'000'000, 150},
                        Case{999'999, 0, 1'000'000, 99},
                        Case{kMax, 0, kMax, 100},
                        Case{kMax, kMax, 3 * kMax, 66},
                        Case{kMax, kMax, 1, kIntMax},
                        Case{1, 0, 0, std::nullopt}}) {
    EXPECT_EQ(companyUsagePercent(c.spent, c.reserved, c.limit), c.percent) << c.spent << " " << c.reserved << " " << c.limit;
  }
  EXPECT_DOUBLE_EQ(*companyUsageFraction(1'500'000, 0, 1'000'000), 1.5);
  EXPECT_DOUBLE_EQ(*companyUsageFraction(kMax, kMax, kMax), 2.0);
}

TEST(CompanyUsageShare, TheCsvIsNamedAfterTheKoreanMonth) {
  EXPECT_EQ(companyUsageCsvName(monthReport(2026, 12, 31)), "tarvik-ai-usage-2026-12.csv");
  EXPECT_EQ(companyUsageCsvName(monthReport(2027, 3, 31)), "tarvik-ai-usage-2027-03.csv");
}

class UsageViews : public team_test::TeamViewTest {
 protected:
  const views::TarvikAiUsageCard& card() { return tester.widget<views::TarvikAiUsageCard>(byKey("customer.companyUsage")); }
  void showCard(bool offline = false) {
    mount({}, engine::Align({.alignment = engine::Alignment::topLeft(),
                             .child = engine::Padding({.padding = engine::EdgeInsets::all(16),
                                                       .child = engine::SizedBox({.width = 240,
                                                                                  .child = CustomerCompanyUsageCard(
                                                                                      {.service = &service,
                                                                                       .offline = offline})})})}));
  }
  void showPage(bool offline = false) {
    tester.host().setSize({1100, 720}, 1.0);
    mount({}, CustomerCompanyUsagePage(
                  {.service = &service,
                   .offline = offline,
                   .saveCsv = [this](std::string name, std::function<std::optional<std::string>()> text) -> awaitable<bool> {
                     names.push_back(name);
                     if (failSave) throw std::runtime_error("disk full");
                     if (!saveAnswer) co_return false;
                     auto produced = text();
                     if (produced) saved = *produced;
                     co_return produced.has_value();
                   }}));
  }

  BudgetCalls service;
  std::vector<std::string> names;
  std::optional<std::string> saved;
  bool saveAnswer = true;
  bool failSave = false;
};

TEST_F(UsageViews, TheCardShowsTheShareItsBarAndTheRightCaption) {
  showCard(true);
  EXPECT_EQ(service.calls, 0);
  EXPECT_EQ(card().props.caption, "연결 후 확인할 수 있습니다");
  EXPECT_EQ(card().props.percent, std::nullopt);
  unmount();

  service.usage = CustomerCompanyUsage{.limitMicroKrw = 1'000'000,
                                       .spentMicroKrw = 1'500'000,
                                       .reservedMicroKrw = 0,
                                       .periodEnd = Microseconds(sys_days{2026y / 12 / 31} + hours(15)),
                                       .pricingCurrent = true};
  showCard();
  EXPECT_EQ(card().props.percent, 150);
  EXPECT_EQ(card().props.fraction, 1.0);
  EXPECT_EQ(card().props.caption, "회사 한도 기준 · 1월 1일 초기화");
  expectGolden("usage_card_over_budget");
  unmount();

  service.usage->pricingCurrent = false;
  service.usage->spentMicroKrw = 0;
  showCard();
  EXPECT_EQ(card().props.percent, 0);
  EXPECT_EQ(card().props.caption, "요금 정보 갱신이 필요합니다");
  unmount();

  service.usage.reset();
  showCard();
  EXPECT_EQ(card().props.caption, "회사 한도가 설정되지 않았습니다");
}

TEST_F(UsageViews, ThePageShowsTheLastFifteenDaysAndExportsTheWholeMonth) {
  showPage(true);
  EXPECT_EQ(text("customer.usage.message"), "연결 후 사용량을 확인할 수 있습니다");
  EXPECT_FALSE(tester.exists(byKey("customer.usage.retry")));
  EXPECT_EQ(service.calls, 0);
  unmount();

  service.report = monthReport(2026, 12, 31);
  showPage();
  const auto& data = tester.widget<views::TarvikUsageOverviewView>(byKey("customer.usage.overview")).props.data;
  ASSERT_EQ(data.days.size(), 15u);
  EXPECT_EQ(data.days.front().label, "12월 17일");
  EXPECT_EQ(data.days.back().label, "12월 31일");
  EXPECT_TRUE(data.days.back().warning);
  EXPECT_EQ(data.usagePercent, 42);
  EXPECT_EQ(data.actors.at(0).detail, "gpt-5 · mini");
  expectGolden("usage_page");

  data.onExport();
  settle();
  EXPECT_EQ(names, std::vector<std::string>{"tarvik-ai-usage-2026-12.csv"});
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, service.report->toCsv());
  EXPECT_NE(saved->find("2026-12-01"), std::string::npos);
  EXPECT_EQ(text("customer.usage.message"), "CSV를 저장했습니다");
}

TEST_F(UsageViews, ACancelledSaveIsSilentAndAFailedOneSaysSo) {
  service.report = monthReport(2027, 3, 31);
  service.report->limitMicroKrw.reset();
  showPage();
  auto exportNow = [&] {
    tester.widget<views::TarvikUsageOverviewView>(byKey("customer.usage.overview")).props.data.onExport();
    settle();
  };
  EXPECT_EQ(tester.widget<views::TarvikUsageOverviewView>(byKey("customer.usage.overview")).props.data.usagePercent,
            std::nullopt);
  saveAnswer = false;
  exportNow();
  EXPECT_EQ(names.back(), "tarvik-ai-usage-2027-03.csv");
  EXPECT_FALSE(tester.exists(byKey("customer.usage.message")));
  EXPECT_FALSE(tester.widget<views::TarvikUsageOverviewView>(byKey("customer.usage.overview")).props.data.exporting);

  failSave = true;
  exportNow();
  EXPECT_EQ(text("customer.usage.message"), "CSV를 저장하지 못했습니다. 저장 위치를 다시 선택해 주세요.");
}

TEST_F(UsageViews, GoingOfflineDropsTheShownReport) {
  service.report = monthReport(2026, 12, 31);
  bool offline = false;
  team_test::Changes inputs;
  mount({}, engine::ListenableBuilder({.listenable = &inputs, .builder = [&](engine::BuildContext&, const engine::WidgetRef&) {
                                        return engine::WidgetRef(CustomerCompanyUsagePage({.service = &service,
                                                                                           .offline = offline,
                                                                                           .saveCsv = {}}));
                                      }}));
  ASSERT_TRUE(tester.exists(byKey("customer.usage.overview")));
  const int calls = service.calls;
  offline = true;
  inputs.changed();
  settle();
  EXPECT_FALSE(tester.exists(byKey("customer.usage.overview")));
  EXPECT_EQ(text("customer.usage.message"), "연결 후 사용량을 확인할 수 있습니다");
  EXPECT_EQ(service.calls, calls);
  unmount();
}

}  // namespace usage_views_test
}  // namespace tarvik
