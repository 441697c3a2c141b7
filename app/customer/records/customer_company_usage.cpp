#include "app/customer/records/customer_company_usage.hpp"

#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

namespace tarvik {

using namespace customer_fields;

namespace {

constexpr std::int64_t kMaxUsageCount = 1'000'000'000'000;
constexpr std::int64_t kMaxUsageAmount = 1'000'000'000'000'000;
constexpr auto kUsageMaxPeriod = std::chrono::microseconds(2'678'400'000'000);
constexpr auto kUsageKoreanOffset = std::chrono::hours(9);

[[noreturn]] void usageFails(const char* message) { throw platform::FormatError(message); }

std::int64_t usageCount(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end()) usageFails("INVALID_USAGE_COUNT");
  const auto value = asInteger(*found);
  if (!value || *value < 0 || *value > kMaxUsageCount) usageFails("INVALID_USAGE_COUNT");
  return *value;
}

std::optional<std::int64_t> usageOptionalCount(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  return usageCount(json, key);
}

std::int64_t usageAmount(const Json& value) {
  if (!value.is_string()) usageFails("INVALID_USAGE_AMOUNT");
  const auto amount = parseDecimal(value.get<std::string>());
  if (!amount || *amount < 0 || *amount > kMaxUsageAmount) usageFails("INVALID_USAGE_AMOUNT");
  return *amount;
}

std::int64_t budgetAmount(const Json& json, const char* key) {
  const std::string value = text(json, key);
  const auto amount = parseDecimal(value);
  if (!amount) throw platform::FormatError("Invalid integer in \"" + std::string(key) + "\": " + value);
  return *amount;
}

bool isUsageDayText(std::string_view day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  for (std::size_t i = 0; i < day.size(); ++i) {
    if (i != 4 && i != 7 && (day[i] < '0' || day[i] > '9')) return false;
  }
  return true;
}

std::string monthDay(Microseconds instant) {
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(instant)};
  return std::to_string(static_cast<unsigned>(date.month())) + "월 " + std::to_string(static_cast<unsigned>(date.day())) +
         "일";
}

bool csvLeadSpace(char16_t c) {
  return c <= 0x20 || c == 0x7f || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200b) ||
         c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x2060 || c == 0x3000 || c == 0xfeff;
}

std::string csvCell(std::string_view value) {
  const std::u16string units = platform::toUtf16(value);
  std::size_t lead = 0;
  while (lead < units.size() && csvLeadSpace(units[lead])) ++lead;
  const bool formula = lead < units.size() && (units[lead] == u'=' || units[lead] == u'+' || units[lead] == u'-' ||
                                               units[lead] == u'@');
  const bool breakFirst = !units.empty() && (units[0] == u'\t' || units[0] == u'\r' || units[0] == u'\n');
  std::string cell = "\"";
  if (formula || breakFirst) cell += '\'';
  for (const char c : value) {
    if (c == '"') cell += '"';
    cell += c;
  }
  cell += '"';
  return cell;
}

std::string csvValue(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : std::string("미연결");
}

std::string csvValue(const std::optional<bool>& value) {
  if (!value) return "미연결";
  return *value ? "true" : "false";
}

void csvRow(std::string& out, std::initializer_list<std::string_view> cells) {
  bool first = true;
  for (const auto cell : cells) {
    if (!first) out += ',';
    first = false;
    out += csvCell(cell);
  }
  out += "\r\n";
}

}  // namespace

Microseconds CustomerCompanyUsage::resetsAtSeoul() const { return periodEnd + kUsageKoreanOffset; }

CustomerCompanyUsage CustomerCompanyUsage::fromJson(const Json& json) {
  object(json, "usage");
  CustomerCompanyUsage usage;
  usage.limitMicroKrw = budgetAmount(json, "limitMicroKrw");
  usage.spentMicroKrw = budgetAmount(json, "spentMicroKrw");
  usage.reservedMicroKrw = budgetAmount(json, "reservedMicroKrw");
  usage.periodEnd = time(json, "periodEnd");
  const auto pricing = json.find("pricingCurrent");
  usage.pricingCurrent = pricing != json.end() && *pricing == "true";
  if (usage.limitMicroKrw <= 0 || usage.spentMicroKrw < 0 || usage.reservedMicroKrw < 0) {
    usageFails("INVALID_COMPANY_USAGE");
  }
  return usage;
}

