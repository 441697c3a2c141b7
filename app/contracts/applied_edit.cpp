#include "app/contracts/applied_edit.hpp"

namespace tarvik {

EditSnapshotKind AppliedEdit::kind() const {
  if (previousPath) return EditSnapshotKind::rename;
  if (!baseHash) return EditSnapshotKind::create;
  if (!resultHash) return EditSnapshotKind::delete_;
  return EditSnapshotKind::modify;
}

std::string AppliedEdit::toString() const {
  return "AppliedEdit(" + snapshotId + ", " + path + ", " + std::string(platform::enumValueName(kind())) +
         ", seq=" + std::to_string(seq) + ", attempt=" + std::to_string(attempt) + ")";
}

}  // namespace tarvik
