#pragma once

#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

enum class ProjectScreenKind { phone, tablet, landscape };

/// One saved PNG capture of an app's screen.
struct ProjectScreenCapture {
  std::string fileName;
  std::string title;
  std::string bytes;

  /// From a name such as "01_tablet_home.png"; any other name is a phone capture.
  ProjectScreenKind kind() const;
  bool operator==(const ProjectScreenCapture&) const = default;
};

/// A problem with the captures folder or one of its files (path, access, size).
class ProjectScreenFileError : public std::runtime_error {
 public:
  explicit ProjectScreenFileError(const std::string& message) : std::runtime_error(message) {}
};

/// The PNG captures kept in an app's folder under `folder` (normally "store-assets/screens"),
/// read through the human writer: direct regular ".png" files in name order, each checked
/// for its signature, size and dimensions. One bad file fails the whole load.
class ProjectScreenCatalog {
 public:
  static constexpr std::uintmax_t kMaxBytes = 33554432;
  static constexpr std::uint64_t kMaxPixels = 32000000;

  ProjectScreenCatalog(std::filesystem::path directory, std::string folder = "store-assets/screens")
      : directory_(std::move(directory)), folder_(std::move(folder)) {}

  awaitable<std::vector<ProjectScreenCapture>> load() const;

  /// The base name without extension, less a leading "NN_kind_", with "_" as spaces.
  static std::string titleOf(const std::string& fileName);

 private:
  std::filesystem::path directory_;
  std::string folder_;
};

}  // namespace tarvik