CustomerCompanyUsageReport CustomerCompanyUsageReport::fromJson(const Json& json) {
  object(json, "report");
  CustomerCompanyUsageReport report;
  report.periodStart = time(json, "periodStart");
  report.periodEnd = time(json, "periodEnd");
  report.asOf = time(json, "asOf");
  const auto scope = json.find("scope");
  const auto coverage = json.find("coverage");
  if (report.periodEnd <= report.periodStart || report.periodEnd - report.periodStart > kUsageMaxPeriod ||
      report.asOf < report.periodStart || report.asOf >= report.periodEnd || scope == json.end() ||
      *scope != "company" || coverage == json.end() || *coverage != "customer_workspace") {
    usageFails("INVALID_USAGE_PERIOD");
  }
  report.requests = usageCount(json, "requests");

  const Microseconds start9 = report.periodStart + kUsageKoreanOffset;
  const Microseconds asOf9 = report.asOf + kUsageKoreanOffset;
  std::map<std::string, CustomerUsageDay> stored;
  for (const Json& entry : objects(json, "days")) {
    const auto dayValue = entry.find("day");
    if (dayValue == entry.end() || !dayValue->is_string() || !isUsageDayText(dayValue->get_ref<const std::string&>())) {
      usageFails("INVALID_USAGE_DAY");
    }
    const std::string dayText = dayValue->get<std::string>();
    const Microseconds day = parseIsoDateTime(dayText + "T00:00:00Z").toUtc().instant;
    if (day < start9 || day > asOf9 || stored.contains(dayText)) usageFails("INVALID_USAGE_DAY");
    const std::int64_t requests = usageCount(entry, "requests");
    const std::int64_t warnings = usageCount(entry, "warnings");
    if (warnings > requests) usageFails("INVALID_USAGE_WARNINGS");
    stored.emplace(dayText, CustomerUsageDay{day, requests, warnings});
  }
  for (Microseconds cursor = start9; cursor <= asOf9; cursor += std::chrono::hours(24)) {
    const auto found = stored.find(isoDate(cursor));
    report.days.push_back(found != stored.end() ? found->second : CustomerUsageDay{cursor, 0, 0});
  }

  for (const Json& entry : objects(json, "actors")) {
    CustomerUsageActor actor;
    actor.name = text(entry, "name");
    const Json& models = member(entry, "models");
    if (!models.is_array()) throw CustomerTypeError("models", "a list");
    for (const Json& model : models) {
      if (!model.is_string()) throw CustomerTypeError("models", "a list of texts");
      actor.models.push_back(model.get<std::string>());
    }
    bool valid = platform::utf16Length(actor.name) <= 100 && actor.models.size() <= 100;
    for (const auto& model : actor.models) valid = valid && platform::utf16Length(model) <= 256;
    if (!valid) usageFails("INVALID_USAGE_ACTOR");
    actor.requests = usageCount(entry, "requests");
    report.actors.push_back(std::move(actor));
  }
  report.actorCount = usageCount(json, "actorCount");
  report.pendingRequests = usageCount(json, "pendingRequests");

  // Each sum stays below 2^63: at most 32 days or 20 actors of at most 10^12 each.
  std::int64_t dayTotal = 0;
  for (const auto& day : report.days) dayTotal += day.requests;
  std::int64_t actorTotal = 0;
  for (const auto& actor : report.actors) actorTotal += actor.requests;
  if (dayTotal != report.requests || actorTotal > report.requests || report.actors.size() > 20 ||
      report.actorCount < static_cast<std::int64_t>(report.actors.size()) ||
      report.pendingRequests > report.requests) {
    usageFails("INCONSISTENT_USAGE_REPORT");
  }

  const auto limit = json.find("limitMicroKrw");
  if (limit != json.end() && !limit->is_null()) {
    report.limitMicroKrw = usageAmount(*limit);
    if (*report.limitMicroKrw == 0) usageFails("INVALID_USAGE_LIMIT");
  }
  report.previousRequests = usageCount(json, "previousRequests");
  report.spentMicroKrw = usageAmount(member(json, "spentMicroKrw"));
  report.reservedMicroKrw = usageAmount(member(json, "reservedMicroKrw"));
  report.pricingCurrent = optionalBoolean(json, "pricingCurrent");
  report.deployments = usageOptionalCount(json, "deployments");
  report.productionDeployments = usageOptionalCount(json, "productionDeployments");
  report.stagingDeployments = usageOptionalCount(json, "stagingDeployments");
  report.previewLinks = usageOptionalCount(json, "previewLinks");
  return report;
}

