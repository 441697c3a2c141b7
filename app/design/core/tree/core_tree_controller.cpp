#include "app/design/core/tree/core_tree_controller.hpp"

#include <algorithm>

namespace tarvik {

void CoreTreeController::addRenameListener(RenameListener listener) {
  auto next = std::make_shared<std::vector<RenameListener>>(*listeners_);
  next->push_back(std::move(listener));
  listeners_ = std::move(next);
}

void CoreTreeController::removeRenameListener(const RenameListener& listener) {
  auto next = std::make_shared<std::vector<RenameListener>>(*listeners_);
  std::erase(*next, listener);
  listeners_ = std::move(next);
}

void CoreTreeController::startRename(const std::string& id) const {
  const auto snapshot = listeners_;
  for (const RenameListener& listener : *snapshot) {
    if (listener && *listener) (*listener)(id);
  }
}

void CoreTreeController::dispose() {
  listeners_ = std::make_shared<const std::vector<RenameListener>>();
}

}  // namespace tarvik
