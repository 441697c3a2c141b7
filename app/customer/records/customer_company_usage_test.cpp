#include "app/customer/records/customer_company_usage.hpp"

#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace tarvik {
namespace {

// A March in Korea: from 1 March 00:00 KST (28 Feb 15:00 UTC) to 1 April 00:00 KST.
Json usageReportJson() {
  return {{"scope", "company"},
          {"coverage", "customer_workspace"},
          {"periodStart", "2026-02-28T15:00:00Z"},
          {"periodEnd", "2026-03-31T15:00:00Z"},
          {"asOf", "2026-03-03T02:30:00.000500Z"},
          {"requests", 12},
          {"days", Json::array({{{"day", "2026-03-01"}, {"requests", 5}, {"warnings", 1}},
                                {{"day", "2026-03-03"}, {"requests", 7}, {"warnings", 0}}})},
          {"actors", Json::array({{{"name", "=HYPERLINK(\"x\")"}, {"models", {"gpt-a", "gpt-b"}}, {"requests", 4}},
                                  {{"name", "  @김민지"}, {"models", Json::array()}, {"requests", 3}},
                                  {{"name", "\t탭"}, {"models", {"m"}}, {"requests", 1}}})},
          {"actorCount", 5},
          {"pendingRequests", 2},
          {"previousRequests", 8},
          {"spentMicroKrw", "1500000"},
          {"reservedMicroKrw", "0"},
          {"pricingCurrent", nullptr},
          {"deployments", 2},
          {"previewLinks", nullptr}};
}

std::string usageError(const Json& json) {
  try {
    CustomerCompanyUsageReport::fromJson(json);
    return "accepted";
  } catch (const platform::FormatError& error) {
    return error.message();
  } catch (const CustomerTypeError&) {
    return "type";
  }
}

Json usageActors(int count) {
  Json actors = Json::array();
  for (int i = 0; i < count; ++i) actors.push_back({{"name", "a" + std::to_string(i)}, {"models", Json::array()}, {"requests", 0}});
  return actors;
}

TEST(CustomerCompanyUsageReport, RefusesEachBrokenRuleWithItsMessage) {
  using Change = std::function<void(Json&)>;
  const std::vector<std::tuple<const char*, Change, const char*>> cases{
      {"as given", [](Json&) {}, "accepted"},
      {"exactly 31 days", [](Json& r) { r["periodEnd"] = "2026-03-31T15:00:00Z"; }, "accepted"},
      {"31 days and 1 us", [](Json& r) { r["periodEnd"] = "2026-03-31T15:00:00.000001Z"; }, "INVALID_USAGE_PERIOD"},
      {"asOf at the end", [](Json& r) { r["periodEnd"] = "2026-03-03T02:30:00.000500Z"; }, "INVALID_USAGE_PERIOD"},
      {"other scope", [](Json& r) { r["scope"] = "team"; }, "INVALID_USAGE_PERIOD"},
      {"no coverage", [](Json& r) { r.erase("coverage"); }, "INVALID_USAGE_PERIOD"},
      {"fractional requests", [](Json& r) { r["requests"] = 12.5; }, "INVALID_USAGE_COUNT"},
      {"requests over 10^12", [](Json& r) { r["requests"] = 1'000'000'000'001; }, "INVALID_USAGE_COUNT"},
      {"day not a date", [](Json& r) { r["days"][0]["day"] = "2026-3-01"; }, "INVALID_USAGE_DAY"},
      {"day before the period", [](Json& r) { r["days"][0]["day"] = "2026-02-28"; }, "INVALID_USAGE_DAY"},
      {"day after asOf", [](Json& r) { r["days"][1]["day"] = "2026-03-04"; }, "INVALID_USAGE_DAY"},
      {"day twice", [](Json& r) { r["days"][1]["day"] = "2026-03-01"; }, "INVALID_USAGE_DAY"},
      {"warnings above requests before totals", [](Json& r) { r["days"][0]["warnings"] = 6; r["requests"] = 99; }, "INVALID_USAGE_WARNINGS"},
      {"days do not add up", [](Json& r) { r["requests"] = 13; }, "INCONSISTENT_USAGE_REPORT"},
      {"20 actors", [](Json& r) { r["actors"] = usageActors(20); r["actorCount"] = 20; }, "accepted"},
      {"21 actors", [](Json& r) { r["actors"] = usageActors(21); r["actorCount"] = 21; }, "INCONSISTENT_USAGE_REPORT"},
      {"actorCount below the list", [](Json& r) { r["actorCount"] = 2; }, "INCONSISTENT_USAGE_REPORT"},
      {"pending above requests", [](Json& r) { r["pendingRequests"] = 13; }, "INCONSISTENT_USAGE_REPORT"},
      {"name of 101 units", [](Json& r) { r["actors"][0]["name"] = std::string(101, 'x'); }, "INVALID_USAGE_ACTOR"},
      {"model of 257 units", [](Json& r) { r["actors"][0]["models"][0] = std::string(257, 'm'); }, "INVALID_USAGE_ACTOR"},
      {"limit as a number", [](Json& r) { r["limitMicroKrw"] = 5; }, "INVALID_USAGE_AMOUNT"},
      {"limit zero", [](Json& r) { r["limitMicroKrw"] = "0"; }, "INVALID_USAGE_LIMIT"},
      {"limit beyond 64 bits", [](Json& r) { r["limitMicroKrw"] = "99999999999999999999"; }, "INVALID_USAGE_AMOUNT"},
      {"limit above 10^18", [](Json& r) { r["limitMicroKrw"] = "1000000000000000001"; }, "INVALID_USAGE_AMOUNT"},
      {"spent negative", [](Json& r) { r["spentMicroKrw"] = "-1"; }, "INVALID_USAGE_AMOUNT"},
      {"spent missing", [](Json& r) { r.erase("spentMicroKrw"); }, "type"},
      {"pricing as text", [](Json& r) { r["pricingCurrent"] = "true"; }, "type"},
      {"deployments negative", [](Json& r) { r["deployments"] = -1; }, "INVALID_USAGE_COUNT"},
  };
  for (const auto& [name, change, want] : cases) {
    Json json = usageReportJson();
    change(json);
    EXPECT_EQ(usageError(json), want) << name;
  }
}

TEST(CustomerCompanyUsageReport, FillsMissingKoreanDaysUpToAsOf) {
  const auto report = CustomerCompanyUsageReport::fromJson(usageReportJson());
  ASSERT_EQ(report.days.size(), 3u);
  EXPECT_EQ(isoDate(report.days[1].day), "2026-03-02");
  EXPECT_EQ(report.days[1].requests, 0);
  EXPECT_EQ(report.days[2].requests, 7);
  EXPECT_EQ(report.otherRequests(), 4);

  Json single = usageReportJson();
  single["asOf"] = single["periodStart"];
  single["days"] = Json::array({{{"day", "2026-03-01"}, {"requests", 12}, {"warnings", 0}}});
  EXPECT_EQ(CustomerCompanyUsageReport::fromJson(single).days.size(), 1u);
}

TEST(CustomerCompanyUsageReport, CaptionsAndPeriodLabel) {
  auto report = CustomerCompanyUsageReport::fromJson(usageReportJson());
  EXPECT_EQ(report.periodLabel(), "3월 1일 ~ 3월 31일");
  for (const auto& [previous, requests, want] : std::vector<std::tuple<int, int, const char*>>{
           {200, 150, "지난달 전체 대비 -25%"}, {5, 5, "지난달 전체 대비 +0%"}, {1, 3, "지난달 전체 대비 +200%"},
           {0, 9, "지난달 요청 0회"}, {8, 9, "지난달 전체 대비 +13%"}, {8, 7, "지난달 전체 대비 -13%"}}) {
    report.previousRequests = previous;
    report.requests = requests;
    EXPECT_EQ(report.requestCaption(), want);
  }
  EXPECT_EQ(report.usageCaption(), "회사 한도 확인 필요");
  report.limitMicroKrw = 1;
  EXPECT_EQ(report.usageCaption(), "회사 한도 기준 · 4월 1일 초기화");
  report.pricingCurrent = false;
  EXPECT_EQ(report.usageCaption(), "요금 정보 갱신이 필요합니다");
}

TEST(CustomerCompanyUsageReport, CsvMatchesGolden) {
  const std::string csv = CustomerCompanyUsageReport::fromJson(usageReportJson()).toCsv();
  const std::string path = std::string(TARVIK_TEST_DATA_DIR) + "/usage_report.csv";
  if (std::getenv("TARVIK_UPDATE_GOLDENS") != nullptr) std::ofstream(path, std::ios::binary) << csv;
  std::ifstream in(path, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(csv, golden.str());
}

TEST(CustomerCompanyUsageReport, CsvWithoutActorsEndsWithEveryoneElse) {
  Json json = usageReportJson();
  json["actors"] = Json::array();
  const std::string csv = CustomerCompanyUsageReport::fromJson(json).toCsv();
  EXPECT_TRUE(csv.ends_with("\"그 외 5명\",\"\",\"12\"\r\n")) << csv;
}

TEST(CustomerCompanyUsage, ReadsAmountTextsAndRefusesABadBudget) {
  Json json = {{"limitMicroKrw", "5000000"}, {"spentMicroKrw", "10"}, {"reservedMicroKrw", "0"},
               {"periodEnd", "2026-03-31T15:00:00Z"}, {"pricingCurrent", "true"}};
  const auto usage = CustomerCompanyUsage::fromJson(json);
  EXPECT_TRUE(usage.pricingCurrent);
  EXPECT_EQ(isoDate(usage.resetsAtSeoul()), "2026-04-01");
  json["pricingCurrent"] = true;
  EXPECT_FALSE(CustomerCompanyUsage::fromJson(json).pricingCurrent);
  for (const char* limit : {"0", "-5"}) {
    json["limitMicroKrw"] = limit;
    EXPECT_THROW(
        try { CustomerCompanyUsage::fromJson(json); } catch (const platform::FormatError& e) {
          EXPECT_EQ(e.message(), "INVALID_COMPANY_USAGE");
          throw;
        },
        platform::FormatError);
  }
  json["limitMicroKrw"] = "18446744073709551616";
  EXPECT_THROW(CustomerCompanyUsage::fromJson(json), platform::FormatError);
  json["limitMicroKrw"] = 5;
  EXPECT_THROW(CustomerCompanyUsage::fromJson(json), CustomerTypeError);
}

}  // namespace
}  // namespace tarvik
