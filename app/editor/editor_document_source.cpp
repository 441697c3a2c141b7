#include "app/editor/editor_document_source.hpp"

#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_document.hpp"

#include <algorithm>
#include <set>

namespace tarvik {

EditorDocumentSource::EditorDocumentSource(DocumentBufferRegistry& registry,
                                           std::function<std::string(const std::string&)> uriOf)
    : registry_(registry), uriOf_(std::move(uriOf)) {
  registryListener_ = registry_.addListener([this] { sync(); });
  sync();
}

EditorDocumentSource::~EditorDocumentSource() { dispose(); }

std::vector<TextDocumentSnapshot> EditorDocumentSource::openDocuments() const {
  std::vector<TextDocumentSnapshot> out;
  for (const auto& pathKey : registry_.openPathKeys()) {
    const auto document = registry_.find(pathKey);
    if (!document) continue;
    const auto version = versions_.find(pathKey);
    out.push_back(TextDocumentSnapshot{uriOf_(pathKey), version == versions_.end() ? 1 : version->second,
                                       document->controller().text(), document->buffer().languageId});
  }
  return out;
}

std::optional<int> EditorDocumentSource::versionOf(const std::string& uri) const {
  for (const auto& [pathKey, version] : versions_) {
    if (uriOf_(pathKey) == uri) return version;
  }
  return std::nullopt;
}

std::optional<int> EditorDocumentSource::versionOfPathKey(const std::string& pathKey) const {
  const auto it = versions_.find(pathKey);
  return it == versions_.end() ? std::nullopt : std::optional<int>(it->second);
}

void EditorDocumentSource::dispose() {
  if (disposed_) return;
  disposed_ = true;
  registryListener_.cancel();
  // A listener of a document the registry no longer holds has nothing left to remove.
  for (auto& [pathKey, listener] : listeners_) listener.cancel();
  listeners_.clear();
  changes_.close();
  closed_.close();
}

void EditorDocumentSource::sync() {
  if (disposed_) return;
  const auto open = registry_.openPathKeys();
  const std::set<std::string> openSet(open.begin(), open.end());
  std::vector<std::string> tracked;
  for (const auto& [pathKey, listener] : listeners_) tracked.push_back(pathKey);
  for (const auto& pathKey : tracked) {
    if (openSet.contains(pathKey)) continue;
    std::erase_if(listeners_, [&](const auto& entry) { return entry.first == pathKey; });
    versions_.erase(pathKey);
    pushedHashes_.erase(pathKey);
    closed_.emit(uriOf_(pathKey));
  }
  for (const auto& pathKey : open) {
    const bool isTracked =
        std::any_of(listeners_.begin(), listeners_.end(), [&](const auto& entry) { return entry.first == pathKey; });
    if (isTracked) continue;
    const auto document = registry_.find(pathKey);
    if (!document) continue;
    listeners_.emplace_back(pathKey, document->addListener([this, pathKey] { documentChanged(pathKey); }));
    push(*document, pathKey);
  }
}

void EditorDocumentSource::documentChanged(const std::string& pathKey) {
  if (disposed_) return;
  const auto document = registry_.find(pathKey);
  if (!document) return;
  const auto pushed = pushedHashes_.find(pathKey);
  if (pushed != pushedHashes_.end() && pushed->second == currentHashOf(*document)) return;
  push(*document, pathKey);
}

void EditorDocumentSource::push(EditorDocument& document, const std::string& pathKey) {
  if (disposed_) return;
  const auto last = versions_.find(pathKey);
  const int version = (last == versions_.end() ? 0 : last->second) + 1;
  versions_[pathKey] = version;
  pushedHashes_[pathKey] = currentHashOf(document);
  changes_.emit(TextDocumentSnapshot{uriOf_(pathKey), version, document.controller().takeText(),
                                     document.buffer().languageId});
}

std::string EditorDocumentSource::currentHashOf(const EditorDocument& document) {
  const auto& carried = document.buffer().contentHash;
  return carried ? *carried : document.currentContentHash();
}

}  // namespace tarvik
