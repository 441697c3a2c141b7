#pragma once

#include <stdexcept>
#include <string>

namespace tarvik {

/// The desktop has no folder dialog to show (on Linux: no file-chooser portal on the
/// session bus). The add flows then take a typed path instead.
class FolderDialogUnavailable : public std::runtime_error {
 public:
  explicit FolderDialogUnavailable(const std::string& detail) : std::runtime_error(detail) {}
};

}  // namespace tarvik
