#pragma once

#include "app/contracts/document_results.hpp"
#include "platform/async/awaitable.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// As the expected disk hash of a save: there is no file at the path (it was deleted
/// outside), so the save creates it again; a file found there is left alone unless it
/// already holds the bytes. Never a content hash (those are 64 hexadecimal digits).
inline constexpr std::string_view kNoFileOnDisk = "absent";

/// A person's reads and writes of workspace files (implemented by the workspace's human
/// writer). Refusals come back as results, never as exceptions.
class HumanEditStore {
 public:
  virtual ~HumanEditStore() = default;

  virtual awaitable<DocumentReadResult> read(std::string pathKey) = 0;

  /// Writes the whole content. With `expectedDiskHash`, a file whose disk hash differs is
  /// left alone and answered with `changedOnDisk`; with `kNoFileOnDisk`, any file found
  /// at the path is.
  virtual awaitable<HumanWriteResult> write(std::string pathKey, std::string bytes,
                                            std::optional<std::string> expectedDiskHash) = 0;
};

}  // namespace tarvik
