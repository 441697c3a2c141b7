// devcloud's company usage read through the client's strict parsers: builds counted per
// Korean day and per account, the month edge in Korean time, and no figures without a
// company budget.

#include "app/cloud/cloud_test_support.hpp"
#include "devcloud/devcloud_usage.hpp"

namespace tarvik::testing {
namespace {

using namespace std::chrono_literals;

class CompanyUsage : public CloudFixture {
 protected:
  /// Moves devcloud's time so that it reads `utc` seconds since the epoch now.
  void serverAt(std::int64_t utc) {
    serverSkew = std::chrono::seconds(utc) -
                 std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch());
  }
};

TEST_F(CompanyUsage, BuildsCountPerKoreanDayAndAccountOnlyOnceABudgetIsSet) {
  auto& owner = newClient();
  signInByMail(owner, "owner@example.com");
  auto& helper = newClient();
  signInByMail(helper, "helper@example.com");
  EXPECT_EQ(run(owner.companyUsage()), std::nullopt);
  EXPECT_EQ(run(owner.companyUsageReport()), std::nullopt);

  // 2026-01-01 is the first Korean day of January from 2025-12-31T15:00:00Z on.
  constexpr std::int64_t kJanuaryKst = 1'767'193'200;
  serverAt(kJanuaryKst + 24 * 3600 - 1);  // 2026-01-01 23:59:59 KST
  const auto ownerProject = run(owner.startFromBase()).projects.at(0);
  const auto ownerApp = ownerProject.id;
  drive(owner.customize(ownerApp, "빵집 앱"));
  serverAt(kJanuaryKst + 24 * 3600);  // 2026-01-02 00:00:00 KST
  drive(owner.edit(ownerApp, "메뉴 추가"));
  const auto helperApp = run(helper.startFromBase()).projects.at(0).id;
  drive(helper.customize(helperApp, "꽃집 앱"));
  // Deleting the app keeps its builds counted.
  run(owner.deleteProject(ownerApp, ownerProject.name));

  cloud->usage().setCompanyBudget(5'000'000'000);
  serverAt(kJanuaryKst + 3 * 24 * 3600 + 60);
  const auto report = run(owner.companyUsageReport());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->periodLabel(), "1월 1일 ~ 1월 31일");
  EXPECT_EQ(report->requests, 3);
  EXPECT_EQ(report->previousRequests, 0);
  EXPECT_EQ(report->limitMicroKrw, 5'000'000'000);
  ASSERT_EQ(report->days.size(), 4u);
  EXPECT_EQ((std::vector<std::int64_t>{report->days[0].requests, report->days[1].requests, report->days[2].requests,
                                       report->days[3].requests}),
            (std::vector<std::int64_t>{1, 2, 0, 0}));
  ASSERT_EQ(report->actors.size(), 2u);
  EXPECT_EQ(report->actors[0].requests, 2);
  EXPECT_EQ(report->actors[1].requests, 1);
  EXPECT_EQ(report->actorCount, 2);
  EXPECT_EQ(report->pricingCurrent, false);

  const auto budget = run(owner.companyUsage());
  ASSERT_TRUE(budget);
  EXPECT_EQ(budget->limitMicroKrw, 5'000'000'000);
  EXPECT_EQ(budget->periodEnd, report->periodEnd);

  // A month on, January is the previous month. (The earlier sessions have expired by then.)
  serverAt(kJanuaryKst + 31 * 24 * 3600);
  auto& late = newClient();
  signInByMail(late, "late@example.com");
  const auto february = run(late.companyUsageReport());
  ASSERT_TRUE(february);
  EXPECT_EQ(february->requests, 0);
  EXPECT_EQ(february->previousRequests, 3);
  EXPECT_EQ(february->days.size(), 1u);
  EXPECT_EQ(february->periodLabel(), "2월 1일 ~ 2월 28일");
}

}  // namespace
}  // namespace tarvik::testing
