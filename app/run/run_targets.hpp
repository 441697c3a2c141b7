#pragma once

#include "app/toolchain/sandbox_profile.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/enum_names.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// What a run target runs. The declaration order is the order in which detected targets
/// are listed, so the first target of a folder (its primary run) is the whole stack when
/// there is one and a test suite only when nothing else runs.
enum class RunTargetKind { serverpodStack, jasprWeb, flutterApp, dartApp, dartTest };

/// The short word shown before a target's name ("Flutter: my_app").
std::string_view titleOf(RunTargetKind kind);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::RunTargetKind> {
  static constexpr std::string_view type = "RunTargetKind";
  static constexpr std::array<std::string_view, 5> values{"serverpodStack", "jasprWeb", "flutterApp", "dartApp",
                                                          "dartTest"};
};

namespace tarvik {

/// One front-end app that a Serverpod stack starts beside its server.
struct FrontendLaunchConfiguration {
  /// Absolute, normalised folder of the front-end app.
  std::string path{};
  /// "--dart-define=" entries, then a "--flavor=" entry.
  std::vector<std::string> arguments{};
  /// False only when the pubspec says `auto_launch: false` (the boolean, not the text).
  bool autoLaunch = true;

  bool operator==(const FrontendLaunchConfiguration&) const = default;
};

/// An executable and the arguments it gets, without a shell in between on Linux.
struct PreviewLaunch {
  std::vector<std::string> arguments{};
  std::string executable{};

  bool operator==(const PreviewLaunch&) const = default;
};

/// Something in the open folder that the user can run.
struct RunTarget {
  /// The package name from pubspec.yaml, or the folder's base name.
  std::string name{};
  RunTargetKind kind = RunTargetKind::flutterApp;
  /// The package folder as it was listed while detecting (not normalised further).
  std::string directory{};
  /// The command line a non-preview run gives to the user's shell.
  std::string command{};
  /// The preview goes through `fvm` (only ever set for Flutter apps and Jaspr sites).
  bool usesFvm = false;
  /// False only for a Flutter app without a "web" folder.
  bool hasWebTarget = true;
  /// Serverpod front-ends; empty for every other kind.
  std::vector<FrontendLaunchConfiguration> frontends{};
  /// Appended to the preview arguments; empty unless this is a companion copy.
  std::vector<std::string> extraArguments{};
  /// The Jaspr command-line tool is a dependency of the package itself (true for the
  /// other kinds).
  bool localJasprCli = true;

  bool operator==(const RunTarget&) const = default;

  /// The kind's name, ":" and the directory; run sessions are keyed by it.
  std::string id() const;
  /// "preview:" and the id; preview sessions and their states are keyed by it.
  std::string previewRunId() const;
  /// The kind's title, ": " and the name; the title of the run's terminal tab.
  std::string label() const;
  /// The program the run starts: the preview tool for Flutter apps and Jaspr sites, else
  /// the first word of the command. The prerequisite check looks for it.
  std::string executable() const;

  /// The arguments of the preview tool (after "fvm" when the folder is pinned).
  std::vector<std::string> previewArguments() const;
  /// How the preview process is started: on Windows through "cmd.exe /d /c" and the
  /// tool; on Linux the tool itself, found on the PATH of the terminal's environment, so
  /// that values from the pubspec never pass through a shell. `arguments` replaces the
  /// preview arguments when given.
  PreviewLaunch previewLaunchFor(DesktopPlatform platform,
                                 std::optional<std::vector<std::string>> arguments = std::nullopt) const;

  /// For a Serverpod stack: a preview copy of each Flutter or Jaspr target of `all` that
  /// is an automatically launched front-end of this stack, in front-end order, with the
  /// front-end's arguments added to its own extra arguments.
  std::vector<RunTarget> companionTargets(const std::vector<RunTarget>& all) const;
};

/// Finds the run targets of `folder` from the pubspec.yaml files at most three folder
/// levels below it, sorted by kind and then by directory. Runs off the loop. File-system
/// errors (unreadable folders or pubspecs) reach the caller; so does a pin test that fails.
awaitable<std::vector<RunTarget>> detectRunTargets(std::filesystem::path folder);

/// The same walk, blocking: for callers already off the loop.
std::vector<RunTarget> scanRunTargets(const std::filesystem::path& folder);

/// A package that declares the Flutter SDK but is no previewable target, and what it lacks.
struct FlutterPreviewGap {
  std::string name;
  std::string directory;
  bool missingMain = false;
  /// No "web" folder (nor "windows", which would still make it a run target).
  bool missingWeb = false;
  bool operator==(const FlutterPreviewGap&) const = default;
};

/// The first package of the detection walk that depends on the Flutter SDK and yet is no
/// Flutter app target, or nothing. Runs off the loop; file-system errors reach the caller.
awaitable<std::optional<FlutterPreviewGap>> findFlutterPreviewGap(std::filesystem::path folder);
std::optional<FlutterPreviewGap> scanFlutterPreviewGap(const std::filesystem::path& folder);

/// What the preview says in place of "no app found" for such a package: each thing it
/// lacks on a line, the `flutter` tool first when it is known to be missing.
std::string previewGapText(const FlutterPreviewGap& gap, std::optional<bool> flutterOnPath);

}  // namespace tarvik
