#include "app/search/tree_loader.hpp"

namespace tarvik {

std::vector<views::TarvikTreeNode> treeNodesOf(const std::string& folder, const DirectoryListing& listing) {
  std::vector<views::TarvikTreeNode> out;
  if (const auto* entries = std::get_if<DirectoryEntries>(&listing)) {
    out.reserve(entries->entries.size());
    for (const auto& entry : entries->entries) {
      out.push_back({.path = entry.path,
                     .kind = entry.isDirectory ? views::TarvikNodeKind::directory : views::TarvikNodeKind::file});
    }
    return out;
  }
  const auto& unreadable = std::get<DirectoryUnreadable>(listing);
  std::string reason;
  switch (unreadable.refusal) {
    case DirectoryScanRefusal::notPermitted: reason = "권한 없음"; break;
    case DirectoryScanRefusal::notFound: reason = "사라짐"; break;
    case DirectoryScanRefusal::outsideWorkspace: reason = "워크스페이스 밖"; break;
    case DirectoryScanRefusal::ioFailure: reason = unreadable.message; break;
  }
  out.push_back({.path = folder.empty() ? std::string(kUnreadableFolderName) : folder + "/" + std::string(kUnreadableFolderName),
                 .kind = views::TarvikNodeKind::unreadable,
                 .reason = std::move(reason)});
  return out;
}

}  // namespace tarvik
