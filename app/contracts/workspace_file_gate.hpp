#pragma once

#include "app/contracts/file_edit_context.hpp"
#include "app/contracts/file_edit_operation.hpp"
#include "app/contracts/file_edit_result.hpp"
#include "platform/async/awaitable.hpp"

namespace tarvik {

/// The reviewed apply step of the workspace's edit gate: re-checks the reviewed paths,
/// snapshots, journals and commits the change. Answers applied, held for approval,
/// rejected or conflict; throws when a reviewed path changed since the review, or when
/// asked to apply an operation other than the reviewed one.
class WorkspaceFileGate {
 public:
  virtual ~WorkspaceFileGate() = default;
  virtual awaitable<FileEditResult> apply(FileEditOperation operation, FileEditContext context) = 0;
};

}  // namespace tarvik
