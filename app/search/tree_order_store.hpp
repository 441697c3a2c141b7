#pragma once

#include "app/views/file_tree_outline.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

/// Where an entry goes relative to the anchor row: in front of it, behind it, or at the
/// start of the folder (no anchor needed).
enum class TreeOrderPosition { before, after, first };

/// The user's own order of the explorer's entries, per folder of one workspace root, kept
/// in the preferences store (never in the folder). Folder and entry paths are relative
/// with "/" separators, "" for the root; each folder lists its children's full paths.
/// The orders in memory change only after the preferences store confirmed the write.
/// Loop thread only.
class TreeOrderStore {
 public:
  using Orders = std::vector<std::pair<std::string, std::vector<std::string>>>;
  static constexpr std::string_view kKeyPrefix = "tarvik.tree-order.v1:";

  /// Reads the saved orders of `root` (symbolic links resolved; a failure to resolve it is
  /// thrown). Stored text that is not JSON, a value that is not an object and members that
  /// are not arrays of texts are ignored. `preferences` must outlive the store.
  static awaitable<std::unique_ptr<TreeOrderStore>> open(platform::PreferencesStore& preferences,
                                                          const std::filesystem::path& root);

  const std::string& key() const { return key_; }
  const Orders& orders() const { return orders_; }

  /// `nodes` (the scanner's order) in the saved order of `folder`; entries new since the
  /// order was saved follow the ordered ones.
  std::vector<views::TarvikTreeNode> arrange(const std::string& folder,
                                             const std::vector<views::TarvikTreeNode>& nodes) const;
  /// Saves `folder`'s order with `inserted` placed at the anchor; false (nothing written)
  /// when the anchor is not among the children or the write was refused.
  awaitable<bool> insertFiles(std::string anchor, std::string folder, std::vector<std::string> inserted,
                              TreeOrderPosition position, std::vector<views::TarvikTreeNode> nodes);
  /// Saves the orders after the entry at `oldPath` moved to `newPath` in `targetFolder`,
  /// carrying the orders of and below a moved folder along.
  awaitable<bool> place(std::string anchor, std::vector<views::TarvikTreeNode> targetNodes, std::string targetFolder,
                        std::string newPath, TreeOrderPosition position, std::string oldPath,
                        std::vector<views::TarvikTreeNode> sourceNodes);
  /// Carries every folder and listed path from `oldPath` to `newPath`; true without a
  /// write when nothing names it.
  awaitable<bool> followRename(std::string oldPath, std::string newPath);

  /// `path` moved from `oldPath` to `newPath`: the same path, or the same path below it.
  static std::string remap(const std::string& path, const std::string& oldPath, const std::string& newPath);
  /// The folder holding `path`: its part before the last "/", or "".
  static std::string parentOf(const std::string& path);

 private:
  TreeOrderStore(platform::PreferencesStore& preferences, std::string key, Orders orders);
  std::vector<std::string> arrangedPaths(const std::string& folder, const std::vector<views::TarvikTreeNode>& nodes) const;
  awaitable<bool> write(Orders next);

  platform::PreferencesStore& preferences_;
  std::string key_;
  Orders orders_;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::TreeOrderPosition> {
  static constexpr std::string_view type = "TreeOrderPosition";
  static constexpr std::array<std::string_view, 3> values{"before", "after", "first"};
};
