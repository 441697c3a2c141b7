#include "app/projects/operational_log_configuration.hpp"

#include "app/projects/deployment_configuration.hpp"
#include "app/projects/project_path_rules.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "platform/async/serial_lane.hpp"

#include <system_error>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
using LogConfigKind = OperationalLogFailureKind;

platform::SerialLane& logConfigurationSaves() {
  static platform::SerialLane lane;
  return lane;
}

}  // namespace

OperationalLogConfiguration::OperationalLogConfiguration(Entries entries) : entries_(std::move(entries)) {
  if (entries_.empty() || entries_.size() > 3) throw OperationalLogFailure(LogConfigKind::invalid);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (entries_[j].first == entries_[i].first) throw OperationalLogFailure(LogConfigKind::invalid);
    }
  }
}

std::optional<OperationalLogConnection> OperationalLogConfiguration::connectionFor(
    DeploymentEnvironment environment) const {
  for (const auto& [env, connection] : entries_) {
    if (env == environment) return connection;
  }
  return std::nullopt;
}

Json OperationalLogConfiguration::toJson() const {
  Json environments = Json::object();
  for (auto environment : kDeploymentEnvironments) {
    if (auto connection = connectionFor(environment)) {
      environments[std::string(nameOf(environment))] = connection->toJson();
    }
  }
  return Json{{"schema", 1}, {"environments", environments}};
}

OperationalLogConfiguration OperationalLogConfiguration::fromJson(const Json& json) {
  if (!json.is_object()) throw OperationalLogFailure(LogConfigKind::invalid);
  auto schema = json.find("schema");
  auto environments = json.find("environments");
  if (schema == json.end() || !schema->is_number_integer() || schema->get<std::int64_t>() != 1 ||
      environments == json.end() || !environments->is_object()) {
    throw OperationalLogFailure(LogConfigKind::invalid);
  }
  Entries entries;
  for (const auto& [name, value] : environments->items()) {
    auto environment = deploymentEnvironmentNamed(name);
    if (!environment || !value.is_object()) throw OperationalLogFailure(LogConfigKind::invalid);
    entries.emplace_back(*environment, OperationalLogConnection::fromJson(value));
  }
  return OperationalLogConfiguration(std::move(entries));
}

std::optional<std::string> OperationalLogConfigurationStore::revision() const {
  try {
    checkEditorFilePath(root_, "operational-logs.json");
    return editorFileRevision(root_ / kRelativePath, kMaxBytes);
  } catch (const DeploymentFailure&) {
    throw OperationalLogFailure(LogConfigKind::invalid);
  }
}

awaitable<std::optional<OperationalLogConfiguration>> OperationalLogConfigurationStore::load() const {
  const auto before = revision();
  if (!before) co_return std::nullopt;
  HumanEditWriter writer(root_);
  auto read = co_await writer.read(std::string(kRelativePath));
  const auto* document = std::get_if<DocumentRead>(&read);
  if (!document || revision() != before) throw OperationalLogFailure(LogConfigKind::changed);
  try {
    co_return OperationalLogConfiguration::fromJson(Json::parse(document->text));
  } catch (const OperationalLogFailure&) {
    throw;
  } catch (...) {
    throw OperationalLogFailure(LogConfigKind::invalid);
  }
}

awaitable<void> OperationalLogConfigurationStore::save(OperationalLogConfiguration configuration, Verify verify,
                                                       std::optional<std::string> expectedRevision) const {
  std::error_code error;
  auto canonical = std::filesystem::canonical(root_, error);
  std::string key = error ? normalizeProjectPath(root_.string()) : canonical.string();
  auto step = [root = root_, configuration = std::move(configuration), verify = std::move(verify),
               expected = std::move(expectedRevision)]() -> awaitable<void> {
    co_await verify();
    OperationalLogConfigurationStore store(root);
    if (store.revision() != expected) throw OperationalLogFailure(LogConfigKind::changed);
    HumanEditWriter writer(root);
    auto written = co_await writer.write(std::string(kRelativePath), configuration.toJson().dump());
    if (!std::holds_alternative<HumanWriteApplied>(written)) throw OperationalLogFailure(LogConfigKind::storage);
  };
  co_await logConfigurationSaves().run(std::move(key), std::move(step));
}

}  // namespace tarvik
