#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "platform/async/awaitable.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// AWS's DNS suffixes of the standard (and GovCloud) partition and of the China partition.
inline constexpr std::string_view kAwsDnsSuffix = "amazonaws.com";
inline constexpr std::string_view kAwsChinaDnsSuffix = "amazonaws.com.cn";

enum class OperationalLogFailureKind { unavailable, authentication, denied, invalid, cancelled, changed, storage };
std::string_view nameOf(OperationalLogFailureKind kind);

/// The one error of the operational-log feature.
class OperationalLogFailure : public std::runtime_error {
 public:
  explicit OperationalLogFailure(OperationalLogFailureKind kind);
  OperationalLogFailureKind kind() const { return kind_; }

 private:
  OperationalLogFailureKind kind_;
};

/// Where to read: an AWS profile, a region and one log group (and a stream prefix), valid
/// by construction (`invalid` otherwise).
class OperationalLogConnection {
 public:
  OperationalLogConnection(std::string logGroupArn, std::string profile, std::string region,
                           std::optional<std::string> streamPrefix = std::nullopt);

  const std::string& profile() const { return profile_; }
  const std::string& region() const { return region_; }
  const std::string& logGroupArn() const { return logGroupArn_; }
  const std::string& partition() const { return partition_; }
  const std::string& accountId() const { return accountId_; }
  const std::optional<std::string>& streamPrefix() const { return streamPrefix_; }

  nlohmann::ordered_json toJson() const;
  static OperationalLogConnection fromJson(const nlohmann::ordered_json& json);
  /// "https://" service "." region "." and the partition's DNS suffix; only "logs" and "sts".
  std::string endpoint(std::string_view service) const;

  bool operator==(const OperationalLogConnection&) const = default;

 private:
  std::string profile_;
  std::string region_;
  std::string logGroupArn_;
  std::string partition_;
  std::string accountId_;
  std::optional<std::string> streamPrefix_;
};

/// A time window of at most seven days, not before 2024.
class OperationalLogQuery {
 public:
  OperationalLogQuery(DateTime from, DateTime until);
  const DateTime& fromUtc() const { return from_; }
  const DateTime& untilUtc() const { return until_; }
  nlohmann::ordered_json toJson() const;
  bool operator==(const OperationalLogQuery&) const = default;

 private:
  DateTime from_;
  DateTime until_;
};

enum class OperationalLogLevel { error, warning, info, debug, unknown };
std::string_view nameOf(OperationalLogLevel level);
/// "오류", "경고", "정보", "디버그", "분류 없음".
std::string_view labelOf(OperationalLogLevel level);
OperationalLogLevel parseOperationalLogLevel(std::string_view text);

struct OperationalLogEvent {
  std::string eventId;
  DateTime timestamp;
  DateTime ingestionTime;
  std::string stream;
  std::string originalMessage;
  std::string message;
  OperationalLogLevel level = OperationalLogLevel::unknown;
  std::string source;

  /// Checks one CloudWatch entry against the query and connection and reads structured
  /// JSON lines; `invalid` otherwise.
  static OperationalLogEvent fromCloudWatch(const nlohmann::ordered_json& entry, const OperationalLogQuery& query,
                                            const OperationalLogConnection& connection);
  nlohmann::ordered_json toJson() const;
  bool operator==(const OperationalLogEvent&) const = default;
};

struct OperationalLogBatch {
  OperationalLogConnection connection;
  OperationalLogQuery query;
  std::string callerArn;
  std::vector<OperationalLogEvent> events;  // newest first
  bool hasMore = false;
  int pagesFetched = 0;
};

/// One fetch of a deployed app's recent logs through the `aws` command line: proves the
/// caller's account, then pages through the log group within a 30-second budget, 10 pages
/// of 200 and 2,000 events. Holds no credentials. Loop thread only; the launcher must
/// outlive the reader.
class CloudWatchLogReader {
 public:
  using Gate = std::function<awaitable<void>()>;

  CloudWatchLogReader(OperationalLogConnection connection, ProcessLauncher& launcher, Gate gate);
  ~CloudWatchLogReader();
  CloudWatchLogReader(const CloudWatchLogReader&) = delete;
  CloudWatchLogReader& operator=(const CloudWatchLogReader&) = delete;

  awaitable<OperationalLogBatch> read(OperationalLogQuery query);
  /// Ends the reader for good and kills its running children.
  void close();

 private:
  struct State;
  awaitable<nlohmann::ordered_json> request(std::string service, std::string operation, nlohmann::ordered_json input,
                                            std::chrono::steady_clock::time_point deadline);
  awaitable<void> passGate(std::chrono::steady_clock::time_point deadline);
  /// The caller's identity, refused unless it belongs to the connection's account.
  awaitable<std::string> checkedCaller(std::chrono::steady_clock::time_point deadline);
  nlohmann::ordered_json logPageInput(const OperationalLogQuery& query, const std::optional<std::string>& token) const;

  OperationalLogConnection connection_;
  ProcessLauncher& launcher_;
  Gate gate_;
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
