#include "app/shell/explorer_index_snapshot.hpp"

#include "app/search/file_name_filter.hpp"

namespace tarvik {

const std::shared_ptr<const FileNameIndex>& ExplorerIndexSnapshot::update(
    const std::optional<std::vector<std::string>>& files, std::uint64_t generation) {
  if (!files) {
    index_.reset();
  } else if (!index_ || generation != generation_) {
    index_ = std::make_shared<const FileNameIndex>(*files);
    generation_ = generation;
  }
  return index_;
}

}  // namespace tarvik