std::int64_t CustomerCompanyUsageReport::otherRequests() const {
  std::int64_t listed = 0;
  for (const auto& actor : actors) listed += actor.requests;
  return requests - listed;
}

std::string CustomerCompanyUsageReport::requestCaption() const {
  if (previousRequests == 0) return "지난달 요청 0회";
  const double change = static_cast<double>(requests - previousRequests) * 100.0 / static_cast<double>(previousRequests);
  const auto percent = static_cast<long long>(std::round(change));
  return "지난달 전체 대비 " + std::string(percent >= 0 ? "+" : "") + std::to_string(percent) + "%";
}

std::string CustomerCompanyUsageReport::usageCaption() const {
  if (pricingCurrent == false) return "요금 정보 갱신이 필요합니다";
  if (!limitMicroKrw) return "회사 한도 확인 필요";
  return "회사 한도 기준 · " + monthDay(koreanDay(periodEnd)) + " 초기화";
}

std::string CustomerCompanyUsageReport::periodLabel() const {
  return monthDay(koreanDay(periodStart)) + " ~ " + monthDay(koreanDay(periodEnd) - std::chrono::days(1));
}

std::string CustomerCompanyUsageReport::toCsv() const {
  std::string out = "\xEF\xBB\xBF";
  const std::string noValue;
  csvRow(out, {"Tarvik AI 사용량", periodLabel()});
  csvRow(out, {"집계 범위", "고객 앱 생성·계획·편집"});
  csvRow(out, {"집계 기준", "AI 호출 시도 · 재시도와 확인 대기 포함"});
  csvRow(out, {"조회 시각 UTC", formatUtc(asOf)});
  csvRow(out, {"AI 요청", std::to_string(requests)});
  csvRow(out, {"지난달 전체 요청", std::to_string(previousRequests)});
  csvRow(out, {"비용 확인 대기", std::to_string(pendingRequests)});
  csvRow(out, {"요금 정보 유효", csvValue(pricingCurrent)});
  csvRow(out, {"회사 한도 micro-KRW", csvValue(limitMicroKrw)});
  csvRow(out, {"정산액 micro-KRW", std::to_string(spentMicroKrw)});
  csvRow(out, {"예약액 micro-KRW", std::to_string(reservedMicroKrw)});
  csvRow(out, {"배포", csvValue(deployments)});
  csvRow(out, {"미리보기 링크", csvValue(previewLinks)});
  out += "\r\n";
  csvRow(out, {"한국 날짜", "AI 요청", "비용 확인 필요 요청"});
  for (const auto& day : days) {
    csvRow(out, {isoDate(day.day), std::to_string(day.requests), std::to_string(day.warnings)});
  }
  out += "\r\n";
  csvRow(out, {"사용자 (요청 상위 20명)", "모델", "AI 요청"});
  for (const auto& actor : actors) {
    std::string models;
    for (std::size_t i = 0; i < actor.models.size(); ++i) {
      if (i > 0) models += " · ";
      models += actor.models[i];
    }
    csvRow(out, {actor.name, models, std::to_string(actor.requests)});
  }
  const auto unlisted = actorCount - static_cast<std::int64_t>(actors.size());
  csvRow(out, {"그 외 " + std::to_string(unlisted) + "명", noValue, std::to_string(otherRequests())});
  return out;
}

}  // namespace tarvik
