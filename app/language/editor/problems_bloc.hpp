#pragma once

#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/language/editor/problems_state.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace tarvik {

class ProblemQuickFixSnapshot;
class ProblemQuickFixUseCase;
class TarvikDiagnosticsSink;

/// The problems list of an open folder: one entry per diagnostic in the diagnostics
/// store, the server's status, the severity filter, the selected entry and the quick-fix
/// area. Follows the store at most every 100 ms, keeps the selection on the same problem
/// across refreshes, and drops quick-fix work whose premises changed.
///
/// Events are handled in the order they are added; a handler runs at once up to its first
/// wait, so what it publishes before that is visible when `add` returns. A state equal to
/// the current one is never published. After `close` nothing changes any more.
class ProblemsBloc : public engine::ChangeNotifier {
 public:
  static constexpr std::chrono::milliseconds kRefreshInterval{100};

  /// `pathOf` turns a file URI into the path key the document registry uses.
  ProblemsBloc(boost::asio::any_io_executor executor, platform::Clock& clock, ProblemQuickFixUseCase& useCase,
               std::function<std::string(const std::string&)> pathOf, TarvikDiagnosticsSink& sink);
  ~ProblemsBloc() override;

  void add(ProblemsEvent event);
  const ProblemsState& state() const { return state_; }
  bool isClosed() const { return closed_; }

  /// The diagnostic and file an entry of the current list was built from.
  std::optional<ProblemRecord> diagnosticFor(const TarvikProblemEntryRef& entry) const;

  awaitable<void> close();

 private:
  struct CachedFile {
    DiagnosticList list;
    std::vector<TarvikProblemEntryRef> entries;
  };

  void emit(ProblemsState next);
  void setQuickFix(std::shared_ptr<const ProblemQuickFixState> quickFix);
  void onSinkChanged();
  void onDocumentsChanged();
  void refresh();
  void select(const TarvikProblemEntryRef& entry);
  void toggleSeverity(TarvikProblemSeverity severity);
  void resetFilters();
  void requestQuickFix(const TarvikProblemEntryRef& entry);
  void applyQuickFix(const LspQuickFixRef& fix);
  awaitable<void> fetchQuickFixes(platform::WeakPtr<ProblemsBloc> alive, std::uint64_t generation, TarvikProblemEntryRef entry,
                                  ProblemRecord record);
  awaitable<void> writeQuickFix(platform::WeakPtr<ProblemsBloc> alive, std::uint64_t generation,
                                std::shared_ptr<ProblemQuickFixSnapshot> snapshot, LspQuickFixRef fix,
                                TarvikProblemEntryRef entry, ProblemRecord record);
  /// The quick-fix work of `generation` for `record` may still publish.
  bool isQuickFixCurrent(std::uint64_t generation, const ProblemRecord& record) const;
  void dropQuickFixWork();
  void markStale();
  void markNativeUnresolved();

  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
  ProblemQuickFixUseCase& useCase_;
  std::function<std::string(const std::string&)> pathOf_;
  TarvikDiagnosticsSink& sink_;

  ProblemsState state_;
  std::unordered_map<const TarvikProblemEntry*, ProblemRecord> records_;
  std::map<std::string, CachedFile> files_;
  platform::Generation quickFixGeneration_;
  std::shared_ptr<ProblemQuickFixSnapshot> snapshot_;
  bool writing_ = false;
  bool applying_ = false;
  platform::Subscription refreshTimer_;
  platform::Subscription sinkListener_;
  platform::Subscription documentsListener_;
  bool closed_ = false;
  /// Quick-fix lookups and writes; the bloc's end cancels them, but not a write's own step.
  platform::TaskSet tasks_{executor_, "tarvik.language.problems"};
  /// Quick-fix work checks it after every wait. Last, so it is cleared first.
  platform::WeakPtrFactory<ProblemsBloc> weak_{this};
};

}  // namespace tarvik
