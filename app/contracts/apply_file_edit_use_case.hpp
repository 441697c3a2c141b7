#pragma once

#include "app/contracts/agent_request.hpp"
#include "app/contracts/edit_lock_registry.hpp"
#include "app/contracts/file_edit_context.hpp"
#include "app/contracts/file_edit_result.hpp"
#include "app/contracts/workspace_file_gate.hpp"
#include "platform/async/awaitable.hpp"

#include <memory>

namespace tarvik {

/// Applies an already reviewed and approved file change under edit leases and settles the
/// agent's request with the outcome. Holds no state between calls.
class ApplyFileEditUseCase {
 public:
  /// `gate` applies only the reviewed operation; both must outlive the use case.
  ApplyFileEditUseCase(WorkspaceFileGate& gate, EditLockRegistry& leases) : gate_(gate), leases_(leases) {}

  /// Any result of the gate (applied, held, rejected, conflict) completes the request and is
  /// returned. An exception fails the request with a `FileEditFailedError` and is rethrown
  /// unchanged. A request settled before keeps its first outcome; errors while settling are
  /// discarded.
  awaitable<FileEditResult> call(std::shared_ptr<FileEditRequested> request, FileEditContext context);

 private:
  WorkspaceFileGate& gate_;
  EditLockRegistry& leases_;
};

}  // namespace tarvik
