#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::pellant {

using Bytes = std::vector<std::uint8_t>;

/// Reads the bytes of a content URI through the plug-in's channel ("readContentUri").
/// A null answer is no bytes; a failure (also "not implemented") is the read's failure.
struct ContentUriBacking {
  std::string uri;
  awaitable<Bytes> readAsBytes() const;
  bool operator==(const ContentUriBacking&) const = default;
};

/// A folder known only by a content URI.
struct DirectoryBacking {
  std::string uri;
  std::string name;
  bool operator==(const DirectoryBacking&) const = default;
};

/// What the platform reports of one picked or dropped file.
struct PlatformPickedFileData {
  std::string path;
  std::optional<std::string> name{};
  std::optional<std::string> mimeType{};
  std::optional<ContentUriBacking> backing{};
};

/// One dropped item: a file (or what the platform reported as one), a folder or a text.
/// Items never change once built; every target that receives a drop shares them.
class PellantItem {
 public:
  struct Fields {
    std::string path{};
    std::optional<std::string> mimeType{};
    bool fromPromise = false;
    std::optional<std::string> name{};
    std::optional<bool> isDirectory{};
    std::optional<ContentUriBacking> contentBacking{};
  };
  explicit PellantItem(Fields fields) : fields_(std::move(fields)) {}
  virtual ~PellantItem() = default;

  /// A plain file of the local file system.
  static std::shared_ptr<PellantItem> fileSystem(std::string path);
  static std::shared_ptr<PellantItem> fromPlatformData(PlatformPickedFileData data, bool promised);

  /// The local path or the content URI; empty for texts and content-URI wrappers.
  virtual std::string path() const { return fields_.path; }
  /// The stored name (even an empty one), else the last segment of `path`.
  virtual std::string name() const;
  /// None for content URIs and items without a path.
  virtual std::optional<std::string> localPath() const;
  virtual std::optional<std::string> mimeType() const { return fields_.mimeType; }
  bool fromPromise() const { return fields_.fromPromise; }
  /// The stored flag when known; otherwise whether the local path names a folder.
  bool isDirectory() const;
  const std::optional<ContentUriBacking>& contentBacking() const { return fields_.contentBacking; }
  /// The item's bytes: through its content backing, else the whole file at `path`.
  /// Failures of the read (a missing file, a folder, no plug-in answer) pass unchanged.
  virtual awaitable<Bytes> readAsBytes() const;
  /// For logs: "PellantItem(path: …, name: …, isDirectory: …)".
  virtual std::string toString() const;

 protected:
  const Fields& fields() const { return fields_; }

 private:
  Fields fields_;
};

using PellantItemRef = std::shared_ptr<const PellantItem>;

/// A folder; with a backing, one known only by its content URI.
class PellantDirectory : public PellantItem {
 public:
  PellantDirectory(Fields fields, std::optional<DirectoryBacking> backing)
      : PellantItem(std::move(fields)), backing_(std::move(backing)) {}
  static std::shared_ptr<PellantDirectory> fileSystem(std::string path);
  static std::shared_ptr<PellantDirectory> fromPlatformBacking(DirectoryBacking backing, bool promised,
                                                               std::optional<std::string> name, std::string uri);

  std::string path() const override;
  std::string name() const override;
  std::optional<std::string> localPath() const override;
  const std::optional<DirectoryBacking>& directoryBacking() const { return backing_; }

 private:
  std::optional<DirectoryBacking> backing_;
};

/// The folder item handed to drop targets.
class DropDirectoryItem final : public PellantDirectory {
 public:
  DropDirectoryItem(std::shared_ptr<const PellantDirectory> directory, std::optional<std::string> localPath,
                    std::optional<std::string> name, bool fromPromise);
  std::string path() const override;
  std::string name() const override;
  std::optional<std::string> localPath() const override { return localPath_; }
  const PellantDirectory& directory() const { return *directory_; }

 private:
  std::shared_ptr<const PellantDirectory> directory_;
  std::optional<std::string> localPath_;
};

/// The file item handed to drop targets.
class DropFileItem final : public PellantItem {
 public:
  DropFileItem(std::shared_ptr<const PellantItem> file, std::optional<std::string> localPath,
               std::optional<std::string> name, std::optional<std::string> mimeType, bool fromPromise);
  std::string path() const override;
  std::optional<std::string> localPath() const override { return localPath_; }
  /// The reported type, else the one its name (or local path) suggests.
  std::optional<std::string> mimeType() const override;
  awaitable<Bytes> readAsBytes() const override;
  const PellantItem& file() const { return *file_; }

 private:
  std::shared_ptr<const PellantItem> file_;
  std::optional<std::string> localPath_;
};

/// A dropped text.
class DropStringItem final : public PellantItem {
 public:
  explicit DropStringItem(std::string value, std::optional<std::string> mimeType = std::nullopt);
  const std::string& value() const { return value_; }
  /// Its UTF-8 bytes, at once.
  awaitable<Bytes> readAsBytes() const override;
  std::string toString() const override;

 private:
  std::string value_;
};

/// The last segment of a path cut at "/" or "\", once trailing separators are dropped.
std::string extractPathBasename(std::string_view path);
/// False for an empty path and a content URI; otherwise whether it names a folder.
bool platformIsDirectorySync(std::string_view path);
/// A content URI through a new backing, anything else read whole from disk.
awaitable<Bytes> platformReadBytes(std::string path);
bool isContentUri(std::string_view path);
/// The reported type when not empty; else the type of the lower-cased extension of `name`
/// (of `path` when the name is empty); none when it has none or the table lacks it.
std::optional<std::string> inferMimeTypeFromPath(const std::optional<std::string>& mimeType,
                                                 const std::optional<std::string>& name,
                                                 const std::optional<std::string>& path);

}  // namespace tarvik::pellant
