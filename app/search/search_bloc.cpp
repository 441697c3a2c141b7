#include "app/search/search_bloc.hpp"

#include "app/workspace/workspace_search.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <vector>

namespace tarvik {

using namespace boost::asio::experimental::awaitable_operators;

/// The subscription to one run's hit stream.
struct SearchBloc::Run {
  platform::CancelSignal cancel;
  bool ended = false;
  platform::WaitList endedWaiters;
};

SearchBloc::SearchBloc(boost::asio::any_io_executor executor, WorkspaceSearch& search)
    : search_(search), tasks_(std::move(executor), "search") {}

SearchBloc::~SearchBloc() {
  if (subscription_) subscription_->cancel.cancel();
  weak_.invalidate();
}

void SearchBloc::publish(SearchState next) {
  if (closed_ || next == state_) return;
  state_ = std::move(next);
  notifyListeners();
}

void SearchBloc::add(SearchEvent event) {
  if (closed_) return;
  std::visit(
      [this](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SearchQueryChanged>) {
          publish(state_.copyWith({.query = e.query, .clearRegexError = true}));
        } else if constexpr (std::is_same_v<E, SearchRegexToggled>) {
          publish(state_.copyWith({.isRegex = !state_.isRegex, .clearRegexError = true}));
        } else if constexpr (std::is_same_v<E, SearchCaseToggled>) {
          publish(state_.copyWith({.matchCase = !state_.matchCase}));
        } else if constexpr (std::is_same_v<E, SearchWholeWordToggled>) {
          publish(state_.copyWith({.wholeWord = !state_.wholeWord}));
        } else if constexpr (std::is_same_v<E, SearchPreserveCaseToggled>) {
          publish(state_.copyWith({.preserveCase = !state_.preserveCase}));
        } else if constexpr (std::is_same_v<E, SearchExcludesChanged>) {
          publish(state_.copyWith({.excludes = e.excludes, .clearExcludeError = true}));
        } else if constexpr (std::is_same_v<E, SearchRequested>) {
          tasks_.spawn(onRequested(weak_.weak()));
        } else if constexpr (std::is_same_v<E, SearchStopped>) {
          tasks_.spawn(onStopped(weak_.weak()));
        } else {
          onCleared();
        }
      },
      event);
}

// Ends the current subscription and waits until its reader let go, then cancels the
// search itself. False when the bloc went away meanwhile.
awaitable<bool> SearchBloc::stopStep() {
  auto weak = weak_.weak();
  if (auto run = std::exchange(subscription_, nullptr)) {
    run->cancel.cancel();
    while (!run->ended) co_await run->endedWaiters.wait();
    if (!weak.get()) co_return false;
  }
  co_await search_.cancel();
  co_return weak.get() != nullptr;
}

