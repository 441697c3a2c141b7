#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

/// Lets a page ask its tree view to start renaming a node. Listeners are compared by
/// identity, so keep the handle to remove one later. The list is replaced on every change,
/// never edited in place, so a listener may remove itself while it is being called.
class CoreTreeController {
 public:
  using RenameListener = std::shared_ptr<const std::function<void(const std::string& id)>>;

  /// Appends `listener`; one added twice is called twice.
  void addRenameListener(RenameListener listener);
  /// Removes every entry that is `listener`.
  void removeRenameListener(const RenameListener& listener);
  /// Calls every listener, in the order added, with `id`.
  void startRename(const std::string& id) const;
  /// Drops every listener; later renames call nothing.
  void dispose();

 private:
  std::shared_ptr<const std::vector<RenameListener>> listeners_ =
      std::make_shared<const std::vector<RenameListener>>();
};

}  // namespace tarvik
