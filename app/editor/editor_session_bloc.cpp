#include "app/editor/editor_session_bloc.hpp"

#include "app/editor/tarvik_language_id.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/overloaded.hpp"

#include <algorithm>

namespace tarvik {
namespace {

std::string baseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<EditorTabId> EditorSessionState::tabIds() const {
  std::vector<EditorTabId> out;
  for (const auto& group : layout.groupsInOrder()) {
    for (const auto& tab : group.tabs) {
      if (std::find(out.begin(), out.end(), tab) == out.end()) out.push_back(tab);
    }
  }
  return out;
}

const EditorDocumentSummary* EditorSessionState::summaryOf(const std::string& pathKey) const {
  const auto it = std::find_if(openDocuments.begin(), openDocuments.end(),
                               [&](const EditorDocumentSummary& s) { return s.pathKey == pathKey; });
  return it == openDocuments.end() ? nullptr : &*it;
}

EditorSessionBloc::EditorSessionBloc(boost::asio::any_io_executor executor, DocumentBufferRegistry& registry,
                                     HumanEditStore& writer)
    : executor_(std::move(executor)),
      registry_(registry),
      openUseCase_(writer),
      saveUseCase_(writer),
      reloadUseCase_(writer) {
  registryListener_ = registry_.addListener([this] {
    if (!closed_ && !suppressSync_) emit(summarise({}));
  });
}

EditorSessionBloc::~EditorSessionBloc() { close(); }

void EditorSessionBloc::close() {
  if (closed_) return;
  closed_ = true;
  registryListener_.cancel();
  states_.close();
}

platform::Subscription EditorSessionBloc::listen(std::function<void(const EditorSessionState&)> listener) {
  return states_.listen(std::move(listener));
}

void EditorSessionBloc::emit(EditorSessionState state) {
  if (closed_ || state == state_) return;
  state_ = std::move(state);
  states_.emit(state_);
}

void EditorSessionBloc::emitLayout(EditorLayout layout) {
  auto next = state_;
  next.layout = std::move(layout);
  emit(std::move(next));
}

EditorSessionState EditorSessionBloc::summarise(SummariseOptions o) const {
  std::map<std::string, const EditorDocumentSummary*> previous;
  for (const auto& s : state_.openDocuments) previous[s.pathKey] = &s;
  EditorSessionState next;
  for (const auto& buffer : registry_.buffers()) {
    if (o.dropped == buffer.pathKey) continue;
    EditorDocumentSummary summary;
    if (const auto it = previous.find(buffer.pathKey); it != previous.end()) {
      summary = *it->second;
    } else {
      summary.pathKey = buffer.pathKey;
    }
    summary.displayName = buffer.displayName;
    if (o.clearSaveFailureOf == buffer.pathKey) {
      summary.saveFailure.reset();
    } else if (o.saveFailure && o.saveFailure->first == buffer.pathKey) {
      summary.saveFailure = o.saveFailure->second;
    }
    if (o.clearReloadFailureOf == buffer.pathKey) {
      summary.reloadFailure.reset();
    } else if (o.reloadFailure && o.reloadFailure->first == buffer.pathKey) {
      summary.reloadFailure = o.reloadFailure->second;
    }
    summary.openFailure.reset();
    next.openDocuments.push_back(std::move(summary));
  }
  for (const auto& s : state_.openDocuments) {
    if (registry_.isOpen(s.pathKey) || o.dropped == s.pathKey) continue;
    if (!s.imagePath && !s.openFailure) continue;
    if (o.extra && o.extra->pathKey == s.pathKey) continue;
    if (const auto it = o.renamedPreviews.find(s.pathKey); it != o.renamedPreviews.end()) {
      next.openDocuments.push_back(it->second);
    } else {
      next.openDocuments.push_back(s);
    }
  }
  if (o.extra && !registry_.isOpen(o.extra->pathKey)) next.openDocuments.push_back(*o.extra);
  std::vector<EditorTabId> wanted;
  for (const auto& s : next.openDocuments) wanted.emplace_back(EditorFileTabId{s.pathKey});
  for (const auto& tab : state_.tabIds()) {
    if (std::holds_alternative<EditorToolTabId>(tab)) wanted.push_back(tab);
  }
  next.layout = (o.layout ? *o.layout : state_.layout).reconcile(wanted);
  const auto dirty = registry_.dirtyPathKeys();
  next.dirtyPathKeys = std::set<std::string>(dirty.begin(), dirty.end());
  for (const auto& buffer : registry_.buffers()) {
    if (buffer.externalChange != DocumentExternalChange::none) next.externalChangePending.insert(buffer.pathKey);
  }
  return next;
}

EditorLayout EditorSessionBloc::opened(const EditorLayout& layout, const EditorTabId& tab, bool preferExisting) const {
  if (preferExisting && layout.groupOf(tab)) return layout.activate(tab);
  return layout.open(tab);
}

// ---------------------------------------------------------------------------------------
// Events

void EditorSessionBloc::add(EditorSessionEvent event) {
  if (closed_) return;
  std::visit(
      platform::Overloaded{
          [&](OpenDocumentRequested& e) {
            auto opening = [](awaitable<bool> open) -> awaitable<void> { co_await std::move(open); };
            tasks_.spawn(opening(openDocument(e.displayName, e.pathKey)));
          },
          [&](CloseDocumentRequested& e) { onClose(e); },
          [&](ReloadDocumentRequested& e) { tasks_.spawn(onReload(e.pathKey)); },
          [&](KeepMyEditsRequested& e) { keepMyEdits(e.pathKey); },
          [&](ExternalChangeDetected& e) { tasks_.spawn(onExternalChange(e.change)); },
          [&](ActivateTabRequested& e) {
            if (!state_.layout.groupOf(e.tab)) return;
            openGeneration_.invalidate();
            mru_.touch(e.tab);
            emitLayout(state_.layout.activate(e.tab, e.groupId));
          },
          [&](ActivateGroupRequested& e) {
            auto layout = state_.layout.activateGroup(e.groupId);
            if (layout == state_.layout) return;
            openGeneration_.invalidate();
            if (const auto& active = layout.activeTab()) mru_.touch(*active);
            emitLayout(std::move(layout));
          },
          [&](MoveTabRequested& e) {
            if (!state_.layout.groupOf(e.tab)) return;
            mru_.touch(e.tab);
            emitLayout(state_.layout.move(e.tab, e.copy, e.fromGroupId, e.index, &mru_, e.toGroupId));
          },
          [&](SplitTabRequested& e) {
            if (!state_.layout.groupOf(e.tab)) return;
            mru_.touch(e.tab);
            emitLayout(state_.layout.split(e.tab, e.toGroupId, e.copy, e.direction, e.fromGroupId, &mru_));
          },
          [&](OpenToolTabRequested& e) {
            openGeneration_.invalidate();
            const EditorTabId tab = e.tab;
            mru_.touch(tab);
            emitLayout(state_.layout.groupOf(tab) ? state_.layout.activate(tab) : state_.layout.open(tab));
          },
          [&](CloseToolTabRequested& e) {
            const EditorTabId tab = e.tab;
            auto layout = state_.layout.drop(tab, e.groupId, &mru_);
            if (!layout.groupOf(tab)) mru_.forget(tab);
            emitLayout(std::move(layout));
          },
      },
      event);
}

// Keeping the edits settles the conflict in their favour: the file as the editor saw it
// when it asked becomes the base of the next save, which then writes the kept text over
// it; a file that changes again after the choice still refuses the save. A file that went
// is written again by the next save.
void EditorSessionBloc::keepMyEdits(const std::string& pathKey) {
  const auto document = registry_.find(pathKey);
  if (!document) return;
  const auto change = document->buffer().externalChange;
  const auto seen = changedOnDisk_.find(pathKey);
  if (change == DocumentExternalChange::deleted || change == DocumentExternalChange::renamed) {
    document->keepTextOver(std::string(kNoFileOnDisk));
  } else if (change == DocumentExternalChange::modified && seen != changedOnDisk_.end()) {
    document->keepTextOver(seen->second);
  } else {
    document->markExternalChange(DocumentExternalChange::none);
    // The change was never read (its read failed): the file as it is now is the base.
    if (change == DocumentExternalChange::modified) tasks_.spawn(keepOverDiskNow(pathKey, document));
  }
  changedOnDisk_.erase(pathKey);
  if (!closed_) emit(summarise({.clearReloadFailureOf = pathKey}));
}

awaitable<void> EditorSessionBloc::keepOverDiskNow(std::string pathKey, std::shared_ptr<EditorDocument> document) {
  const auto alive = weak_.weak();
  const auto read = co_await reloadUseCase_.call(pathKey);
  if (!alive || closed_ || registry_.find(pathKey) != document) co_return;
  // A change reported meanwhile asks the person again.
  if (document->buffer().externalChange != DocumentExternalChange::none) co_return;
  if (const auto* text = std::get_if<DocumentRead>(&read)) {
    document->keepTextOver(text->diskHash);
  } else if (const auto* failed = std::get_if<DocumentReadFailed>(&read);
             failed && failed->refusal == DocumentReadRefusal::notFound) {
    document->keepTextOver(std::string(kNoFileOnDisk));
  }
}

void EditorSessionBloc::onClose(const CloseDocumentRequested& e) {
  const EditorTabId tab = EditorFileTabId{e.pathKey};
  if (e.groupId && state_.layout.groupsOf(tab).size() > 1) {
    emitLayout(state_.layout.drop(tab, *e.groupId, &mru_));
    return;
  }
  const auto document = registry_.find(e.pathKey);
  if (document && document->hasUnsavedChanges() && !e.discardEdits) return;
  auto layout = state_.layout.close(tab, &mru_);
  if (document) {
    // The stored flag may still say dirty inside the settling time after the text went
    // back to the disk's; settle it so that a clean document closes.
    document->settleNow();
    suppressSync_ = true;
    try {
      registry_.release(e.pathKey, e.discardEdits);
    } catch (...) {
      suppressSync_ = false;
      throw;
    }
    suppressSync_ = false;
  }
  mru_.forget(tab);
  if (!closed_) emit(summarise({.dropped = e.pathKey, .layout = std::move(layout)}));
}

awaitable<bool> EditorSessionBloc::openDocument(std::string displayName, std::string pathKey,
                                                std::optional<Reveal> reveal, bool preferExisting,
                                                std::function<bool()> isCurrent) {
  const auto generation = openGeneration_.next();
  const int group = state_.layout.activeGroupId();
  const auto alive = weak_.weak();
  auto current = [this, alive, generation, group, isCurrent = std::move(isCurrent)] {
    return alive && !closed_ && openGeneration_.isCurrent(generation) && state_.layout.activeGroupId() == group &&
           (!isCurrent || isCurrent());
  };
  return openDocumentAsync(std::move(displayName), std::move(pathKey), reveal, preferExisting, std::move(current));
}

awaitable<bool> EditorSessionBloc::openDocumentAsync(std::string displayName, std::string pathKey,
                                                     std::optional<Reveal> reveal, bool preferExisting,
                                                     std::function<bool()> current) {
  if (!current()) co_return false;
  const auto alive = weak_.weak();
  const auto languageId = tarvikLanguageIdOf(displayName);
  const auto outcome = co_await openDocumentInto(displayName, current, languageId, openUseCase_, pathKey, registry_);
  if (!alive || !current()) co_return false;
  const EditorTabId tab = EditorFileTabId{pathKey};
  co_return std::visit(
      platform::Overloaded{
          [&](const DocumentImageOpened& image) {
            mru_.touch(tab);
            EditorDocumentSummary extra{pathKey, displayName, std::nullopt, std::nullopt, std::nullopt,
                                        image.absolutePath};
            auto next = summarise({.extra = extra});
            next.layout = opened(next.layout, tab, preferExisting);
            emit(std::move(next));
            return true;
          },
          [&](const DocumentOpenFailed& failed) {
            mru_.touch(tab);
            EditorDocumentSummary extra{pathKey, displayName, failed.message, std::nullopt, std::nullopt,
                                        std::nullopt};
            auto next = summarise({.extra = extra});
            next.layout = opened(next.layout, tab, preferExisting);
            emit(std::move(next));
            return false;
          },
          [&](const DocumentOpened& opened_) {
            mru_.touch(tab);
            if (reveal) opened_.document->revealAt(reveal->line, reveal->column);
            auto next = summarise({});
            next.layout = opened(next.layout, tab, preferExisting);
            emit(std::move(next));
            return true;
          },
          [](const DocumentOpenCancelled&) { return false; },
      },
      outcome);
}

awaitable<HumanWriteResult> EditorSessionBloc::saveDocument(std::string pathKey) {
  const auto document = registry_.find(pathKey);
  if (!document) co_return HumanWriteFailed{HumanWriteRefusal::invalidPath, "열려 있지 않은 문서입니다"};
  const auto alive = weak_.weak();
  const std::string text = document->controller().text();
  auto expected = document->buffer().diskHash;
  // A file that went outside is written again, unless something took its place.
  const auto change = document->buffer().externalChange;
  const bool gone = change == DocumentExternalChange::deleted || change == DocumentExternalChange::renamed;
  if (gone) expected = std::string(kNoFileOnDisk);
  auto result = co_await saveUseCase_.call(pathKey, text, expected);
  if (!alive || closed_ || registry_.find(pathKey) != document) co_return result;
  if (const auto* applied = std::get_if<HumanWriteApplied>(&result)) {
    document->markSavedAs(applied->diskHash, text);
    if (gone && document->buffer().externalChange == change) document->markExternalChange(DocumentExternalChange::none);
    emit(summarise({.clearSaveFailureOf = pathKey}));
  } else {
    const auto& failed = std::get<HumanWriteFailed>(result);
    emit(summarise({.saveFailure = std::pair{pathKey, failed.message}}));
  }
  co_return result;
}

void EditorSessionBloc::applyOutcome(const std::string& pathKey, const ExternalChangeOutcome& outcome) {
  const auto document = registry_.find(pathKey);
  if (!document) return;
  std::visit(platform::Overloaded{
                 [&](const ExternalChangeReloaded& r) {
                   document->replaceWithDiskContent(r.diskHash, r.text);
                   emit(summarise({.clearReloadFailureOf = pathKey}));
                 },
                 [&](const ExternalChangeNeedsChoice&) {
                   document->markExternalChange(DocumentExternalChange::modified);
                   emit(summarise({}));
                 },
                 [&](const ExternalChangePending& p) {
                   document->markExternalChange(p.change);
                   emit(summarise({}));
                 },
                 [&](const ExternalChangeReloadFailed& f) {
                   document->markExternalChange(DocumentExternalChange::modified);
                   emit(summarise({.reloadFailure = std::pair{pathKey, f.message}}));
                 },
             },
             outcome);
}

awaitable<void> EditorSessionBloc::onExternalChange(FileChange change) {
  const auto alive = weak_.weak();
  const auto document = registry_.find(change.path);
  if (!document) co_return;
  auto replaced = [&] { return !alive || closed_ || registry_.find(change.path) != document; };
  // The file as read here, for a later choice to keep the edits over it.
  std::optional<std::string> seen;
  if (change.kind == FileChangeKind::modified && document->hasUnsavedChanges()) {
    const auto read = co_await reloadUseCase_.call(change.path);
    if (replaced()) co_return;
    if (const auto* text = std::get_if<DocumentRead>(&read)) {
      if (document->buffer().diskHash == text->diskHash &&
          document->buffer().externalChange == DocumentExternalChange::none) {
        co_return;
      }
      seen = text->diskHash;
    }
  }
  const bool unsaved = document->hasUnsavedChanges();
  const auto outcome = co_await applyExternalChange(change, unsaved, reloadUseCase_);
  if (replaced()) co_return;
  if (const auto* reloaded = std::get_if<ExternalChangeReloaded>(&outcome)) {
    const auto& buffer = document->buffer();
    if (buffer.diskHash == reloaded->diskHash && buffer.externalChange == DocumentExternalChange::none) co_return;
    if (document->hasUnsavedChanges()) {
      seen = reloaded->diskHash;
      applyOutcome(change.path, ExternalChangeNeedsChoice{});
    } else {
      applyOutcome(change.path, outcome);
    }
  } else {
    applyOutcome(change.path, outcome);
  }
  if (seen && document->buffer().externalChange == DocumentExternalChange::modified) {
    changedOnDisk_[change.path] = *seen;
  } else {
    changedOnDisk_.erase(change.path);
  }
}

awaitable<void> EditorSessionBloc::onReload(std::string pathKey) {
  const auto document = registry_.find(pathKey);
  if (!document) co_return;
  const auto alive = weak_.weak();
  const auto outcome = co_await reloadFromDisk(pathKey, reloadUseCase_);
  // A document closed and opened again meanwhile holds newer text than this choice saw.
  if (!alive || closed_ || registry_.find(pathKey) != document) co_return;
  changedOnDisk_.erase(pathKey);
  applyOutcome(pathKey, outcome);
}

awaitable<void> EditorSessionBloc::followRename(std::string oldPath, std::string newPath) {
  struct Move {
    std::string from;
    std::string to;
  };
  std::vector<Move> moves;
  for (const auto& s : state_.openDocuments) {
    if (s.pathKey == oldPath || s.pathKey.rfind(oldPath + "/", 0) == 0) {
      moves.push_back({s.pathKey, newPath + s.pathKey.substr(oldPath.size())});
    }
  }
  if (moves.empty()) co_return;
  const auto alive = weak_.weak();
  std::vector<DocumentReadResult> reads;
  for (const auto& move : moves) reads.push_back(co_await reloadUseCase_.call(move.to));
  if (!alive || closed_) co_return;

  const auto layout = state_.layout;
  std::map<std::string, std::string> applied;
  std::map<std::string, EditorDocumentSummary> previews;
  suppressSync_ = true;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const auto& move = moves[i];
    const auto document = registry_.find(move.from);
    const auto name = baseNameOf(move.to);
    if (!document) {
      const auto* image = std::get_if<DocumentImageRead>(&reads[i]);
      const auto* summary = state_.summaryOf(move.from);
      if (!image || !summary || !summary->imagePath) continue;
      previews[move.from] = EditorDocumentSummary{move.to, name, std::nullopt, std::nullopt, std::nullopt,
                                                  image->absolutePath};
    } else {
      const auto* text = std::get_if<DocumentRead>(&reads[i]);
      if (!text) continue;
      // Another document already holds the new key (its file was deleted outside):
      // re-keying would drop this one's text, so it keeps its old key.
      if (registry_.find(move.to)) continue;
      const auto kept = document->controller().text();
      const auto selection = document->controller().selection();
      registry_.release(move.from, true);
      auto renamed = registry_.open(text->diskHash, name, tarvikLanguageIdOf(name), move.to, kept);
      renamed->controller().setSelection(selection);
      renamed->settleNow();
    }
    mru_.replace(EditorFileTabId{move.from}, EditorFileTabId{move.to});
    applied[move.from] = move.to;
  }
  suppressSync_ = false;
  if (applied.empty()) co_return;
  emit(summarise({.layout = layout.rename(applied), .renamedPreviews = std::move(previews)}));
}

// ---------------------------------------------------------------------------------------

std::vector<EditorTabData> EditorSessionBloc::editorTabsOfGroup(const EditorSessionState& state,
                                                                const DocumentBufferRegistry& registry,
                                                                const EditorGroup& group, const ToolTabBuilder& toolTab,
                                                                const ImagePreviewBuilder& imagePreview) {
  std::vector<EditorTabData> out;
  for (const auto& tab : group.tabs) {
    if (const auto* tool = std::get_if<EditorToolTabId>(&tab)) {
      if (toolTab) out.push_back(toolTab(*tool));
      continue;
    }
    const auto& key = std::get<EditorFileTabId>(tab).pathKey;
    const auto* summary = state.summaryOf(key);
    const auto document = registry.find(key);
    EditorTabData data{tab, summary ? summary->displayName : key, EditorTabLoading{}};
    data.isDirty = state.dirtyPathKeys.contains(key);
    if (summary) {
      data.saveFailure = summary->saveFailure;
      data.reloadFailure = summary->reloadFailure;
    }
    if (document) {
      data.externalChange = document->buffer().externalChange;
      data.languageId = document->buffer().languageId;
    }
    if (summary && summary->openFailure) {
      data.body = EditorTabUnreadable{*summary->openFailure};
    } else if (summary && summary->imagePath) {
      data.body = EditorTabWidget{imagePreview ? imagePreview(*summary->imagePath) : nullptr, summary->imagePath};
    } else if (document) {
      data.body = EditorTabReady{&document->controller(), &document->revealedLine()};
    }
    out.push_back(std::move(data));
  }
  return out;
}

int EditorSessionBloc::activeIndexOfGroup(const EditorGroup& group) {
  if (!group.active) return 0;
  const auto it = std::find(group.tabs.begin(), group.tabs.end(), *group.active);
  return it == group.tabs.end() ? 0 : static_cast<int>(it - group.tabs.begin());
}

}  // namespace tarvik
