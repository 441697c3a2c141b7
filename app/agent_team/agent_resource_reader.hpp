#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One process of a sample.
struct ResourceProcess {
  int pid = 0;
  int parentPid = 0;
  /// Resident pages times the page size, shared pages included.
  std::int64_t residentBytes = 0;
  /// User and system time the process has used since it started.
  double cpuSeconds = 0;
  bool operator==(const ResourceProcess&) const = default;
};

/// Figures of the volume the application runs on. This platform reports none of them.
struct ResourceCapacity {
  std::optional<std::int64_t> totalBytes{};
  std::optional<std::int64_t> freeBytes{};
  std::optional<std::int64_t> usedBytes{};
  bool operator==(const ResourceCapacity&) const = default;
};

/// Measures processes and folders for the resource monitor. Every measurement reads the
/// file system off the loop; no measurement process is started. `dispose` stops folder
/// walks in progress (they fail with a cancellation) and refuses later ones.
///
/// The methods are virtual so that tests can hand the monitor samples of their own.
class ResourceReader {
 public:
  ResourceReader();
  virtual ~ResourceReader();
  ResourceReader(const ResourceReader&) = delete;
  ResourceReader& operator=(const ResourceReader&) = delete;

  /// Every process the system shows, in the order of its process table.
  virtual awaitable<std::vector<ResourceProcess>> sample();
  /// Allocated bytes below `path`, each inode counted once; links are not followed.
  virtual awaitable<std::int64_t> diskBytes(std::string path);
  virtual awaitable<ResourceCapacity> capacity();
  virtual void dispose();

  /// The processes under `procRoot`; those that end while being read are left out.
  static std::vector<ResourceProcess> readProcesses(const std::filesystem::path& procRoot = "/proc");
  /// The walk behind `diskBytes`; throws `CancelledError` once `stop` is set, and a
  /// `std::system_error` when `path` itself cannot be read.
  static std::int64_t folderBytes(const std::filesystem::path& path, const std::atomic<bool>& stop);

 private:
  std::shared_ptr<std::atomic<bool>> stopped_;
};

}  // namespace tarvik
