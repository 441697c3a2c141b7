#include "app/language/editor/problems_bloc.hpp"

#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/editor/tarvik_monaco_edit_snapshot.hpp"
#include "app/language/editor/problem_quick_fix_snapshot.hpp"
#include "app/language/editor/problem_quick_fix_use_case.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/overloaded.hpp"

#include <algorithm>
#include <set>

namespace tarvik {
namespace {

using Status = ProblemQuickFixStatus;

constexpr const char* kStaleCode = "코드가 바뀌어 수정 제안이 만료되었습니다. 다시 조회해 주세요.";
constexpr const char* kStalePremises = "진단이나 언어 서버 상태가 바뀌었습니다. 다시 조회해 주세요.";
constexpr const char* kUnavailable = "언어 서버가 실행 중일 때 빠른 수정을 조회할 수 있습니다.";
constexpr const char* kUnreadable = "파일을 읽을 수 없어 빠른 수정을 조회하지 못했습니다.";
constexpr const char* kRequestFailed = "빠른 수정을 조회하지 못했습니다. 다시 조회해 주세요.";
constexpr const char* kUnsupported = "이 언어 서버는 빠른 수정을 지원하지 않습니다.";
constexpr const char* kNoneApplicable = "제안을 적용할 수 없습니다. 각 제안의 사유를 확인해 주세요.";
constexpr const char* kNoFixes = "이 문제에 사용할 수 있는 빠른 수정이 없습니다.";
constexpr const char* kBadRange = "수정 범위가 올바르지 않아 적용하지 못했습니다. 다시 조회해 주세요.";
constexpr const char* kNativeUnresolved =
    "편집기의 수정 결과를 확인하지 못했습니다. 공유 버퍼 반영을 보류했습니다. 다시 조회해 복구해 주세요.";
constexpr const char* kApplied = "빠른 수정을 적용했습니다. 파일은 저장하지 않았습니다.";
constexpr const char* kNothingToChange = "수정할 내용이 없습니다. 파일은 저장하지 않았습니다.";

TarvikProblemSeverity severityOf(DiagnosticSeverity severity) {
  switch (severity) {
    case DiagnosticSeverity::error:
      return TarvikProblemSeverity::error;
    case DiagnosticSeverity::warning:
      return TarvikProblemSeverity::warning;
    case DiagnosticSeverity::info:
      return TarvikProblemSeverity::info;
    case DiagnosticSeverity::hint:
      return TarvikProblemSeverity::hint;
  }
  return TarvikProblemSeverity::info;
}

enum class FailureKind { unresolved, state, other };

FailureKind kindOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TarvikMonacoTransactionUnresolved&) {
    return FailureKind::unresolved;
  } catch (const platform::StateError&) {
    return FailureKind::state;
  } catch (...) {
    return FailureKind::other;
  }
}

}  // namespace

ProblemsBloc::ProblemsBloc(boost::asio::any_io_executor executor, platform::Clock& clock,
                           ProblemQuickFixUseCase& useCase, std::function<std::string(const std::string&)> pathOf,
                           TarvikDiagnosticsSink& sink)
    : executor_(std::move(executor)), clock_(clock), useCase_(useCase), pathOf_(std::move(pathOf)), sink_(sink) {
  state_.selectedSeverities = ProblemsState::allSeverities();
  sinkListener_ = sink_.addListener([this] { onSinkChanged(); });
  documentsListener_ = useCase_.addListener([this] { onDocumentsChanged(); });
  add(ProblemsRefreshed{});
}

ProblemsBloc::~ProblemsBloc() { closed_ = true; }

void ProblemsBloc::add(ProblemsEvent event) {
  if (closed_) return;
  std::visit(platform::Overloaded{
                 [&](const ProblemsRefreshed&) { refresh(); },
                 [&](const ProblemSelected& e) { select(e.entry); },
                 [&](const SeverityToggled& e) { toggleSeverity(e.severity); },
                 [&](const FiltersReset&) { resetFilters(); },
                 [&](const QuickFixRequested& e) { requestQuickFix(e.entry); },
                 [&](const QuickFixApplied& e) { applyQuickFix(e.fix); },
             },
             event);
}

