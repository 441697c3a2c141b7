#include "app/language/editor/problem_quick_fix_snapshot.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_document_source.hpp"
#include "app/editor/tarvik_monaco_edit_snapshot.hpp"
#include "platform/base/errors.hpp"

#include <cstdint>
#include <exception>
#include <utility>

namespace tarvik {
namespace {

constexpr const char* kStale = "The Quick Fix snapshot is stale.";

struct Begun {
  std::shared_ptr<TarvikMonacoEditSnapshot> snapshot;
  std::optional<std::int64_t> version;
};

void releaseAll(const std::vector<Begun>& begun) {
  for (const auto& b : begun) b.snapshot->release();
}

bool isUnresolved(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TarvikMonacoTransactionUnresolved&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

ProblemQuickFixSnapshot::ProblemQuickFixSnapshot(DocumentBufferRegistry& registry, EditorDocumentSource& source,
                                                 std::shared_ptr<EditorDocument> document,
                                                 std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>> editSnapshots,
                                                 std::string text, std::optional<int> version)
    : registry_(registry),
      source_(source),
      document_(std::move(document)),
      editSnapshots_(std::move(editSnapshots)),
      text_(std::move(text)),
      version_(version) {}

bool ProblemQuickFixSnapshot::isCurrent() const {
  const auto& pathKey = document_->buffer().pathKey;
  if (registry_.find(pathKey) != document_) return false;
  if (document_->controller().text() != text_) return false;
  if (source_.versionOfPathKey(pathKey) != version_) return false;
  for (const auto& page : editSnapshots_) {
    if (!page->isCurrent() || page->text() != text_) return false;
  }
  return true;
}

awaitable<bool> ProblemQuickFixSnapshot::apply(LspQuickFixRef fix, std::function<void()> writeStart,
                                               std::function<bool()> stillCurrent) {
  const auto guard = [&] {
    return isCurrent() && stillCurrent() && (!fix->documentVersion || fix->documentVersion == version_);
  };
  if (!guard()) throw platform::StateError(kStale);
  if (!fix->isEnabled()) throw platform::StateError("The Quick Fix is disabled.");
  std::vector<TextEdit> edits;
  for (const auto& edit : fix->edits) edits.push_back(TextEdit{edit.newText, edit.range});

  std::vector<Begun> begun;
  std::string next;
  std::exception_ptr failure;
  try {
    next = document_->previewTextEdits(edits, text_);
    for (const auto& page : editSnapshots_) {
      if (!guard()) throw platform::StateError(kStale);
      begun.push_back(Begun{page, std::nullopt});
      std::optional<std::int64_t> answered;
      if (page->isCurrent() && guard()) {
        std::function<bool()> pageCurrent = [&, page] { return page->isCurrent() && guard(); };
        answered = co_await page->commit(next, std::move(pageCurrent));
      }
      if (!answered) throw platform::StateError("The native Quick Fix snapshot is stale.");
      begun.back().version = answered;
    }
    if (!guard()) throw platform::StateError(kStale);
    for (const auto& b : begun) {
      if (!b.snapshot->isCurrent()) throw platform::StateError("The native snapshot binding changed.");
      b.snapshot->acknowledge(next, *b.version);
    }
    if (!guard()) throw platform::StateError(kStale);
    writeStart();
    if (!guard()) throw platform::StateError(kStale);
    const bool changed = document_->applyTextEdits(edits, text_);
    releaseAll(begun);
    co_return changed;
  } catch (...) {
    failure = std::current_exception();
  }

  // Pages that may have taken the text are rolled back, newest first.
  std::vector<std::exception_ptr> compensationFailures;
  for (auto it = begun.rbegin(); it != begun.rend(); ++it) {
    try {
      co_await it->snapshot->compensate(next, it->version);
    } catch (...) {
      compensationFailures.push_back(std::current_exception());
    }
  }
  releaseAll(begun);
  for (const auto& error : compensationFailures) {
    if (isUnresolved(error)) std::rethrow_exception(error);
  }
  if (!compensationFailures.empty()) {
    std::string texts;
    for (const auto& error : compensationFailures) {
      if (!texts.empty()) texts += ", ";
      texts += platform::errorText(error);
    }
    throw platform::StateError("Native compensation failed: [" + texts + "]");
  }
  if (!isUnresolved(failure)) std::rethrow_exception(failure);
  throw platform::StateError("Native acknowledgement failed; the edit was compensated.");
}

}  // namespace tarvik
