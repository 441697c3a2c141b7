#pragma once

#include "app/projects/deployment_connection.hpp"
#include "app/projects/deployment_models.hpp"
#include "platform/async/awaitable.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// Refuses with `invalid` an application address the probe must not reach: anything but
/// https on port 443 without user information, query or fragment, whose host is a name
/// (no address literal) other than "localhost" and names under ".localhost", ".local" or
/// ".internal".
void validateApplicationUrl(std::string_view address);

/// The connection and the public address of the app in each environment that has one.
class DeploymentConfiguration {
 public:
  using ApplicationUrls = std::vector<std::pair<DeploymentEnvironment, std::string>>;

  /// Refuses an empty address list, a repeated environment and any address that
  /// `validateApplicationUrl` refuses.
  DeploymentConfiguration(ApplicationUrls applicationUrls, DeploymentConnection connection);
  /// A connection without addresses, only to observe or cancel a run; never stored.
  static DeploymentConfiguration bare(DeploymentConnection connection);

  const DeploymentConnection& connection() const { return connection_; }
  /// In the order given.
  const ApplicationUrls& applicationUrls() const { return applicationUrls_; }
  std::optional<std::string> applicationUrl(DeploymentEnvironment environment) const;

  /// Addresses in the fixed order development, staging, production.
  nlohmann::ordered_json toJson() const;
  static DeploymentConfiguration fromJson(const nlohmann::ordered_json& json);
  /// The compact encoding of `toJson`: equal fingerprints, same configuration.
  std::string fingerprint() const;

 private:
  DeploymentConfiguration(DeploymentConnection connection) : connection_(std::move(connection)) {}
  ApplicationUrls applicationUrls_;
  DeploymentConnection connection_;
};

/// The connection file ".tarvik/editor/deployment-connection.json" of one project, read
/// anew on every call and written only while it still has the revision the caller saw.
class DeploymentConfigurationStore {
 public:
  static constexpr std::string_view kRelativePath = ".tarvik/editor/deployment-connection.json";
  static constexpr std::uintmax_t kMaxBytes = 32768;

  explicit DeploymentConfigurationStore(std::filesystem::path projectDirectory)
      : projectDirectory_(std::move(projectDirectory)) {}

  /// Nothing when the app is not connected. `notFound` without the project folder,
  /// `invalid` for links, special files, oversize or malformed content.
  awaitable<std::optional<DeploymentConfiguration>> load() const;
  /// The SHA-256 of the file's bytes, or nothing when it is absent.
  std::optional<std::string> revision() const;
  /// Writes `configuration` when the file's revision still equals `expectedRevision`
  /// (both absent counts as equal); `invalid` otherwise, `journal` when the write is
  /// not applied.
  awaitable<void> repair(DeploymentConfiguration configuration, std::optional<std::string> expectedRevision) const;

 private:
  std::filesystem::path projectDirectory_;
};

/// Checks ".tarvik", "editor" and the file below `projectDirectory` without following
/// links: each is absent, a directory, or (the last only) a regular file. `notFound`
/// without the project folder, `invalid` otherwise. Shared by the project's editor files.
void checkEditorFilePath(const std::filesystem::path& projectDirectory, std::string_view fileName);

/// The SHA-256 of a file's bytes as 64 lower-case hex digits, nothing when it is absent,
/// `invalid` when it is larger than `maxBytes`.
std::optional<std::string> editorFileRevision(const std::filesystem::path& file, std::uintmax_t maxBytes);

}  // namespace tarvik
