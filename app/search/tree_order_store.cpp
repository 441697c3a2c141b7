#include "app/search/tree_order_store.hpp"

#include "platform/prefs/preferences_store.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>

namespace tarvik {

namespace {

std::optional<std::size_t> treeOrderInsertionIndex(const std::vector<std::string>& list, const std::string& anchor,
                                                   TreeOrderPosition position) {
  if (position == TreeOrderPosition::first) return 0;
  const auto it = std::find(list.begin(), list.end(), anchor);
  if (it == list.end()) return std::nullopt;
  const auto index = static_cast<std::size_t>(it - list.begin());
  return position == TreeOrderPosition::after ? index + 1 : index;
}

TreeOrderStore::Orders treeOrdersFromText(const std::string& text) {
  TreeOrderStore::Orders orders;
  const auto json = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return orders;
  for (const auto& [folder, value] : json.items()) {
    if (!value.is_array()) continue;
    if (!std::all_of(value.begin(), value.end(), [](const auto& item) { return item.is_string(); })) continue;
    std::vector<std::string> paths;
    for (const auto& item : value) paths.push_back(item.template get<std::string>());
    orders.emplace_back(folder, std::move(paths));
  }
  return orders;
}

std::string treeOrdersToText(const TreeOrderStore::Orders& orders) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [folder, paths] : orders) json[folder] = paths;
  return json.dump();
}

void treeOrderSet(TreeOrderStore::Orders& orders, const std::string& folder, std::vector<std::string> paths) {
  for (auto& [name, list] : orders) {
    if (name == folder) {
      list = std::move(paths);
      return;
    }
  }
  orders.emplace_back(folder, std::move(paths));
}

}  // namespace

TreeOrderStore::TreeOrderStore(platform::PreferencesStore& preferences, std::string key, Orders orders)
    : preferences_(preferences), key_(std::move(key)), orders_(std::move(orders)) {}

awaitable<std::unique_ptr<TreeOrderStore>> TreeOrderStore::open(platform::PreferencesStore& preferences,
                                                                 const std::filesystem::path& root) {
  auto key = std::string(kKeyPrefix) + std::filesystem::canonical(root).string();
  Orders orders;
  if (const auto text = preferences.getString(key)) orders = treeOrdersFromText(*text);
  co_return std::unique_ptr<TreeOrderStore>(new TreeOrderStore(preferences, std::move(key), std::move(orders)));
}

std::string TreeOrderStore::remap(const std::string& path, const std::string& oldPath, const std::string& newPath) {
  if (path == oldPath) return newPath;
  if (path.size() > oldPath.size() && path.starts_with(oldPath) && path[oldPath.size()] == '/') {
    return newPath + path.substr(oldPath.size());
  }
  return path;
}

std::string TreeOrderStore::parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<views::TarvikTreeNode> TreeOrderStore::arrange(const std::string& folder,
                                                           const std::vector<views::TarvikTreeNode>& nodes) const {
  const auto order = std::find_if(orders_.begin(), orders_.end(), [&](const auto& m) { return m.first == folder; });
  if (order == orders_.end()) return nodes;
  std::map<std::string, std::size_t> remaining;
  for (std::size_t i = 0; i < nodes.size(); ++i) remaining.emplace(nodes[i].path, i);
  std::vector<views::TarvikTreeNode> out;
  std::vector<bool> taken(nodes.size(), false);
  for (const auto& path : order->second) {
    const auto it = remaining.find(path);
    if (it == remaining.end()) continue;
    out.push_back(nodes[it->second]);
    taken[it->second] = true;
    remaining.erase(it);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!taken[i]) out.push_back(nodes[i]);
  }
  return out;
}

std::vector<std::string> TreeOrderStore::arrangedPaths(const std::string& folder,
                                                       const std::vector<views::TarvikTreeNode>& nodes) const {
  std::vector<std::string> out;
  for (const auto& node : arrange(folder, nodes)) out.push_back(node.path);
  return out;
}

awaitable<bool> TreeOrderStore::write(Orders next) {
  try {
    co_await preferences_.setString(key_, treeOrdersToText(next));
  } catch (const std::exception&) {
    co_return false;
  }
  orders_ = std::move(next);
  co_return true;
}

awaitable<bool> TreeOrderStore::insertFiles(std::string anchor, std::string folder, std::vector<std::string> inserted,
                                            TreeOrderPosition position, std::vector<views::TarvikTreeNode> nodes) {
  if (inserted.empty()) co_return true;
  const std::set<std::string> insertedSet(inserted.begin(), inserted.end());
  std::vector<std::string> list;
  for (auto& path : arrangedPaths(folder, nodes)) {
    if (!insertedSet.count(path)) list.push_back(std::move(path));
  }
  const auto index = treeOrderInsertionIndex(list, anchor, position);
  if (!index) co_return false;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(*index), inserted.begin(), inserted.end());
  Orders next = orders_;
  treeOrderSet(next, folder, std::move(list));
  co_return co_await write(std::move(next));
}

awaitable<bool> TreeOrderStore::place(std::string anchor, std::vector<views::TarvikTreeNode> targetNodes,
                                      std::string targetFolder, std::string newPath, TreeOrderPosition position,
                                      std::string oldPath, std::vector<views::TarvikTreeNode> sourceNodes) {
  const std::string sourceFolder = parentOf(oldPath);
  std::vector<std::string> sourceList;
  for (auto& path : arrangedPaths(sourceFolder, sourceNodes)) {
    if (path != oldPath) sourceList.push_back(std::move(path));
  }
  const bool sameFolder = targetFolder == sourceFolder;
  std::vector<std::string> targetList;
  if (sameFolder) {
    targetList = sourceList;
  } else {
    for (auto& path : arrangedPaths(targetFolder, targetNodes)) {
      if (path != oldPath && path != newPath) targetList.push_back(std::move(path));
    }
  }
  const auto index = treeOrderInsertionIndex(targetList, anchor, position);
  if (!index) co_return false;
  targetList.insert(targetList.begin() + static_cast<std::ptrdiff_t>(*index), newPath);

  Orders next;
  next.reserve(orders_.size() + 2);
  for (const auto& [folder, paths] : orders_) {
    std::vector<std::string> moved;
    moved.reserve(paths.size());
    for (const auto& path : paths) moved.push_back(remap(path, oldPath, newPath));
    treeOrderSet(next, remap(folder, oldPath, newPath), std::move(moved));
  }
  if (!sameFolder) treeOrderSet(next, sourceFolder, std::move(sourceList));
  treeOrderSet(next, targetFolder, std::move(targetList));
  co_return co_await write(std::move(next));
}

awaitable<bool> TreeOrderStore::followRename(std::string oldPath, std::string newPath) {
  Orders next;
  bool changed = false;
  for (const auto& [folder, paths] : orders_) {
    std::vector<std::string> moved;
    moved.reserve(paths.size());
    for (const auto& path : paths) {
      moved.push_back(remap(path, oldPath, newPath));
      changed = changed || moved.back() != path;
    }
    auto name = remap(folder, oldPath, newPath);
    changed = changed || name != folder;
    treeOrderSet(next, name, std::move(moved));
  }
  if (!changed) co_return true;
  co_return co_await write(std::move(next));
}

}  // namespace tarvik
