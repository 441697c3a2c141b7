#pragma once

#include "app/projects/cloud_watch_log_reader.hpp"
#include "app/projects/deployment_models.hpp"
#include "platform/async/awaitable.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// Which log group each deployment environment reads: one to three entries.
class OperationalLogConfiguration {
 public:
  using Entries = std::vector<std::pair<DeploymentEnvironment, OperationalLogConnection>>;

  explicit OperationalLogConfiguration(Entries entries);

  const Entries& entries() const { return entries_; }
  std::optional<OperationalLogConnection> connectionFor(DeploymentEnvironment environment) const;

  /// Environments in the order development, staging, production.
  nlohmann::ordered_json toJson() const;
  static OperationalLogConfiguration fromJson(const nlohmann::ordered_json& json);

 private:
  Entries entries_;
};

/// ".tarvik/editor/operational-logs.json" of one project: connection coordinates only,
/// never keys or log text. Every state of the file has a revision (the SHA-256 of its
/// bytes), and a save writes only while the file still has the expected one. Saves of one
/// project run one after another across all stores.
class OperationalLogConfigurationStore {
 public:
  static constexpr std::string_view kRelativePath = ".tarvik/editor/operational-logs.json";
  static constexpr std::uintmax_t kMaxBytes = 32768;
  using Verify = std::function<awaitable<void>()>;

  explicit OperationalLogConfigurationStore(std::filesystem::path root) : root_(std::move(root)) {}

  std::optional<std::string> revision() const;
  awaitable<std::optional<OperationalLogConfiguration>> load() const;
  /// Awaits `verify` (its failure ends the save), then writes when the revision still
  /// equals `expectedRevision`; `changed` otherwise, `storage` when the write fails.
  awaitable<void> save(OperationalLogConfiguration configuration, Verify verify,
                       std::optional<std::string> expectedRevision) const;

 private:
  std::filesystem::path root_;
};

}  // namespace tarvik
