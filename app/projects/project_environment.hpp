#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/serial_lane.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

enum class ProjectEnvironment { development, staging, production };

/// "개발", "스테이징", "운영".
std::string_view labelOf(ProjectEnvironment environment);
/// ".env.development", ".env.staging", ".env.production": also the path below the project.
std::string_view fileNameOf(ProjectEnvironment environment);
/// "ProjectEnvironment." and the name.
std::string toString(ProjectEnvironment environment);

/// Variables in the order their names occur.
using EnvironmentValues = std::vector<std::pair<std::string, std::string>>;
/// Changes in order; a name without a value is deleted.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// A problem with an environment file's path or access, a conflict, or a failed read or
/// write. The message is for the person; there is never a path.
class EnvironmentFileError : public std::runtime_error {
 public:
  explicit EnvironmentFileError(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

/// The parsed content of one environment file and its revision (text and modification
/// time). Constructing a document from text the grammar refuses fails with `FormatError`.
class ProjectEnvironmentDocument {
 public:
  using ModifiedTime = std::filesystem::file_time_type;

  ProjectEnvironmentDocument(ProjectEnvironment environment, std::string text, std::optional<ModifiedTime> modified);

  ProjectEnvironment environment() const { return environment_; }
  const std::string& text() const { return text_; }
  const std::optional<ModifiedTime>& modified() const { return modified_; }
  const EnvironmentValues& values() const { return values_; }

  /// The variables of `text`: blank lines and "#" comments skipped, one assignment per
  /// other line, each name once.
  static EnvironmentValues parse(std::string_view text);
  /// `text` with only the lines of the changed names rewritten (quoted), deleted names'
  /// lines dropped and new names appended; every line ends with one terminator.
  static std::string rewrite(std::string_view text, const EnvironmentChanges& changes);
  /// The value in double quotes with backslash, quote, dollar, CR, LF and tab escaped.
  static std::string quote(std::string_view value);

 private:
  ProjectEnvironment environment_;
  std::string text_;
  std::optional<ModifiedTime> modified_;
  EnvironmentValues values_;
};

/// The three environment files at the root of one project folder, read and written
/// through the human writer. Updates run one after another and write only while the file
/// still has the document's revision; a new file is created readable by its owner only.
class ProjectEnvironmentStore {
 public:
  static constexpr std::uintmax_t kMaxBytes = 262144;

  explicit ProjectEnvironmentStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

  awaitable<ProjectEnvironmentDocument> load(ProjectEnvironment environment) const;
  awaitable<ProjectEnvironmentDocument> update(ProjectEnvironmentDocument document, EnvironmentChanges changes);
  /// The variables of any file, read without writing anything.
  awaitable<EnvironmentValues> readImport(std::filesystem::path file) const;

 private:
  std::filesystem::path resolve(ProjectEnvironment environment) const;
  awaitable<ProjectEnvironmentDocument> updateNow(ProjectEnvironmentDocument document, EnvironmentChanges changes);

  std::filesystem::path directory_;
  std::unique_ptr<platform::SerialLane> queue_ = std::make_unique<platform::SerialLane>();
};

}  // namespace tarvik