// Spawned handlers may start after the bloc went away: each looks at its weak pointer
// before it touches a member.
awaitable<void> SearchBloc::onRequested(platform::WeakPtr<SearchBloc> weak) {
  if (!weak.get() || !state_.canRun()) co_return;
  const bool alive = co_await stopStep();
  if (!alive || closed_) co_return;

  // The request's values are read after the stop, as the state is now.
  SearchRequest request{.query = state_.query,
                        .isRegex = state_.isRegex,
                        .matchCase = state_.matchCase,
                        .wholeWord = state_.wholeWord,
                        .excludes = state_.excludePatterns()};
  SearchWorkspaceUseCase useCase(search_);
  platform::Stream<SearchHit> stream;
  try {
    stream = co_await useCase.call(std::move(request));
  } catch (const platform::FormatError& error) {
    if (weak.get()) publish(state_.copyWith({.regexError = error.message()}));
    co_return;
  } catch (const SearchExcludeException& error) {
    if (weak.get()) publish(state_.copyWith({.excludeError = error.pattern() + " — " + error.message()}));
    co_return;
  }
  if (!weak.get() || closed_) co_return;
  // An earlier request that got its stream while ours was being validated lost it to
  // ours (a new search ends the one before): ours takes over.
  if (auto earlier = std::exchange(subscription_, nullptr)) earlier->cancel.cancel();

  collector_.clear();
  publish(state_.copyWith({.phase = SearchPhase::running,
                           .matchCount = 0,
                           .fileCount = 0,
                           .skippedBinaryCount = 0,
                           .excludedFileCount = 0,
                           .clearRegexError = true,
                           .clearExcludeError = true}));
  auto run = std::make_shared<Run>();
  subscription_ = run;
  std::vector<SearchHit> batch;
  for (bool more = true; more;) {
    std::variant<std::optional<SearchHit>, std::monostate> next;
    try {
      next = co_await (stream.next() || run->cancel.wait());
    } catch (...) {
      // A failing stream ends the run like its end does; a cancelled wait is a stop.
      break;
    }
    if (run->cancel.isCancelled() || !weak.get()) break;
    auto* hit = std::get_if<0>(&next);
    if (!hit || !*hit) break;
    // The search hands its hits over in batches: what is queued behind this hit is taken
    // now, without waiting, and goes to the collector and the count in one step.
    batch.clear();
    batch.push_back(std::move(**hit));
    try {
      while (more && stream.pending() > 0) {
        auto queued = co_await stream.next();
        if (queued) {
          batch.push_back(std::move(*queued));
        } else {
          more = false;
        }
      }
    } catch (...) {
      // The hits before a failure still count; the failure ends the run.
      more = false;
    }
    if (run->cancel.isCancelled() || !weak.get()) break;
    if (closed_) continue;
    collector_.addAll(batch);
    // A listener of the collector may have stopped or cleared the search just now.
    if (run->cancel.isCancelled() || !weak.get()) break;
    publish(state_.copyWith({.matchCount = state_.matchCount + static_cast<int>(batch.size())}));
  }
  run->ended = true;
  run->endedWaiters.notifyAll();
  if (run->cancel.isCancelled() || !weak.get()) co_return;
  if (subscription_ == run) subscription_.reset();
  if (closed_) co_return;
  const auto& summary = search_.lastSummary();
  SearchStateChange change{.phase = state_.phase == SearchPhase::stopped ? SearchPhase::stopped : SearchPhase::completed};
  if (summary) {
    change.fileCount = summary->fileCount;
    change.skippedBinaryCount = summary->skippedCount;
    change.excludedFileCount = summary->excludedCount;
  }
  publish(state_.copyWith(change));
}

awaitable<void> SearchBloc::onStopped(platform::WeakPtr<SearchBloc> weak) {
  if (!weak.get()) co_return;
  // (No co_await inside a short-circuit condition: g++ 12 miscompiles it.)
  const bool alive = co_await stopStep();
  if (!alive || closed_) co_return;
  publish(state_.copyWith({.phase = SearchPhase::stopped}));
}

void SearchBloc::onCleared() {
  // The subscription ends now, so no hit of the old run reaches the collector; the rest
  // of the stop runs on its own.
  if (auto run = subscription_) run->cancel.cancel();
  tasks_.spawn([](platform::WeakPtr<SearchBloc> weak) -> awaitable<void> {
    if (auto* self = weak.get()) co_await self->stopStep();
  }(weak_.weak()));
  collector_.clear();
  SearchState fresh;
  fresh.isRegex = state_.isRegex;
  fresh.matchCase = state_.matchCase;
  fresh.wholeWord = state_.wholeWord;
  fresh.preserveCase = state_.preserveCase;
  fresh.excludes = state_.excludes;
  publish(std::move(fresh));
}

awaitable<void> SearchBloc::close() {
  if (closed_) co_return;
  closed_ = true;
  auto weak = weak_.weak();
  if (auto run = std::exchange(subscription_, nullptr)) {
    run->cancel.cancel();
    while (!run->ended) co_await run->endedWaiters.wait();
    if (!weak.get()) co_return;
  }
  collector_.dispose();
}

}  // namespace tarvik
