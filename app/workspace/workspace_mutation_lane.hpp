#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/async/weak_ptr.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarvik {

/// The process-wide queue of mutations of one folder, keyed by its canonical root (the
/// real path with links resolved, or the absolute normalised path when that fails).
/// Everything that changes a folder's files joins it (people's saves and file actions,
/// and the edit gate's commits), so such mutations never overlap; lanes of different
/// roots run independently. Loop thread only.
class WorkspaceMutationLane {
  struct Holding;

 public:
  /// Canonicalises `root` (a quick metadata lookup).
  explicit WorkspaceMutationLane(const std::filesystem::path& root);

  /// A lane of a root already in canonical form (no file-system lookup).
  static WorkspaceMutationLane ofCanonical(std::string canonicalRoot);

  const std::string& canonicalRoot() const { return root_; }

  /// Proof that a root's lane is held, handed to the action of `runHolding` and good only
  /// while that action runs. Work that must run alone on the root for longer than one step
  /// hands it to the steps that would join the lane themselves (the edit gate's commits):
  /// they run on the hold instead of queueing behind it, where they would wait forever.
  class Hold {
   public:
    const std::string& root() const { return root_; }
    /// False once the holding action has ended.
    bool isActive() const { return static_cast<bool>(holding_); }

   private:
    friend class WorkspaceMutationLane;
    Hold(std::string root, platform::WeakPtr<Holding> holding)
        : root_(std::move(root)), holding_(std::move(holding)) {}
    std::string root_;
    platform::WeakPtr<Holding> holding_;
  };

  /// Queues `action` (a callable returning an awaitable) behind everything queued on the
  /// root and gives its result or error; a failing action does not hold up the next.
  template <class F>
  auto run(F action) -> std::invoke_result_t<F> {
    return lanes().run(root_, std::move(action));
  }

  /// Like `run`, for an action that takes the lane's `Hold` (`action(const Hold&)`): the
  /// root stays held from the action's start to its end.
  template <class F>
  auto runHolding(F action) -> std::invoke_result_t<F&, const Hold&> {
    return lanes().run(root_, [root = root_, action = std::move(action)]() mutable { return holding(root, action); });
  }

  /// Completes once everything queued on the root so far has run.
  awaitable<void> drain();

  /// True while something runs or waits on the root.
  bool isBusy() const { return lanes().isBusy(root_); }

  /// The canonical form of a root.
  static std::string canonicalize(const std::filesystem::path& root);

 private:
  struct Canonical {};
  /// The running holding action of a root, which its holds point at.
  struct Holding {
    platform::WeakPtrFactory<Holding> weak{this};
  };
  WorkspaceMutationLane(Canonical, std::string root) : root_(std::move(root)) {}
  template <class F>
  static auto holding(std::string root, F& action) -> std::invoke_result_t<F&, const Hold&> {
    // Copies of the hold kept past the action go inactive as it ends.
    const Holding running;
    const Hold hold(std::move(root), running.weak.weak());
    co_return co_await action(hold);
  }
  static platform::SerialLane& lanes();
  std::string root_;
};

}  // namespace tarvik
