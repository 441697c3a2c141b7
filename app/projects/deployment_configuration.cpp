#include "app/projects/deployment_configuration.hpp"

#include "app/toolchain/egress_address_check.hpp"
#include "app/workspace/human_edit_writer.hpp"
#include "platform/crypto/sha256.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <system_error>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void refuseConfiguration() { throw DeploymentFailure(DeploymentFailureKind::invalid); }

std::string lowerAscii(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) refuseConfiguration();
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void validateApplicationUrl(std::string_view address) {
  auto parsed = boost::urls::parse_absolute_uri(address);
  if (!parsed) refuseConfiguration();
  const auto& url = *parsed;
  if (lowerAscii(std::string(url.scheme())) != "https") refuseConfiguration();
  if (url.has_port() && url.port() != "443") refuseConfiguration();
  if (url.has_userinfo() || url.has_query() || url.has_fragment()) refuseConfiguration();
  const std::string host = lowerAscii(std::string(url.encoded_host()));
  if (host.empty() || EgressAddressCheck::isIpLiteral(host) || host == "localhost") refuseConfiguration();
  for (std::string_view suffix : {".localhost", ".local", ".internal"}) {
    if (host.ends_with(suffix)) refuseConfiguration();
  }
}

DeploymentConfiguration::DeploymentConfiguration(ApplicationUrls applicationUrls, DeploymentConnection connection)
    : applicationUrls_(std::move(applicationUrls)), connection_(std::move(connection)) {
  if (applicationUrls_.empty()) refuseConfiguration();
  for (std::size_t i = 0; i < applicationUrls_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (applicationUrls_[j].first == applicationUrls_[i].first) refuseConfiguration();
    }
    validateApplicationUrl(applicationUrls_[i].second);
  }
}

DeploymentConfiguration DeploymentConfiguration::bare(DeploymentConnection connection) {
  return DeploymentConfiguration(std::move(connection));
}

std::optional<std::string> DeploymentConfiguration::applicationUrl(DeploymentEnvironment environment) const {
  for (const auto& [env, url] : applicationUrls_) {
    if (env == environment) return url;
  }
  return std::nullopt;
}

Json DeploymentConfiguration::toJson() const {
  Json urls = Json::object();
  for (auto environment : kDeploymentEnvironments) {
    if (auto url = applicationUrl(environment)) urls[std::string(nameOf(environment))] = *url;
  }
  Json out = Json::object();
  out["schema"] = 1;
  out["repository"] = connection_.repository();
  out["workflowFile"] = connection_.workflowFile();
  out["workflowRef"] = connection_.workflowRef();
  out["applicationUrls"] = std::move(urls);
  return out;
}

DeploymentConfiguration DeploymentConfiguration::fromJson(const Json& json) {
  if (!json.is_object()) refuseConfiguration();
  auto schema = json.find("schema");
  if (schema == json.end() || !schema->is_number_integer() || schema->get<std::int64_t>() != 1) refuseConfiguration();
  auto urls = json.find("applicationUrls");
  if (urls == json.end() || !urls->is_object()) refuseConfiguration();
  auto text = [&](const char* key) -> std::string {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) refuseConfiguration();
    return it->get<std::string>();
  };
  DeploymentConnection connection(text("repository"), text("workflowFile"), text("workflowRef"));
  ApplicationUrls addresses;
  for (const auto& [key, value] : urls->items()) {
    auto environment = deploymentEnvironmentNamed(key);
    if (!environment || !value.is_string()) refuseConfiguration();
    addresses.emplace_back(*environment, value.get<std::string>());
  }
  return DeploymentConfiguration(std::move(addresses), std::move(connection));
}

std::string DeploymentConfiguration::fingerprint() const { return toJson().dump(); }

void checkEditorFilePath(const std::filesystem::path& projectDirectory, std::string_view fileName) {
  std::error_code error;
  if (!std::filesystem::is_directory(projectDirectory, error)) throw DeploymentFailure(DeploymentFailureKind::notFound);
  const std::string components[] = {".tarvik", "editor", std::string(fileName)};
  std::filesystem::path walk = projectDirectory;
  for (std::size_t i = 0; i < std::size(components); ++i) {
    walk /= components[i];
    const auto status = std::filesystem::symlink_status(walk, error);
    if (error && error != std::errc::no_such_file_or_directory) refuseConfiguration();
    const auto type = status.type();
    if (type == std::filesystem::file_type::not_found) return;
    const bool last = i + 1 == std::size(components);
    if (type == std::filesystem::file_type::directory && !last) continue;
    if (type == std::filesystem::file_type::regular && last) continue;
    refuseConfiguration();
  }
}

std::optional<std::string> editorFileRevision(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) return std::nullopt;
  if (std::filesystem::file_size(file, error) > maxBytes || error) refuseConfiguration();
  const auto bytes = readWholeFile(file);
  if (bytes.size() > maxBytes) refuseConfiguration();
  return platform::toHex(platform::sha256(bytes));
}

awaitable<std::optional<DeploymentConfiguration>> DeploymentConfigurationStore::load() const {
  checkEditorFilePath(projectDirectory_, "deployment-connection.json");
  const auto file = projectDirectory_ / kRelativePath;
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) co_return std::nullopt;
  if (std::filesystem::file_size(file, error) > kMaxBytes || error) refuseConfiguration();
  HumanEditWriter writer(projectDirectory_);
  auto read = co_await writer.read(std::string(kRelativePath));
  const auto* document = std::get_if<DocumentRead>(&read);
  if (!document || document->text.size() > kMaxBytes) refuseConfiguration();
  Json decoded;
  try {
    decoded = Json::parse(document->text);
  } catch (const Json::exception&) {
    refuseConfiguration();
  }
  if (!decoded.is_object()) refuseConfiguration();
  co_return DeploymentConfiguration::fromJson(decoded);
}

std::optional<std::string> DeploymentConfigurationStore::revision() const {
  checkEditorFilePath(projectDirectory_, "deployment-connection.json");
  return editorFileRevision(projectDirectory_ / kRelativePath, kMaxBytes);
}

awaitable<void> DeploymentConfigurationStore::repair(DeploymentConfiguration configuration,
                                                     std::optional<std::string> expectedRevision) const {
  if (configuration.applicationUrls().empty()) refuseConfiguration();
  if (revision() != expectedRevision) refuseConfiguration();
  HumanEditWriter writer(projectDirectory_);
  auto written = co_await writer.write(std::string(kRelativePath), configuration.toJson().dump());
  if (!std::holds_alternative<HumanWriteApplied>(written)) throw DeploymentFailure(DeploymentFailureKind::journal);
}

}  // namespace tarvik