std::optional<ProblemRecord> ProblemsBloc::diagnosticFor(const TarvikProblemEntryRef& entry) const {
  if (!entry) return std::nullopt;
  const auto it = records_.find(entry.get());
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

awaitable<void> ProblemsBloc::close() {
  if (closed_) co_return;
  refreshTimer_.cancel();
  sinkListener_.cancel();
  documentsListener_.cancel();
  dropQuickFixWork();
  records_.clear();
  files_.clear();
  closed_ = true;
  co_return;
}

void ProblemsBloc::emit(ProblemsState next) {
  if (closed_ || next == state_) return;
  state_ = std::move(next);
  notifyListeners();
}

void ProblemsBloc::setQuickFix(std::shared_ptr<const ProblemQuickFixState> quickFix) {
  auto next = state_;
  next.quickFix = std::move(quickFix);
  emit(std::move(next));
}

void ProblemsBloc::dropQuickFixWork() {
  quickFixGeneration_.invalidate();
  snapshot_.reset();
}

void ProblemsBloc::markStale() {
  dropQuickFixWork();
  setQuickFix(ProblemQuickFixState::of(Status::stale, kStaleCode));
}

void ProblemsBloc::markNativeUnresolved() {
  dropQuickFixWork();
  setQuickFix(ProblemQuickFixState::of(Status::failure, kNativeUnresolved));
}

bool ProblemsBloc::isQuickFixCurrent(std::uint64_t generation, const ProblemRecord& record) const {
  if (!quickFixGeneration_.isCurrent(generation)) return false;
  if (sink_.status() != state_.serverStatus) return false;
  if (!std::holds_alternative<LanguageServerRunning>(state_.serverStatus)) return false;
  const auto selected = diagnosticFor(state_.selected);
  if (!selected || !selected->sameAs(record)) return false;
  const auto list = sink_.diagnosticsOf(record.fileUri);
  return std::any_of(list->begin(), list->end(), [&](const Diagnostic& d) { return &d == record.diagnostic.get(); });
}

void ProblemsBloc::onSinkChanged() {
  if (closed_) return;
  if (const auto record = diagnosticFor(state_.selected); record && !isQuickFixCurrent(quickFixGeneration_.current(), *record)) {
    dropQuickFixWork();
    const auto status = state_.quickFix->status;
    if (status == Status::ready || status == Status::loading) markStale();
  }
  if (!refreshTimer_.active()) {
    refreshTimer_ = clock_.callAfter(kRefreshInterval, [this] {
      refreshTimer_.release();
      if (!closed_) add(ProblemsRefreshed{});
    });
  }
}

void ProblemsBloc::onDocumentsChanged() {
  if (closed_ || writing_) return;
  if (snapshot_ && !snapshot_->isCurrent()) markStale();
}

void ProblemsBloc::refresh() {
  refreshTimer_.cancel();
  const ProblemsState before = state_;
  const auto beforeRecord = diagnosticFor(before.selected);
  if (files_.empty()) records_.clear();

  const auto files = sink_.files();
  const std::set<std::string> current(files.begin(), files.end());
  for (auto it = files_.begin(); it != files_.end();) {
    if (current.contains(it->first)) {
      ++it;
      continue;
    }
    for (const auto& entry : it->second.entries) records_.erase(entry.get());
    it = files_.erase(it);
  }

  std::vector<TarvikProblemEntryRef> entries;
  for (const auto& uri : files) {
    const auto list = sink_.diagnosticsOf(uri);
    auto cached = files_.find(uri);
    if (cached == files_.end() || cached->second.list != list) {
      if (cached != files_.end()) {
        for (const auto& entry : cached->second.entries) records_.erase(entry.get());
      }
      const auto path = pathOf_(uri);
      CachedFile built{list, {}};
      for (const auto& diagnostic : *list) {
        auto entry = std::make_shared<const TarvikProblemEntry>(
            TarvikProblemEntry{path, diagnostic.range.startLine + 1, diagnostic.range.startCharacter + 1,
                               severityOf(diagnostic.severity), diagnostic.message, diagnostic.code});
        // The record shares the store's list, so the diagnostic object stays what it is.
        records_[entry.get()] = ProblemRecord{std::shared_ptr<const Diagnostic>(list, &diagnostic), uri};
        built.entries.push_back(std::move(entry));
      }
      cached = files_.insert_or_assign(uri, std::move(built)).first;
    }
    entries.insert(entries.end(), cached->second.entries.begin(), cached->second.entries.end());
  }

  TarvikProblemEntryRef selection;
  if (before.selected) {
    std::vector<TarvikProblemEntryRef> equal;
    for (const auto& entry : entries) {
      if (*entry == *before.selected && before.selectedSeverities.contains(entry->severity)) equal.push_back(entry);
    }
    for (const auto& entry : equal) {
      if (beforeRecord && records_.at(entry.get()).diagnostic == beforeRecord->diagnostic) {
        selection = entry;
        break;
      }
    }
    if (!selection && equal.size() == 1) selection = equal.front();
  }

  const auto newRecord = diagnosticFor(selection);
  const bool selectionChanged = beforeRecord.has_value() != newRecord.has_value() ||
                                (beforeRecord && !beforeRecord->sameAs(*newRecord));
  const bool statusChanged = sink_.status() != before.serverStatus;
  auto quickFix = before.quickFix;
  if (selectionChanged || statusChanged) {
    dropQuickFixWork();
    if (!selection) {
      quickFix = ProblemQuickFixState::idle();
    } else if (quickFix->status != Status::idle) {
      quickFix = ProblemQuickFixState::of(Status::stale, kStalePremises);
    }
  }
  emit(ProblemsState{std::move(entries), sink_.status(), std::move(selection), before.selectedSeverities,
                     std::move(quickFix)});
}

void ProblemsBloc::select(const TarvikProblemEntryRef& entry) {
  if (!entry || !records_.contains(entry.get())) return;
  if (!state_.selectedSeverities.contains(entry->severity)) return;
  if (state_.selected == entry) return;
  dropQuickFixWork();
  auto next = state_;
  next.selected = entry;
  next.quickFix = ProblemQuickFixState::idle();
  emit(std::move(next));
}

void ProblemsBloc::toggleSeverity(TarvikProblemSeverity severity) {
  auto next = state_;
  if (!next.selectedSeverities.erase(severity)) next.selectedSeverities.insert(severity);
  if (next.selected && !next.selectedSeverities.contains(next.selected->severity)) {
    dropQuickFixWork();
    next.selected = nullptr;
    next.quickFix = ProblemQuickFixState::idle();
  }
  emit(std::move(next));
}

void ProblemsBloc::resetFilters() {
  auto next = state_;
  next.selectedSeverities = ProblemsState::allSeverities();
  emit(std::move(next));
}

void ProblemsBloc::requestQuickFix(const TarvikProblemEntryRef& entry) {
  select(entry);
  const auto record = diagnosticFor(entry);
  if (!record || state_.selected != entry) return;
  dropQuickFixWork();
  if (!std::holds_alternative<LanguageServerRunning>(state_.serverStatus)) {
    setQuickFix(ProblemQuickFixState::of(Status::unavailable, kUnavailable));
    return;
  }
  setQuickFix(ProblemQuickFixState::of(Status::loading));
  tasks_.spawn(fetchQuickFixes(weak_.weak(), quickFixGeneration_.current(), entry, *record));
}

awaitable<void> ProblemsBloc::fetchQuickFixes(platform::WeakPtr<ProblemsBloc> alive, std::uint64_t generation,
                                              TarvikProblemEntryRef entry, ProblemRecord record) {
  const auto owns = [&] { return alive && !closed_ && isQuickFixCurrent(generation, record); };
  std::exception_ptr failure;
  try {
    std::function<bool()> isCurrent = [this, alive, generation, record] {
      return alive && !closed_ && isQuickFixCurrent(generation, record);
    };
    auto snapshot = co_await useCase_.prepare(entry, std::move(isCurrent));
    if (!owns()) co_return;
    if (!snapshot) {
      setQuickFix(ProblemQuickFixState::of(Status::failure, kUnreadable));
      co_return;
    }
    if (!snapshot->isCurrent()) {
      markStale();
      co_return;
    }
    snapshot_ = snapshot;
    const auto result = co_await useCase_.call(record.fileUri, *record.diagnostic);
    if (!owns()) co_return;
    if (!snapshot->isCurrent()) {
      markStale();
      co_return;
    }
    switch (result.status) {
      case LspQuickFixStatus::unsupported:
        setQuickFix(ProblemQuickFixState::of(Status::unsupported, kUnsupported));
        break;
      case LspQuickFixStatus::success:
        if (result.fixes.empty()) {
          setQuickFix(ProblemQuickFixState::of(Status::none, kNoFixes));
        } else {
          const bool anyApplicable =
              std::any_of(result.fixes.begin(), result.fixes.end(), [](const auto& f) { return f->isEnabled(); });
          setQuickFix(ProblemQuickFixState::of(Status::ready,
                                               anyApplicable ? std::nullopt : std::optional<std::string>(kNoneApplicable),
                                               result.fixes));
        }
        break;
      case LspQuickFixStatus::failure:
        setQuickFix(ProblemQuickFixState::of(Status::failure, kRequestFailed));
        break;
    }
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!owns()) co_return;
  switch (kindOf(failure)) {
    case FailureKind::unresolved:
      markNativeUnresolved();
      break;
    case FailureKind::state:
      markStale();
      break;
    case FailureKind::other:
      setQuickFix(ProblemQuickFixState::of(Status::failure, kRequestFailed));
      break;
  }
}

void ProblemsBloc::applyQuickFix(const LspQuickFixRef& fix) {
  if (applying_ || !snapshot_) return;
  const auto record = diagnosticFor(state_.selected);
  if (!record) return;
  if (state_.quickFix->status != Status::ready) return;
  const auto& offered = state_.quickFix->fixes;
  if (!fix || std::find(offered.begin(), offered.end(), fix) == offered.end()) return;
  if (!fix->isEnabled()) return;
  if (!isQuickFixCurrent(quickFixGeneration_.current(), *record) || !snapshot_->isCurrent() ||
      (fix->documentVersion && fix->documentVersion != snapshot_->version())) {
    markStale();
    return;
  }
  applying_ = true;
  tasks_.spawn(writeQuickFix(weak_.weak(), quickFixGeneration_.current(), snapshot_, fix, state_.selected, *record));
}

awaitable<void> ProblemsBloc::writeQuickFix(platform::WeakPtr<ProblemsBloc> alive, std::uint64_t generation,
                                            std::shared_ptr<ProblemQuickFixSnapshot> snapshot, LspQuickFixRef fix,
                                            TarvikProblemEntryRef entry, ProblemRecord record) {
  struct ClearFlags {
    platform::WeakPtr<ProblemsBloc> alive;
    ProblemsBloc* bloc;
    ~ClearFlags() {
      if (!alive) return;
      bloc->applying_ = false;
      bloc->writing_ = false;
    }
  } clearFlags{alive, this};

  std::exception_ptr failure;
  try {
    co_await useCase_.flushPendingInput(entry->path);
    if (!alive || closed_ || !isQuickFixCurrent(generation, record)) co_return;
    if (snapshot_ != snapshot || !snapshot->isCurrent() ||
        (fix->documentVersion && fix->documentVersion != snapshot->version())) {
      markStale();
      co_return;
    }
    std::function<void()> writeStart = [this, alive] {
      if (alive) writing_ = true;
    };
    std::function<bool()> stillCurrent = [this, alive, generation, record, snapshot] {
      return alive && !closed_ && isQuickFixCurrent(generation, record) && snapshot_ == snapshot;
    };
    // Once begun, the edit is written whole even when the bloc goes.
    const bool changed =
        co_await platform::runUncancellable(snapshot->apply(fix, std::move(writeStart), std::move(stillCurrent)));
    if (!alive || closed_ || !isQuickFixCurrent(generation, record)) co_return;
    dropQuickFixWork();
    setQuickFix(ProblemQuickFixState::of(Status::applied, changed ? kApplied : kNothingToChange));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive || closed_) co_return;
  const auto kind = kindOf(failure);
  if (kind == FailureKind::unresolved) {
    const auto selected = diagnosticFor(state_.selected);
    if (selected && selected->fileUri == record.fileUri) markNativeUnresolved();
    co_return;
  }
  if (!isQuickFixCurrent(generation, record)) co_return;
  if (kind == FailureKind::state) {
    markStale();
  } else {
    setQuickFix(ProblemQuickFixState::of(Status::failure, kBadRange));
  }
}

}  // namespace tarvik
