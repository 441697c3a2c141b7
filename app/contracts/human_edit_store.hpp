#pragma once

#include "app/contracts/document_results.hpp"
#include "platform/async/awaitable.hpp"

#include <optional>
#include <string>

namespace tarvik {

/// A person's reads and writes of workspace files (implemented by the workspace's human
/// writer). Refusals come back as results, never as exceptions.
class HumanEditStore {
 public:
  virtual ~HumanEditStore() = default;

  virtual awaitable<DocumentReadResult> read(std::string pathKey) = 0;

  /// Writes the whole content. With `expectedDiskHash`, a file whose disk hash differs is
  /// left alone and answered with `changedOnDisk`.
  virtual awaitable<HumanWriteResult> write(std::string pathKey, std::string bytes,
                                            std::optional<std::string> expectedDiskHash) = 0;
};

}  // namespace tarvik
