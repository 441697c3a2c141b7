#include "app/language/editor/problem_quick_fix_use_case.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/editor_document_source.hpp"
#include "app/editor/tarvik_monaco_edit_snapshot.hpp"
#include "app/language/editor/problem_quick_fix_snapshot.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tarvik {

ProblemQuickFixUseCase::ProblemQuickFixUseCase(DocumentBufferRegistry& registry, EditorDocumentSource& source,
                                               OpenProblem openProblem, FlushEditorInput flushEditorInput,
                                               CaptureEditorDocuments captureEditorDocuments,
                                               RequestQuickFixes requestQuickFixes)
    : registry_(registry),
      source_(source),
      openProblem_(std::move(openProblem)),
      flushEditorInput_(std::move(flushEditorInput)),
      captureEditorDocuments_(std::move(captureEditorDocuments)),
      requestQuickFixes_(std::move(requestQuickFixes)) {}

platform::Subscription ProblemQuickFixUseCase::addListener(std::function<void()> listener) {
  return registry_.addListener(std::move(listener));
}

awaitable<std::shared_ptr<ProblemQuickFixSnapshot>> ProblemQuickFixUseCase::prepare(TarvikProblemEntryRef entry,
                                                                                   std::function<bool()> isCurrent) {
  if (!isCurrent()) co_return nullptr;
  const bool opened = co_await openProblem_(entry, isCurrent);
  if (!opened || !isCurrent()) co_return nullptr;
  co_await flushPendingInput(entry->path);
  if (!isCurrent()) co_return nullptr;
  auto captured = co_await captureEditorDocuments_(entry->path);
  if (!isCurrent()) co_return nullptr;
  // One turn of the loop, so that work the open and the flush started can settle.
  const auto executor = co_await boost::asio::this_coro::executor;
  co_await boost::asio::post(executor, boost::asio::use_awaitable);
  if (!isCurrent()) co_return nullptr;
  auto document = registry_.find(entry->path);
  if (!document) co_return nullptr;
  auto pages = captured.value_or(std::vector<std::shared_ptr<TarvikMonacoEditSnapshot>>{});
  co_return std::make_shared<ProblemQuickFixSnapshot>(registry_, source_, document, std::move(pages),
                                                      document->controller().text(),
                                                      source_.versionOfPathKey(entry->path));
}

awaitable<void> ProblemQuickFixUseCase::flushPendingInput(std::string pathKey) {
  co_await flushEditorInput_(pathKey);
  if (const auto document = registry_.find(pathKey)) document->settleNow();
}

awaitable<LspQuickFixResult> ProblemQuickFixUseCase::call(std::string fileUri, Diagnostic diagnostic) {
  co_return co_await requestQuickFixes_(std::move(fileUri), std::move(diagnostic));
}

}  // namespace tarvik
