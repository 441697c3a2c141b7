#include "app/agent_team/team_verification_project.hpp"

#include "platform/fs/atomic_file.hpp"
#include "platform/text/utf8.hpp"

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <stdexcept>

namespace tarvik {

namespace {

namespace fs = std::filesystem;

bool isVerificationFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

bool isVerificationFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::status(path, error));
}

/// The member `key` of a YAML mapping, when the mapping has it.
bool yamlHasKey(const YAML::Node& map, const char* key) {
  if (!map.IsDefined() || map.IsNull()) return false;
  return static_cast<bool>(map[key]);
}

/// A member that is absent or null counts as none; any other kind but a mapping is an
/// invalid project.
YAML::Node yamlMappingAt(const YAML::Node& pubspec, const char* key) {
  const auto node = pubspec[key];
  if (!node || node.IsNull()) return YAML::Node(YAML::NodeType::Undefined);
  if (!node.IsMap()) throw std::runtime_error(std::string("pubspec: ") + key + " is not a mapping");
  return node;
}

nlohmann::json jsonObjectIn(const fs::path& path) {
  auto json = nlohmann::json::parse(platform::readFileBytes(path));
  if (!json.is_object()) throw std::runtime_error(path.string() + " is not a JSON object");
  return json;
}

/// The command of the SDK pinned by ".fvmrc", searched in the worktree and then in the
/// main checkout; none when no SDK of that version is there. Throws on files that
/// cannot be read or parsed.
std::optional<std::string> pinnedVerificationCommand(const fs::path& worktree, const fs::path& repositoryRoot,
                                                     bool flutterProject, DesktopPlatform platform) {
  const auto rc = jsonObjectIn(worktree / ".fvmrc");
  const auto pinned = rc.find("flutter");
  if (pinned == rc.end() || !pinned->is_string()) throw std::runtime_error(".fvmrc names no Flutter version");
  for (const auto& candidate : {worktree, repositoryRoot}) {
    const auto sdk = candidate / ".fvm" / "flutter_sdk";
    const auto versionFile = sdk / "bin" / "cache" / "flutter.version.json";
    if (!isVerificationFile(versionFile)) continue;
    const auto version = jsonObjectIn(versionFile);
    const auto framework = version.find("frameworkVersion");
    if (framework == version.end() || *framework != *pinned) continue;
    const bool windows = platform == DesktopPlatform::windows;
    const auto command = flutterProject ? sdk / "bin" / (windows ? "flutter.bat" : "flutter")
                                        : sdk / "bin" / "cache" / "dart-sdk" / "bin" / (windows ? "dart.exe" : "dart");
    if (isVerificationFile(command)) return command.string();
  }
  return std::nullopt;
}

std::string asciiLower(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

/// Every regular file below `folder` (links are neither followed nor listed) whose name
/// ends with `suffix`, as paths relative to `worktree` joined with the platform's
/// separator. A `folder` that is a link or no folder gives nothing.
std::vector<fs::path> verificationFilesBelow(const fs::path& worktree, const fs::path& folder,
                                             std::string_view suffix, bool firstOnly) {
  std::vector<fs::path> found;
  if (!isVerificationFolder(folder)) return found;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none), end; it != end; ++it) {
    if (!it->is_regular_file() || it->is_symlink()) continue;
    if (!it->path().native().ends_with(suffix)) continue;
    found.push_back(it->path().lexically_relative(worktree));
    if (firstOnly) break;
  }
  return found;
}

std::string joinedVerificationPath(const fs::path& relative, DesktopPlatform platform) {
  if (platform != DesktopPlatform::windows) return relative.generic_string();
  std::string out;
  for (const auto& part : relative) {
    if (!out.empty()) out += '\\';
    out += part.string();
  }
  return out;
}

bool isGoldenTestPath(const fs::path& relative) {
  for (const auto& part : relative) {
    const auto lower = asciiLower(part.string());
    if (lower.find("golden") != std::string::npos || lower == "figma") return true;
  }
  return false;
}

bool verificationTextBefore(const std::string& a, const std::string& b) {
  if (platform::isValidUtf8(a) && platform::isValidUtf8(b)) return platform::toUtf16(a) < platform::toUtf16(b);
  return a < b;
}

std::size_t verificationTextLength(const std::string& text) {
  if (platform::isValidUtf8(text)) return platform::utf16Length(text);
  return platform::utf16Length(platform::decodeUtf8Tolerant(text));
}

}  // namespace

