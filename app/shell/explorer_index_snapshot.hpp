#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class FileNameIndex;

/// The explorer's file-name index as the views share it: built once per finished index load
/// (a load's generation), so rebuilding the explorer on every change neither lower-cases the
/// folder's paths again nor hands the find field a new index it would filter afresh.
class ExplorerIndexSnapshot {
 public:
  /// The index for the loads' current files: the one already made while `generation` is
  /// the one it was made for, a new one for a new generation, none while no files are
  /// loaded.
  const std::shared_ptr<const FileNameIndex>& update(const std::optional<std::vector<std::string>>& files,
                                                     std::uint64_t generation);

 private:
  std::shared_ptr<const FileNameIndex> index_;
  std::uint64_t generation_ = 0;
};

}  // namespace tarvik
