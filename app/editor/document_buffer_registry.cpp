#include "app/editor/document_buffer_registry.hpp"

#include "app/editor/forge_text.hpp"
#include "app/editor/tarvik_editor_theme.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/overloaded.hpp"

#include <algorithm>

namespace tarvik {

DirtyDocumentDiscardedError::DirtyDocumentDiscardedError(std::string pathKey)
    : std::logic_error("DirtyDocumentDiscardedError: " + pathKey +
                       " 는 저장되지 않은 편집을 갖고 있다. 처분(저장 · 폐기)을 고르기 전에는 버릴 수 없다 — 사람이 고르기 전에 편집이 사라지면 되찾을 길이 없다"),
      pathKey_(std::move(pathKey)) {}

DocumentBufferRegistry::~DocumentBufferRegistry() {
  for (auto& entry : entries_) {
    entry.listener.cancel();
    entry.document->dispose();
  }
}

std::shared_ptr<EditorDocument> DocumentBufferRegistry::open(std::string diskHash, std::string displayName,
                                                             std::string languageId, std::string pathKey,
                                                             std::string_view text) {
  if (auto existing = find(pathKey)) return existing;
  return add(pathKey, std::make_shared<EditorDocument>(clock_, pathKey, std::move(displayName), std::move(diskHash),
                                                       std::move(languageId), text));
}

std::shared_ptr<EditorDocument> DocumentBufferRegistry::open(std::string diskHash, std::string displayName,
                                                             std::string languageId, std::string pathKey,
                                                             PreparedDocumentText text) {
  if (auto existing = find(pathKey)) return existing;
  return add(pathKey, std::make_shared<EditorDocument>(clock_, pathKey, std::move(displayName), std::move(diskHash),
                                                       std::move(languageId), std::move(text)));
}

std::shared_ptr<EditorDocument> DocumentBufferRegistry::add(const std::string& pathKey,
                                                            std::shared_ptr<EditorDocument> document) {
  Entry entry{pathKey, document, document->addListener([this] { notifyListeners(); })};
  entries_.push_back(std::move(entry));
  notifyListeners();
  return document;
}

std::shared_ptr<EditorDocument> DocumentBufferRegistry::find(const std::string& pathKey) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.pathKey == pathKey; });
  return it == entries_.end() ? nullptr : it->document;
}

void DocumentBufferRegistry::release(const std::string& pathKey, bool discardEdits) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.pathKey == pathKey; });
  if (it == entries_.end()) return;
  if (it->document->buffer().isDirty() && !discardEdits) throw DirtyDocumentDiscardedError(pathKey);
  auto entry = std::move(*it);
  entries_.erase(it);
  entry.listener.cancel();
  entry.document->dispose();
  notifyListeners();
}

void DocumentBufferRegistry::releaseAll() {
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto& entry : entries) {
    entry.listener.cancel();
    entry.document->dispose();
  }
  notifyListeners();
}

std::vector<DocumentBuffer> DocumentBufferRegistry::buffers() const {
  std::vector<DocumentBuffer> out;
  for (const auto& e : entries_) out.push_back(e.document->buffer());
  return out;
}

std::vector<std::string> DocumentBufferRegistry::openPathKeys() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.pathKey);
  return out;
}

std::vector<std::string> DocumentBufferRegistry::dirtyPathKeys() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    if (e.document->buffer().isDirty()) out.push_back(e.pathKey);
  }
  return out;
}

void DocumentBufferRegistry::dispose() {
  releaseAll();
  ChangeNotifier::dispose();
}

awaitable<OpenDocumentOutcome> openDocumentInto(std::string displayName, std::function<bool()> isCurrent,
                                                std::string languageId, const OpenDocumentUseCase& useCase,
                                                std::string pathKey, DocumentBufferRegistry& registry) {
  if (!isCurrent()) co_return DocumentOpenCancelled{};
  if (auto existing = registry.find(pathKey)) co_return DocumentOpened{existing};
  // The code font loads here, in a stretch of its own, not in the first frame that shows
  // the file. Before the read rather than beside it: beside the read and the split it
  // waits for the cores they hold and stretches several times over.
  TarvikEditorTheme::warmCodeFont();
  auto read = co_await useCase.call(pathKey);
  if (!isCurrent()) co_return DocumentOpenCancelled{};
  if (auto* text = std::get_if<DocumentRead>(&read)) {
    if (auto existing = registry.find(pathKey)) co_return DocumentOpened{existing};
    auto prepare = [bytes = std::move(text->text), hash = text->diskHash]() mutable {
      PreparedDocumentText prepared = prepareDocumentText(std::move(bytes), std::move(hash));
      // The code control's records of a long text cost as much as the split itself:
      // they are made here too, with their running sums, not on the loop when the
      // control first shows them.
      prepared.controlText = std::make_shared<ForgeText>(prepared.lines);
      prepared.controlText->length();
      return prepared;
    };
    auto prepared = co_await platform::runOffLoop(std::move(prepare));
    if (!isCurrent()) co_return DocumentOpenCancelled{};
    co_return DocumentOpened{registry.open(text->diskHash, displayName, languageId, pathKey, std::move(prepared))};
  }
  OpenDocumentOutcome outcome = std::visit(
      platform::Overloaded{
          [](const DocumentImageRead& image) -> OpenDocumentOutcome { return DocumentImageOpened{image.absolutePath}; },
          [](const DocumentRead&) -> OpenDocumentOutcome { return DocumentOpenCancelled{}; },
          [](const DocumentReadFailed& failed) -> OpenDocumentOutcome { return DocumentOpenFailed{failed.message}; },
      },
      read);
  co_return outcome;
}

}  // namespace tarvik
