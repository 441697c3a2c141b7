#pragma once

#include "app/toolchain/sandbox_profile.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// The stores a run lays out images for, in the order requests list them.
enum class StoreTarget { appStore, googlePlay, microsoftStore };
/// Where the screens come from.
enum class ScreenSourceKind { simulator, folder, figma };
/// The kind of screen the next capture takes.
enum class ScreenKind { phone, tablet, landscape };

inline constexpr std::array<StoreTarget, 3> kStoreTargets{StoreTarget::appStore, StoreTarget::googlePlay,
                                                          StoreTarget::microsoftStore};
inline constexpr std::array<ScreenSourceKind, 3> kScreenSourceKinds{
    ScreenSourceKind::simulator, ScreenSourceKind::folder, ScreenSourceKind::figma};
inline constexpr std::array<ScreenKind, 3> kScreenKinds{ScreenKind::phone, ScreenKind::tablet,
                                                        ScreenKind::landscape};

std::string_view storeTargetLabel(StoreTarget target);
/// The store's screenshot sizes as shown, in order (joined by " · " on screen).
std::vector<std::string_view> storeTargetSizes(StoreTarget target);
std::string_view screenSourceKindLabel(ScreenSourceKind kind);
std::string_view screenKindLabel(ScreenKind kind);
/// The word that names the kind in captured screen files.
std::string_view screenKindFileWord(ScreenKind kind);

/// "#" and six upper-case hexadecimal digits from a typed colour ("f5a", "#ff5a1f"),
/// or nothing when it is not one.
std::optional<std::string> normalizeBrandColor(std::string_view text);

/// The validated, normalised choices a run starts with.
struct StoreScreenshotsRequest {
  std::string appName{};
  ScreenSourceKind source = ScreenSourceKind::simulator;
  /// As the agent reads it: "." or "./…" inside the project, else absolute; none for Figma.
  std::optional<std::string> folder{};
  /// Folders outside the project that the agent must be allowed to read.
  std::vector<std::string> extraDirectories{};
  std::optional<std::string> brandColor{};
  std::vector<StoreTarget> targets{};
  std::optional<std::string> copy{};
  bool exportJpg = false;

  bool operator==(const StoreScreenshotsRequest&) const = default;
};

/// The user's choices as typed; a change makes a new value.
class StoreScreenshotsDraft {
 public:
  /// Fields to change in `copyWith`; those left empty keep their value.
  struct Change {
    std::optional<ScreenSourceKind> source{};
    std::optional<std::string> folderPath{};
    std::optional<ScreenKind> captureKind{};
    std::optional<std::string> appName{};
    std::optional<std::string> brandColor{};
    std::optional<std::vector<StoreTarget>> targets{};
    std::optional<std::string> copy{};
    std::optional<bool> exportJpg{};
  };

  StoreScreenshotsDraft() = default;
  StoreScreenshotsDraft copyWith(Change change) const;

  ScreenSourceKind source() const { return source_; }
  const std::optional<std::string>& folderPath() const { return folderPath_; }
  ScreenKind captureKind() const { return captureKind_; }
  const std::string& appName() const { return appName_; }
  const std::string& brandColor() const { return brandColor_; }
  /// The chosen stores in the order they were chosen, each once.
  const std::vector<StoreTarget>& targets() const { return targets_; }
  const std::string& copy() const { return copy_; }
  bool exportJpg() const { return exportJpg_; }

  std::optional<std::string> appNameProblem() const;
  std::optional<std::string> brandColorProblem() const;
  /// The first thing that keeps a run from starting, given how many screens were captured.
  std::optional<std::string> problem(std::size_t capturedScreens) const;
  /// The app name with its white space tidied, else the project folder's name.
  std::string appNameFor(std::string_view workspacePath,
                         DesktopPlatform platform = DesktopPlatform::linuxDesktop) const;
  StoreScreenshotsRequest toRequest(std::string_view workspacePath,
                                    DesktopPlatform platform = DesktopPlatform::linuxDesktop) const;

  /// The screens folder as the agent reads it and the extra folders it must be allowed
  /// to read.
  static std::pair<std::string, std::vector<std::string>> folderFor(std::string_view workspacePath,
                                                                    std::string_view folderPath,
                                                                    DesktopPlatform platform);

  bool operator==(const StoreScreenshotsDraft&) const = default;

 private:
  ScreenSourceKind source_ = ScreenSourceKind::simulator;
  std::optional<std::string> folderPath_;
  ScreenKind captureKind_ = ScreenKind::phone;
  std::string appName_;
  std::string brandColor_;
  std::vector<StoreTarget> targets_;
  std::string copy_;
  bool exportJpg_ = false;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::StoreTarget> {
  static constexpr std::string_view type = "StoreTarget";
  static constexpr std::array<std::string_view, 3> values{"appStore", "googlePlay", "microsoftStore"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::ScreenSourceKind> {
  static constexpr std::string_view type = "ScreenSourceKind";
  static constexpr std::array<std::string_view, 3> values{"simulator", "folder", "figma"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::ScreenKind> {
  static constexpr std::string_view type = "ScreenKind";
  static constexpr std::array<std::string_view, 3> values{"phone", "tablet", "landscape"};
};
