#pragma once

#include "app/agent_team/team_verification_check.hpp"
#include "app/toolchain/sandbox_profile.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// What a verification learns from a task worktree's project files before its first
/// check: whether there is anything to check, which command runs the checks, and the
/// test files of each test check.
///
/// The Windows rules (the pinned SDK's "flutter.bat" and "dart.exe", device "windows",
/// "\" in target paths) are kept beside the Linux ones the program uses ("bin/flutter",
/// "bin/cache/dart-sdk/bin/dart", device "linux", "/").
struct TeamVerificationProject {
  bool hasPubspec = false;
  /// The pubspec depends on "flutter" or, in its development dependencies, on
  /// "flutter_test".
  bool flutterProject = false;
  /// A ".dart" file lies somewhere in "lib", "bin", "test", "integration_test" or "web".
  bool hasSources = false;
  /// "dart" or "flutter", looked up by the launcher, or the path of the pinned SDK's
  /// command.
  std::string executable = "dart";
  /// The desktop device of a Flutter project that has the platform's desktop folder.
  std::optional<std::string> device{};
  /// Why nothing can be checked at all: `pinnedSdkUnavailable` or `invalidProject`.
  std::optional<TeamCheckReason> reason{};
  /// Test files relative to the worktree, each list in ascending order of UTF-16 units.
  std::vector<std::string> unitTargets{};
  std::vector<std::string> goldenTargets{};
  std::vector<std::string> integrationTargets{};

  /// Reads the worktree; `repositoryRoot` (the main checkout) is only searched for a
  /// pinned SDK. Never throws: a file that cannot be read or parsed sets
  /// `invalidProject` and keeps what was read before it. Blocking: call it off the loop.
  static TeamVerificationProject read(const std::filesystem::path& worktree,
                                      const std::filesystem::path& repositoryRoot,
                                      DesktopPlatform platform = DesktopPlatform::linuxDesktop);

  /// No targets for `analyze`.
  const std::vector<std::string>& targetsOf(TeamCheck check) const;

  /// The result of a check that needs no command (the project cannot be checked, there
  /// is nothing to check, or the target paths exceed what a command line may carry).
  std::optional<TeamCheckResult> resultWithoutCommand(TeamCheck check) const;

  /// The command's arguments for `check`, targets included.
  std::vector<std::string> argumentsFor(TeamCheck check) const;

  bool operator==(const TeamVerificationProject&) const = default;

  /// Most UTF-16 units a check's target paths may take together.
  static constexpr std::size_t kTargetsLimit = 20000;
};

}  // namespace tarvik
