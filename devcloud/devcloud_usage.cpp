#include "devcloud/devcloud_usage.hpp"

#include "devcloud/devcloud_replies.hpp"

#include <chrono>
#include <map>
#include <stdexcept>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

constexpr std::int64_t kKoreanOffsetSeconds = 9 * 3600;
constexpr std::int64_t kMaxCompanyBudget = 1'000'000'000'000'000;
constexpr std::size_t kMaxUsageActors = 20;
constexpr std::size_t kMaxActorNameBytes = 100;

/// The UTC instant at which the Korean month holding `seconds` starts, and the next one.
std::pair<std::int64_t, std::int64_t> koreanMonthAround(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_seconds(std::chrono::seconds(seconds + kKoreanOffsetSeconds)));
  const year_month_day date(day);
  const year_month month = date.year() / date.month();
  const auto start = sys_days(month / 1).time_since_epoch();
  const auto end = sys_days((month + months(1)) / 1).time_since_epoch();
  return {duration_cast<std::chrono::seconds>(start).count() - kKoreanOffsetSeconds,
          duration_cast<std::chrono::seconds>(end).count() - kKoreanOffsetSeconds};
}

std::string koreanDate(std::int64_t seconds) { return isoTime(seconds + kKoreanOffsetSeconds).substr(0, 10); }

/// At most 100 bytes, cut at a character boundary: never more than 100 UTF-16 units.
std::string actorName(std::string name) {
  if (name.size() <= kMaxActorNameBytes) return name;
  std::size_t cut = kMaxActorNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
  name.resize(cut);
  return name;
}

}  // namespace

DevCloudUsage::DevCloudUsage(SqliteDatabase& database, WallClock now) : database_(database), now_(std::move(now)) {
  database_.execute(R"sql(
    CREATE TABLE IF NOT EXISTS ai_usage (
      account_id TEXT NOT NULL,
      at INTEGER NOT NULL,
      job_id TEXT
    );
    CREATE INDEX IF NOT EXISTS ai_usage_at ON ai_usage (at);
    CREATE TABLE IF NOT EXISTS company_settings (
      key TEXT PRIMARY KEY,
      value INTEGER NOT NULL
    );
    CREATE TRIGGER IF NOT EXISTS ai_usage_of_builds AFTER INSERT ON build_jobs BEGIN
      INSERT INTO ai_usage (account_id, at, job_id) VALUES (NEW.account_id, NEW.created_at, NEW.id);
    END;
  )sql");
}

void DevCloudUsage::setCompanyBudget(std::optional<std::int64_t> microKrw) {
  if (!microKrw) {
    database_.prepare("DELETE FROM company_settings WHERE key = 'budget'").run();
    return;
  }
  if (*microKrw <= 0 || *microKrw > kMaxCompanyBudget) throw std::invalid_argument("company budget out of range");
  database_
      .prepare("INSERT INTO company_settings (key, value) VALUES ('budget', ?1) "
               "ON CONFLICT (key) DO UPDATE SET value = excluded.value")
      .bind(1, *microKrw)
      .run();
}

std::optional<std::int64_t> DevCloudUsage::budget() {
  auto query = database_.prepare("SELECT value FROM company_settings WHERE key = 'budget'");
  if (!query.step()) return std::nullopt;
  return query.integer(0);
}

nlohmann::ordered_json DevCloudUsage::report(std::int64_t limit) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
  const auto [start, end] = koreanMonthAround(now);
  const auto previousStart = koreanMonthAround(start - 1).first;

  std::int64_t requests = 0;
  std::int64_t pending = 0;
  std::map<std::string, std::int64_t> perDay;
  auto rows = database_.prepare(
      "SELECT u.at, j.state IN ('queued', 'running') FROM ai_usage u LEFT JOIN build_jobs j ON j.id = u.job_id "
      "WHERE u.at >= ?1 AND u.at <= ?2");
  rows.bind(1, start).bind(2, now);
  while (rows.step()) {
    ++requests;
    if (!rows.isNull(1) && rows.integer(1) != 0) ++pending;
    ++perDay[koreanDate(rows.integer(0))];
  }
  Json days = Json::array();
  for (const auto& [day, count] : perDay) days.push_back(Json{{"day", day}, {"requests", count}, {"warnings", 0}});

  Json actors = Json::array();
  std::int64_t actorCount = 0;
  auto people = database_.prepare(
      "SELECT a.display_name, COUNT(*) AS n FROM ai_usage u LEFT JOIN accounts a ON a.id = u.account_id "
      "WHERE u.at >= ?1 AND u.at <= ?2 GROUP BY u.account_id ORDER BY n DESC, MIN(u.rowid)");
  people.bind(1, start).bind(2, now);
  while (people.step()) {
    ++actorCount;
    if (actors.size() >= kMaxUsageActors) continue;
    const auto name = people.isNull(0) ? std::string("삭제된 계정") : actorName(people.text(0));
    actors.push_back(Json{{"name", name}, {"models", Json::array()}, {"requests", people.integer(1)}});
  }

  auto previous = database_.prepare("SELECT COUNT(*) FROM ai_usage WHERE at >= ?1 AND at < ?2");
  previous.bind(1, previousStart).bind(2, start);
  previous.step();

  return Json{{"configured", true},
              {"scope", "company"},
              {"coverage", "customer_workspace"},
              {"periodStart", isoTime(start)},
              {"periodEnd", isoTime(end)},
              {"asOf", isoTime(now)},
              {"requests", requests},
              {"days", std::move(days)},
              {"actors", std::move(actors)},
              {"actorCount", actorCount},
              {"pendingRequests", pending},
              {"limitMicroKrw", std::to_string(limit)},
              {"previousRequests", previous.integer(0)},
              {"spentMicroKrw", "0"},
              {"reservedMicroKrw", "0"},
              {"pricingCurrent", false},
              {"deployments", nullptr},
              {"productionDeployments", nullptr},
              {"stagingDeployments", nullptr},
              {"previewLinks", nullptr}};
}

std::optional<HttpServerResponse> DevCloudUsage::handle(const std::string& method, const Account&, const Json&) {
  if (method != "companyUsage" && method != "usageReport") return std::nullopt;
  const auto limit = budget();
  if (method == "companyUsage") {
    // This reply carries every value as text, "configured" included.
    if (!limit) return jsonResponse(200, Json{{"configured", "false"}});
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
    return jsonResponse(200, Json{{"configured", "true"},
                                  {"limitMicroKrw", std::to_string(*limit)},
                                  {"spentMicroKrw", "0"},
                                  {"reservedMicroKrw", "0"},
                                  {"periodEnd", isoTime(koreanMonthAround(now).second)},
                                  {"pricingCurrent", "false"}});
  }
  if (!limit) return jsonResponse(200, Json{{"configured", false}});
  return jsonResponse(200, report(*limit));
}

}  // namespace tarvik::devcloud
