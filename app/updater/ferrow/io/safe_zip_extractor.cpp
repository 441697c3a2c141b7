#include "app/updater/ferrow/io/safe_zip_extractor.hpp"

#include "app/updater/ferrow/io/limited_output_stream.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"
#include "platform/zip/zip_reader.hpp"
#include "platform/zip/zip_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace tarvik {

namespace {

using platform::BeneathDirectory;
using platform::BeneathEntryType;
using platform::joinRelative;

/// Moves the entries of `source` into `target` (both relative to `base`): a folder with
/// no counterpart moves whole, a folder meets a folder by merging, anything else at the
/// target gives way. Emptied source folders stay behind.
void mergeExtractedDirectory(const BeneathDirectory& base, const std::string& source, const std::string& target) {
  for (const auto& entry : base.list(source)) {
    const std::string from = joinRelative(source, entry.name);
    const std::string to = joinRelative(target, entry.name);
    const BeneathEntryType existing = base.typeOf(to);
    if (entry.type == BeneathEntryType::directory) {
      if (existing == BeneathEntryType::directory) {
        mergeExtractedDirectory(base, from, to);
        continue;
      }
      if (existing != BeneathEntryType::absent) base.removeFile(to, false);
      base.rename(from, to, platform::BeneathRename::noReplace, false);
    } else if (entry.type == BeneathEntryType::regular) {
      if (existing != BeneathEntryType::absent) base.removeFile(to, false);
      base.rename(from, to, platform::BeneathRename::noReplace, false);
    } else {
      throw platform::StateError("Unsupported extracted ZIP entity: " + base.absolute(from).string());
    }
  }
}

void setExtractedMode(int fd, mode_t mode, const std::filesystem::path& path) {
  if (::fchmod(fd, mode) != 0) {
    throw std::filesystem::filesystem_error("chmod", path, std::error_code(errno, std::generic_category()));
  }
}

/// Opens the archive and proves its headers. The extraction goes on reading through the
/// same descriptor, so what was proven is what gets decoded.
std::unique_ptr<platform::FileZipSource> preflightArchiveFile(const std::filesystem::path& archive,
                                                              bool rejectSymlinks) {
  std::unique_ptr<platform::FileZipSource> source;
  try {
    source = std::make_unique<platform::FileZipSource>(archive);
  } catch (const std::filesystem::filesystem_error& error) {
    throw platform::FormatError("Unable to read ZIP metadata: " + error.code().message());
  }
  preflightZipArchive(*source, SafeZipExtractor::maxEntryBytes, SafeZipExtractor::maxTotalBytes, rejectSymlinks);
  return source;
}

}  // namespace

awaitable<void> SafeZipExtractor::preflight(std::filesystem::path archive, bool rejectSymlinks) const {
  auto work = [archive = std::move(archive), rejectSymlinks] { preflightArchiveFile(archive, rejectSymlinks); };
  co_await platform::runOffLoop(std::move(work));
}

awaitable<void> SafeZipExtractor::extract(std::filesystem::path archive, std::filesystem::path destination,
                                          std::string platformName) const {
  auto work = [self = *this, archive = std::move(archive), destination = std::move(destination),
               platformName = std::move(platformName)] { self.extractBlocking(archive, destination, platformName); };
  co_await platform::runOffLoop(std::move(work));
}

void SafeZipExtractor::extractBlocking(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                       const std::string& platformName) const {
  const std::string system = platformName.empty() ? "linux" : platformName;
  if (system == "macos") throw platform::UnsupportedError("macOS app zips must be extracted with /usr/bin/ditto.");
  if (system != "linux" && system != "windows") {
    throw platform::ArgumentError("platformName", "unknown platform", system);
  }
  const bool unixPermissions = system == "linux";

  const platform::ZipReader reader(preflightArchiveFile(archive, true));
  validateDecodedArchive(reader.entries(), destination, maxEntryBytes, maxTotalBytes);

  const std::filesystem::path stage = std::filesystem::absolute(destination).lexically_normal();
  const std::string stageName = stage.filename().string();
  if (stageName.empty() || stageName == "." || stageName == "..") {
    throw platform::ArgumentError("destination", "must name a folder", destination.string());
  }
  std::filesystem::create_directories(stage.parent_path());
  const auto base = BeneathDirectory::open(stage.parent_path());
  const std::string temporary = ".ferrow_extract_" + platform::uniqueNameTag();
  base->createDirectory(temporary, 0700);

  try {
    std::unordered_set<std::string> folders;
    const auto ensureFolder = [&](const std::string& relative) {
      if (relative.empty() || folders.contains(relative)) return;
      base->createDirectories(joinRelative(temporary, relative));
      for (std::string folder = relative; !folder.empty() && folders.insert(folder).second;) {
        folder = std::string(platform::splitParent(folder).first);
      }
    };
    std::int64_t extracted = 0;
    for (const auto& entry : reader.entries()) {
      const std::string path = normalizeArchivePath(entry.name);
      if (path.empty()) continue;
      if (!entry.isFile) {
        ensureFolder(path);
        continue;
      }
      ensureFolder(std::string(platform::splitParent(path).first));
      const std::string relative = joinRelative(temporary, path);
      LimitedOutputStream output(base->openAt(relative, O_WRONLY | O_CREAT | O_TRUNC, 0644), base->absolute(relative),
                                 std::min(maxTotalBytes - extracted, maxEntryBytes));
      reader.decode(entry, [&](std::string_view bytes) { output.writeBytes(bytes); });
      if (unixPermissions) {
        setExtractedMode(output.fd(), (entry.mode & 0111) != 0 ? 0755 : 0644, base->absolute(relative));
      }
      output.close();
      if (output.written() != entry.size) {
        throw platform::FormatError("ZIP entry decoded size differs from metadata: " + entry.name);
      }
      extracted += output.written();
    }
    if (unixPermissions) {
      std::vector<std::string> ordered(folders.begin(), folders.end());
      std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
      });
      for (const auto& folder : ordered) {
        const std::string relative = joinRelative(temporary, folder);
        setExtractedMode(base->openDirectory(relative).get(), 0755, base->absolute(relative));
      }
    }
    base->createDirectories(stageName);
    mergeExtractedDirectory(*base, temporary, stageName);
    base->syncDirectory(stageName);
  } catch (...) {
    try {
      base->removeTree(temporary);
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.update.extract", "the failure that stopped the extraction is the one reported");
    }
    throw;
  }
  base->removeTree(temporary);
}

}  // namespace tarvik
