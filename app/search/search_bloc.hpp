#pragma once

#include "app/search/search_event.hpp"
#include "app/search/search_result_collector.hpp"
#include "app/search/search_state.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <memory>

namespace tarvik {

class WorkspaceSearch;

/// Content search of one open folder: turns `SearchEvent`s into runs of the folder's
/// `WorkspaceSearch`, keeps the `SearchState` the search views draw, and collects the
/// current run's hits. Events are handled as they arrive; a handler that waits (request,
/// stop) does not hold back later events, and a stopped or superseded run publishes
/// nothing more. Notifies when the state changes. Loop thread only.
class SearchBloc final : public engine::ChangeNotifier {
 public:
  /// `search` must outlive the bloc.
  SearchBloc(boost::asio::any_io_executor executor, WorkspaceSearch& search);
  ~SearchBloc() override;
  SearchBloc(const SearchBloc&) = delete;
  SearchBloc& operator=(const SearchBloc&) = delete;

  void add(SearchEvent event);
  const SearchState& state() const { return state_; }
  SearchResultCollector& collector() { return collector_; }
  const SearchResultCollector& collector() const { return collector_; }

  /// Ends the current run's subscription (the search's worker runs on and is ignored),
  /// releases the collector's listeners and ignores every later event.
  awaitable<void> close();
  bool isClosed() const { return closed_; }

 private:
  struct Run;
  void publish(SearchState next);
  awaitable<bool> stopStep();
  awaitable<void> onRequested(platform::WeakPtr<SearchBloc> weak);
  awaitable<void> onStopped(platform::WeakPtr<SearchBloc> weak);
  void onCleared();

  WorkspaceSearch& search_;
  SearchResultCollector collector_;
  SearchState state_;
  std::shared_ptr<Run> subscription_;
  bool closed_ = false;
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<SearchBloc> weak_{this};
};

}  // namespace tarvik
