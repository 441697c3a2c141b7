#pragma once

// The web surface's per-document state, shared by the surface and its edit snapshots.

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/web/monaco_page.hpp"
#include "app/editor/web/monaco_surface_core.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::monaco_surface_detail {

enum class NativeOutcome { applied, rejected, rolledBack, rollbackConflict, unresolved };

/// One commit of an edit snapshot into the page.
struct NativeTransaction {
  std::string id;
  std::string uri;
  std::string before;
  std::string next;
  NativeOutcome outcome = NativeOutcome::unresolved;
  std::optional<std::int64_t> version;
  bool acknowledged = false;
};

/// The link between one offered document and its page model.
struct Mirror {
  std::string pathKey;
  std::string uri;
  CodeLineEditingController* controller = nullptr;
  /// The last text page and controller agreed on, and the page version at it.
  std::string text;
  std::int64_t version = 0;
  bool committing = false;
  bool pageChanged = false;
  std::optional<std::string> pendingText;
  std::shared_ptr<NativeTransaction> transaction;
  /// The surface itself writes the controller; its listener ignores the change.
  bool applying = false;
  CodeLineSelection selection;
  bool needsReveal = false;
  std::optional<std::string> markersKey;
  platform::Subscription debounce;
  platform::Subscription listener;
  bool disposed = false;
};

struct PageSnapshot {
  std::string text;
  std::int64_t version = 0;
};

struct Shared {
  explicit Shared(boost::asio::any_io_executor executor) : tasks(std::move(executor), "tarvik.monaco") {}
  platform::SerialLane lane;
  platform::SharedResult<bool> ready;
  platform::TaskSet tasks;
};

/// "window.__tarvik.<function>(<arguments>)", each argument already JSON.
template <class... Args>
std::string bridgeCall(std::string_view function, Args&&... jsonArguments) {
  return tarvikMonacoCall(function, std::vector<std::string>{std::string(std::forward<Args>(jsonArguments))...});
}

bool isSettled(const NativeTransaction& tx);
/// Takes a page's Operation record into `tx`; any other answer raises
/// `TarvikMonacoTransactionUnresolved`.
void decodeOutcome(NativeTransaction& tx, const std::string& answer);
std::uint64_t nextTransactionNumber();
void logMonaco(const std::string& text);

}  // namespace tarvik::monaco_surface_detail

namespace tarvik {

/// Runs `task` after every page operation queued before it; its failure reaches the
/// caller and is logged, and never blocks the next operation.
template <class F>
std::invoke_result_t<F> TarvikMonacoSurfaceCore::enqueue(F task) {
  return runQueued(shared_, std::move(task));
}

/// Holds the queue's state for as long as the operation waits in it, also when the
/// surface goes meanwhile.
template <class F>
std::invoke_result_t<F> TarvikMonacoSurfaceCore::runQueued(std::shared_ptr<monaco_surface_detail::Shared> shared,
                                                           F task) {
  auto logged = [task = std::move(task)]() -> std::invoke_result_t<F> {
    try {
      co_return co_await task();
    } catch (const std::exception& error) {
      monaco_surface_detail::logMonaco(platform::errorText(error));
      throw;
    }
  };
  co_return co_await shared->lane.run("page", std::move(logged));
}

}  // namespace tarvik