TeamVerificationProject TeamVerificationProject::read(const fs::path& worktree, const fs::path& repositoryRoot,
                                                      DesktopPlatform platform) {
  TeamVerificationProject project;
  try {
    const auto pubspecPath = worktree / "pubspec.yaml";
    if (!isVerificationFile(pubspecPath)) return project;
    project.hasPubspec = true;
    const auto pubspec = YAML::Load(platform::readFileBytes(pubspecPath));
    if (!pubspec.IsMap()) throw std::runtime_error("pubspec");
    const auto dependencies = yamlMappingAt(pubspec, "dependencies");
    const auto devDependencies = yamlMappingAt(pubspec, "dev_dependencies");
    project.flutterProject = yamlHasKey(dependencies, "flutter") || yamlHasKey(devDependencies, "flutter_test");
    project.executable = project.flutterProject ? "flutter" : "dart";

    if (isVerificationFile(worktree / ".fvmrc")) {
      if (auto command = pinnedVerificationCommand(worktree, repositoryRoot, project.flutterProject, platform)) {
        project.executable = std::move(*command);
      } else {
        project.reason = TeamCheckReason::pinnedSdkUnavailable;
      }
    }

    for (const auto& relative : verificationFilesBelow(worktree, worktree / "test", "_test.dart", false)) {
      auto& list = isGoldenTestPath(relative) ? project.goldenTargets : project.unitTargets;
      list.push_back(joinedVerificationPath(relative, platform));
    }
    for (const auto& relative : verificationFilesBelow(worktree, worktree / "integration_test", "_test.dart", false)) {
      project.integrationTargets.push_back(joinedVerificationPath(relative, platform));
    }
    for (auto* list : {&project.unitTargets, &project.goldenTargets, &project.integrationTargets}) {
      std::sort(list->begin(), list->end(), verificationTextBefore);
    }

    for (const char* folder : {"lib", "bin", "test", "integration_test", "web"}) {
      if (!verificationFilesBelow(worktree, worktree / folder, ".dart", true).empty()) {
        project.hasSources = true;
        break;
      }
    }

    const char* desktopFolder = platform == DesktopPlatform::windows ? "windows" : "linux";
    std::error_code error;
    if (project.flutterProject && fs::is_directory(worktree / desktopFolder, error)) project.device = desktopFolder;
  } catch (const std::exception&) {
    project.reason = TeamCheckReason::invalidProject;
  }
  return project;
}

const std::vector<std::string>& TeamVerificationProject::targetsOf(TeamCheck check) const {
  static const std::vector<std::string> kNone;
  switch (check) {
    case TeamCheck::analyze:
      return kNone;
    case TeamCheck::unit:
      return unitTargets;
    case TeamCheck::golden:
      return goldenTargets;
    case TeamCheck::integration:
      return integrationTargets;
  }
  return kNone;
}

std::optional<TeamCheckResult> TeamVerificationProject::resultWithoutCommand(TeamCheck check) const {
  const auto verdict = [check](TeamCheckState state, TeamCheckReason reason) {
    return TeamCheckResult{.check = check, .state = state, .reason = reason};
  };
  if (reason) return verdict(TeamCheckState::unavailable, *reason);
  if (!hasPubspec) return verdict(TeamCheckState::noTarget, TeamCheckReason::noPubspec);
  if (check == TeamCheck::analyze && !hasSources) return verdict(TeamCheckState::noTarget, TeamCheckReason::noSources);
  const auto& targets = targetsOf(check);
  if (isTestCheck(check) && targets.empty()) return verdict(TeamCheckState::noTarget, TeamCheckReason::noTests);
  std::size_t length = 0;
  for (const auto& target : targets) length += verificationTextLength(target);
  if (length > kTargetsLimit) return verdict(TeamCheckState::unavailable, TeamCheckReason::tooManyTargets);
  if (check == TeamCheck::integration && flutterProject && !device) {
    return verdict(TeamCheckState::noTarget, TeamCheckReason::noDesktopTarget);
  }
  return std::nullopt;
}

std::vector<std::string> TeamVerificationProject::argumentsFor(TeamCheck check) const {
  std::vector<std::string> arguments;
  if (check == TeamCheck::analyze) {
    if (flutterProject) return {"analyze", "--no-pub", "--machine"};
    return {"analyze", "--format", "machine"};
  }
  if (flutterProject) {
    arguments = {"test", "--no-pub", "--machine"};
    if (check == TeamCheck::integration && device) {
      arguments.push_back("-d");
      arguments.push_back(*device);
    }
  } else {
    arguments = {"test", "--reporter", "json"};
  }
  const auto& targets = targetsOf(check);
  arguments.insert(arguments.end(), targets.begin(), targets.end());
  return arguments;
}

}  // namespace tarvik
