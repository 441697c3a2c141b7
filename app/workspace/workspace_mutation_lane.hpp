#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/serial_lane.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvik {

/// The process-wide queue of mutations of one folder, keyed by its canonical root (the
/// real path with links resolved, or the absolute normalised path when that fails).
/// Everything that changes a folder's files joins it (people's saves and file actions,
/// and the edit gate's commits), so such mutations never overlap; lanes of different
/// roots run independently. Loop thread only.
class WorkspaceMutationLane {
 public:
  /// Canonicalises `root` (a quick metadata lookup).
  explicit WorkspaceMutationLane(const std::filesystem::path& root);

  /// A lane of a root already in canonical form (no file-system lookup).
  static WorkspaceMutationLane ofCanonical(std::string canonicalRoot);

  const std::string& canonicalRoot() const { return root_; }

  /// Queues `action` (a callable returning an awaitable) behind everything queued on the
  /// root and gives its result or error; a failing action does not hold up the next.
  template <class F>
  auto run(F action) -> std::invoke_result_t<F> {
    return lanes().run(root_, std::move(action));
  }

  /// Completes once everything queued on the root so far has run.
  awaitable<void> drain();

  /// True while something runs or waits on the root.
  bool isBusy() const { return lanes().isBusy(root_); }

  /// The canonical form of a root.
  static std::string canonicalize(const std::filesystem::path& root);

 private:
  struct Canonical {};
  WorkspaceMutationLane(Canonical, std::string root) : root_(std::move(root)) {}
  static platform::SerialLane& lanes();
  std::string root_;
};

}  // namespace tarvik
