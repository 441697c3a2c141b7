#include "app/editor/web/monaco_surface_core.hpp"

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/editor_document.hpp"
#include "app/editor/web/monaco_host.hpp"
#include "app/editor/web/monaco_interaction_controller.hpp"
#include "app/editor/web/monaco_page.hpp"
#include "app/editor/web/monaco_surface_detail.hpp"
#include "app/editor/web/monaco_surface_edit_snapshot.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarvik {

namespace monaco_surface_detail {

void logMonaco(const std::string& text) {
  platform::logWarning("tarvik.monaco", "tarvik.monaco: " + text);
}

nlohmann::json parseAnswer(const std::string& text) {
  return nlohmann::json::parse(text, nullptr, false);
}

PageSnapshot decodeSnapshot(const std::string& answer) {
  const auto value = parseAnswer(answer);
  if (!value.is_object() || !value.contains("text") || !value["text"].is_string() || !value.contains("version") ||
      !value["version"].is_number_integer()) {
    throw platform::StateError("The native editor did not return a model snapshot.");
  }
  return {value["text"].get<std::string>(), value["version"].get<std::int64_t>()};
}

int codePointLength(std::string_view line) {
  return static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

int utf16Column(std::string_view line, int codePoints) {
  int units = 0;
  int seen = 0;
  for (std::size_t i = 0; i < line.size() && seen < codePoints;) {
    const auto lead = static_cast<unsigned char>(line[i]);
    const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += width == 4 ? 2 : 1;
    i += width;
    ++seen;
  }
  return units;
}

CodeLineSelection clampSelection(CodeLineSelection selection, const std::vector<std::string>& lines) {
  auto clampPosition = [&](int& index, int& offset) {
    const int last = static_cast<int>(lines.size()) - 1;
    index = std::clamp(index, 0, std::max(last, 0));
    offset = std::clamp(offset, 0, codePointLength(lines[static_cast<std::size_t>(index)]));
  };
  clampPosition(selection.baseIndex, selection.baseOffset);
  clampPosition(selection.extentIndex, selection.extentOffset);
  return selection;
}

void writeControllerText(CodeLineEditingController& controller, const std::string& text) {
  CodeLineEditingValue value;
  value.lines = CodeLineEditingController::splitLines(text);
  value.selection = clampSelection(controller.selection(), value.lines);
  controller.runRevocableReplace(std::move(value));
}

bool isSettled(const NativeTransaction& tx) {
  switch (tx.outcome) {
    case NativeOutcome::rejected:
    case NativeOutcome::rolledBack:
    case NativeOutcome::rollbackConflict:
      return true;
    case NativeOutcome::applied:
      return tx.acknowledged;
    case NativeOutcome::unresolved:
      return false;
  }
  return false;
}

/// Takes a page's Operation record into `tx`; anything else leaves the outcome unknown.
void decodeOutcome(NativeTransaction& tx, const std::string& answer) {
  const auto value = parseAnswer(answer);
  if (!value.is_object() || value.value("id", nlohmann::json()) != tx.id ||
      value.value("uri", nlohmann::json()) != tx.uri || !value.contains("status") || !value["status"].is_string()) {
    throw TarvikMonacoTransactionUnresolved(tx.id);
  }
  static constexpr std::pair<std::string_view, NativeOutcome> kNames[] = {
      {"unresolved", NativeOutcome::unresolved},
      {"rejected", NativeOutcome::rejected},
      {"applied", NativeOutcome::applied},
      {"rolledBack", NativeOutcome::rolledBack},
      {"rollbackConflict", NativeOutcome::rollbackConflict},
  };
  const std::string status = value["status"].get<std::string>();
  auto it = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return n.first == status; });
  if (it == std::end(kNames)) throw TarvikMonacoTransactionUnresolved(tx.id);
  const bool needsVersion = it->second == NativeOutcome::applied || it->second == NativeOutcome::rolledBack;
  const bool hasVersion = value.contains("version") && value["version"].is_number_integer();
  if (needsVersion && !hasVersion) throw TarvikMonacoTransactionUnresolved(tx.id);
  tx.outcome = it->second;
  tx.version = hasVersion ? std::optional<std::int64_t>(value["version"].get<std::int64_t>()) : std::nullopt;
}

std::string markersSignature(const EditorGutterMarks& marks) {
  std::string out;
  for (const auto& [line, mark] : marks) {
    if (!out.empty()) out += '\n';
    out += std::to_string(line) + ":" + (mark.severity == EditorGutterSeverity::warning ? "warning" : "error") + ":" +
           mark.message;
  }
  return out;
}

std::vector<TarvikMonacoSurfaceCore*>& liveSurfaces() {
  static std::vector<TarvikMonacoSurfaceCore*> live;
  return live;
}

std::uint64_t nextTransactionNumber() {
  static std::uint64_t counter = 0;
  return ++counter;
}

}  // namespace monaco_surface_detail

using namespace monaco_surface_detail;
using platform::StateError;
using platform::errorText;

TarvikMonacoSurfaceCore::TarvikMonacoSurfaceCore(boost::asio::any_io_executor executor, platform::Clock& clock,
                                                 TarvikMonacoSurfaceInputs inputs)
    : executor_(std::move(executor)), clock_(clock), inputs_(std::move(inputs)), shared_(std::make_shared<Shared>(executor_)) {
  liveSurfaces().push_back(this);
  if (inputs_.interactionController) inputs_.interactionController->attach(*this);
}

TarvikMonacoSurfaceCore::~TarvikMonacoSurfaceCore() {
  weak_.invalidate();
  disposed_ = true;
  shared_->tasks.cancelAll();
  ++generation_;
  if (!shared_->ready.isReady()) shared_->ready.set(false);
  if (inputs_.interactionController) inputs_.interactionController->detach(*this);
  std::erase(liveSurfaces(), this);
  contentSubscription_.cancel();
  focusSubscription_.cancel();
  reloadSubscription_.cancel();
  for (auto& [key, mirror] : mirrors_) forgetMirror(*mirror);
  mirrors_.clear();
}

void TarvikMonacoSurfaceCore::spawnQueued(std::function<awaitable<void>()> task) {
  // The surface may be gone by the time the task's turn comes.
  auto guarded = [self = weak_.weak(), task = std::move(task)]() -> awaitable<void> {
    if (!self) co_return;
    co_await task();
  };
  shared_->tasks.spawn([](auto queued) -> awaitable<void> {
    try {
      co_await std::move(queued);
    } catch (...) {
      // Logged by the queue.
    }
  }(enqueue(std::move(guarded))));
}

bool TarvikMonacoSurfaceCore::owns(const Mirror& mirror) const {
  if (!mounted() || mirror.disposed) return false;
  auto it = mirrors_.find(mirror.pathKey);
  if (it == mirrors_.end() || it->second.get() != &mirror) return false;
  return std::any_of(inputs_.documents.begin(), inputs_.documents.end(), [&](const TarvikMonacoDocument& d) {
    return d.pathKey == mirror.pathKey && d.controller == mirror.controller;
  });
}

bool TarvikMonacoSurfaceCore::isShown(const std::string& pathKey) const {
  return mounted() && inputs_.activePath == pathKey && shownPath_ == pathKey;
}

std::optional<std::string> TarvikMonacoSurfaceCore::uriOf(const std::string& pathKey) const {
  auto it = mirrors_.find(pathKey);
  if (it == mirrors_.end()) return std::nullopt;
  return it->second->uri;
}

awaitable<std::string> TarvikMonacoSurfaceCore::evaluate(std::string expression) {
  if (!host_) throw StateError("The native editor was closed.");
  co_return co_await host_->evaluate(std::move(expression));
}

awaitable<void> TarvikMonacoSurfaceCore::installBridge() {
  co_await evaluate(std::string(tarvikMonacoInstallScript()));
}

awaitable<void> TarvikMonacoSurfaceCore::installBridgeOrLog() {
  try {
    co_await installBridge();
  } catch (const std::exception& error) {
    logMonaco("다리를 심지 못했다 — " + errorText(error));
  }
}

void TarvikMonacoSurfaceCore::setInputs(TarvikMonacoSurfaceInputs inputs) {
  if (inputs.activePath != inputs_.activePath || (inputs_.hasFocusNode && !inputs.hasFocusNode)) ++generation_;
  if (inputs.interactionController != inputs_.interactionController) {
    if (inputs_.interactionController) inputs_.interactionController->detach(*this);
    if (inputs.interactionController) inputs.interactionController->attach(*this);
  }
  inputs_ = std::move(inputs);
  if (host_) spawnQueued([this] { return sync(); });
}

void TarvikMonacoSurfaceCore::pageReady(TarvikMonacoHost& host) {
  if (!mounted()) return;
  host_ = &host;
  shared_->tasks.spawn([](TarvikMonacoSurfaceCore* self) -> awaitable<void> {
    auto weak = self->weak_.weak();
    try {
      co_await self->readiness();
    } catch (...) {
      if (weak && !weak->shared_->ready.isReady()) weak->shared_->ready.fail(std::current_exception());
      logMonaco(errorText(std::current_exception()));
    }
  }(this));
}

void TarvikMonacoSurfaceCore::bootFailed(std::exception_ptr error) {
  if (!shared_->ready.isReady()) shared_->ready.fail(error);
  logMonaco(errorText(error));
}

awaitable<void> TarvikMonacoSurfaceCore::readiness() {
  auto self = weak_.weak();
  co_await installBridgeOrLog();
  if (!self) co_return;
  auto save = platform::bindWeak(self, [](TarvikMonacoSurfaceCore& s) {
    s.shared_->tasks.spawn([](TarvikMonacoSurfaceCore* c) -> awaitable<void> {
      try {
        co_await c->saveShown();
      } catch (...) {
        // Logged by the queue.
      }
    }(&s));
  });
  std::function<void()> onSave = std::move(save);
  co_await host_->addAction("tarvik.save", "저장", std::move(onSave));

  if (!self) co_return;
  contentSubscription_ = host_->onContentChanged(
      platform::bindWeak(self, [](TarvikMonacoSurfaceCore& s, const std::optional<std::string>& uri) { s.onPageContent(uri); }));
  focusSubscription_ = host_->onFocusChanged(platform::bindWeak(self, [](TarvikMonacoSurfaceCore& s, bool focused) {
    if (focused && s.inputs_.onFocused) s.inputs_.onFocused();
  }));
  reloadSubscription_ = host_->onReloaded(platform::bindWeak(self, [](TarvikMonacoSurfaceCore& s) { s.onPageReload(); }));
  try {
    auto queued1 = [this] { return sync(); };
    co_await enqueue(std::move(queued1));
  } catch (...) {
    if (self && !shared_->ready.isReady()) shared_->ready.fail(std::current_exception());
    throw;
  }
  if (!self) co_return;
  if (!shared_->ready.isReady()) shared_->ready.set(mounted());
}

awaitable<bool> TarvikMonacoSurfaceCore::ready() {
  auto result = shared_->ready;
  co_return co_await result.get();
}

void TarvikMonacoSurfaceCore::forgetMirror(Mirror& mirror) {
  mirror.disposed = true;
  mirror.debounce.cancel();
  mirror.listener.cancel();
  if (inputs_.historyHandoff) inputs_.historyHandoff->unregisterSurface(inputs_.scope, mirror.pathKey, this);
}

awaitable<void> TarvikMonacoSurfaceCore::sync() {
  auto self = weak_.weak();
  if (!host_ || !mounted()) co_return;
  std::vector<std::string> keys;
  for (const auto& [key, mirror] : mirrors_) keys.push_back(key);
  for (const auto& key : keys) {
    auto it = mirrors_.find(key);
    if (it == mirrors_.end()) continue;
    MirrorRef mirror = it->second;
    const bool offered = std::any_of(inputs_.documents.begin(), inputs_.documents.end(), [&](const TarvikMonacoDocument& d) {
      return d.pathKey == key && d.controller == mirror->controller;
    });
    if (offered) continue;
    co_await disposeMirror(mirror, true);
    if (!self) co_return;
  }
  for (const TarvikMonacoDocument& document : std::vector<TarvikMonacoDocument>(inputs_.documents)) {
    if (mirrors_.contains(document.pathKey) || !document.controller) continue;
    co_await openMirror(document);
    if (!self || !mounted()) co_return;
  }
  if (inputs_.activePath && shownPath_ != inputs_.activePath) {
    if (auto it = mirrors_.find(*inputs_.activePath); it != mirrors_.end()) {
      MirrorRef mirror = it->second;
      co_await host_->activateModel(mirror->uri);
      if (!self || !mounted()) co_return;
      shownPath_ = mirror->pathKey;
      if (mirror->needsReveal && !mirror->disposed) {
        std::function<bool()> always;
        co_await reveal(mirror->pathKey, std::move(always));
      }
      if (!self) co_return;
    }
  }
  co_await applyMarkers();
}

awaitable<void> TarvikMonacoSurfaceCore::disposeMirror(MirrorRef mirror, bool closeModel) {
  auto self = weak_.weak();
  if (mirror->debounce.active()) {
    mirror->debounce.cancel();
    try {
      co_await pull(mirror);
    } catch (const std::exception& error) {
      logMonaco(errorText(error));
    }
    if (!self) co_return;
  }
  if (auto it = mirrors_.find(mirror->pathKey); it != mirrors_.end() && it->second == mirror) mirrors_.erase(it);
  forgetMirror(*mirror);
  if (shownPath_ == mirror->pathKey) shownPath_.reset();
  if (closeModel) co_await host_->closeModel(mirror->uri);
}

awaitable<void> TarvikMonacoSurfaceCore::openMirror(TarvikMonacoDocument document) {
  auto self = weak_.weak();
  CodeLineEditingController& controller = *document.controller;
  const std::string text = controller.text();
  const std::string uri = tarvikMonacoUriOf(document.path);
  co_await host_->openModel(tarvikMonacoLanguageOf(document.path), text, uri);
  if (!self || !mounted()) co_return;
  PageSnapshot snapshot = decodeSnapshot(co_await evaluate(bridgeCall("readSnapshot", tarvikJsonString(uri))));
  if (!self || !mounted()) co_return;
  auto mirror = std::make_shared<Mirror>();
  mirror->pathKey = document.pathKey;
  mirror->uri = uri;
  mirror->controller = &controller;
  mirror->text = text;
  mirror->version = snapshot.version;
  mirror->selection = controller.selection();
  mirror->needsReveal = true;
  mirror->listener = controller.addListener(platform::bindWeak(
      self, [weakMirror = std::weak_ptr<Mirror>(mirror)](TarvikMonacoSurfaceCore& s) {
        if (auto m = weakMirror.lock()) s.onControllerChanged(m);
      }));
  mirrors_[document.pathKey] = mirror;
  if (inputs_.historyHandoff) {
    inputs_.historyHandoff->registerSurface(inputs_.scope, document.pathKey, this);
    if (auto history = inputs_.historyHandoff->mailbox().take(inputs_.scope, document.pathKey)) {
      try {
        co_await evaluate(bridgeCall("importHistory", tarvikJsonString(uri), history->toJson()));
        if (!self) co_return;
        mirror->version =
            decodeSnapshot(co_await evaluate(bridgeCall("readSnapshot", tarvikJsonString(uri)))).version;
      } catch (const std::exception& error) {
        logMonaco("이력을 이어 받지 못했다 — " + errorText(error));
      }
      if (!self) co_return;
    }
  }
  // The document may have changed while the model was being opened.
  if (!mirror->disposed && controller.text() != mirror->text) {
    spawnQueued([this, mirror, next = controller.text()] { return applyText(mirror, next); });
  }
}

void TarvikMonacoSurfaceCore::onControllerChanged(const MirrorRef& mirror) {
  if (mirror->disposed) return;
  CodeLineEditingController& controller = *mirror->controller;
  if (mirror->committing) {
    std::string text = controller.text();
    mirror->pendingText = text == mirror->text ? std::nullopt : std::optional<std::string>(std::move(text));
    return;
  }
  if (mirror->applying) return;
  std::string text = controller.text();
  if (text == mirror->text) {
    if (controller.selection() == mirror->selection) return;
    mirror->selection = controller.selection();
    mirror->needsReveal = true;
    const std::uint64_t generation = ++generation_;
    if (inputs_.activePath == mirror->pathKey) {
      auto self = weak_.weak();
      spawnQueued([this, self, key = mirror->pathKey, generation] {
        return reveal(key, [self, generation] { return self && self->generation_ == generation; });
      });
    }
    return;
  }
  spawnQueued([this, mirror, text = std::move(text)] { return applyText(mirror, text); });
}

void TarvikMonacoSurfaceCore::onPageContent(const std::optional<std::string>& uri) {
  if (!uri) return;
  for (auto& [key, mirror] : mirrors_) {
    if (mirror->uri != *uri) continue;
    mirror->pageChanged = true;
    startDebounce(mirror);
    return;
  }
}

void TarvikMonacoSurfaceCore::startDebounce(const MirrorRef& mirror) {
  mirror->debounce = clock_.callAfter(kPullDelay, platform::bindWeak(weak_.weak(), [mirror](TarvikMonacoSurfaceCore& s) {
    mirror->debounce.release();
    s.spawnQueued([&s, mirror] { return s.pull(mirror); });
  }));
}

awaitable<void> TarvikMonacoSurfaceCore::pull(MirrorRef mirror) {
  auto self = weak_.weak();
  if (mirror->disposed || mirror->committing) co_return;
  if (mirror->pendingText && mirror->controller->text() != mirror->text) {
    co_await applyText(mirror, mirror->controller->text());
    if (!self) co_return;
  }
  mirror->pageChanged = false;
  PageSnapshot page = decodeSnapshot(co_await evaluate(bridgeCall("readSnapshot", tarvikJsonString(mirror->uri))));
  if (!self || mirror->disposed || mirror->committing) co_return;
  CodeLineEditingController& controller = *mirror->controller;
  const std::string shared = controller.text();
  if (shared != mirror->text && shared != page.text) {
    throw StateError("Shared and native edits diverged. Neither edit was overwritten.");
  }
  mirror->version = page.version;
  if (page.text == mirror->text) co_return;
  mirror->text = page.text;
  mirror->applying = true;
  try {
    writeControllerText(controller, page.text);
  } catch (...) {
    mirror->applying = false;
    mirror->selection = controller.selection();
    throw;
  }
  mirror->applying = false;
  mirror->selection = controller.selection();
}

awaitable<void> TarvikMonacoSurfaceCore::applyText(MirrorRef mirror, std::string requested) {
  auto self = weak_.weak();
  if (!owns(*mirror)) co_return;
  CodeLineEditingController& controller = *mirror->controller;
  if (mirror->committing) {
    mirror->pendingText = controller.text();
    co_return;
  }
  if (controller.text() != requested) co_return;
  if (requested == mirror->text) {
    mirror->pendingText.reset();
    co_return;
  }
  std::optional<PageSnapshot> answer;
  if (owns(*mirror) && controller.text() == requested && !mirror->transaction) {
    const std::string reply = co_await evaluate(bridgeCall(
        "applyText", tarvikJsonString(mirror->uri), std::to_string(mirror->version), tarvikJsonString(mirror->text),
                      tarvikJsonString(requested)));
    if (!self) co_return;
    if (parseAnswer(reply).is_object()) answer = decodeSnapshot(reply);
  }
  if (!answer) throw StateError("Native input changed before the buffer broadcast.");
  mirror->text = answer->text;
  mirror->version = answer->version;
  if (!mirror->disposed && controller.text() != requested) {
    mirror->pendingText = controller.text();
  } else {
    mirror->pendingText.reset();
  }
  if (mirror->pageChanged) spawnQueued([this, mirror] { return pull(mirror); });
}

awaitable<void> TarvikMonacoSurfaceCore::reveal(std::string pathKey, std::function<bool()> current) {
  auto self = weak_.weak();
  auto stillCurrent = [&] { return self && (!current || current()) && isShown(pathKey); };
  if (!host_ || !stillCurrent()) co_return;
  auto it = mirrors_.find(pathKey);
  if (it == mirrors_.end()) co_return;
  MirrorRef mirror = it->second;
  const CodeLineSelection selection = mirror->selection;
  const auto& lines = mirror->controller->lines();
  auto column = [&](int index, int offset) {
    if (index < 0 || index >= static_cast<int>(lines.size())) return offset + 1;
    return utf16Column(lines[static_cast<std::size_t>(index)], offset) + 1;
  };
  co_await host_->setSelection(selection.baseIndex + 1, column(selection.baseIndex, selection.baseOffset),
                               selection.extentIndex + 1, column(selection.extentIndex, selection.extentOffset));
  if (!stillCurrent()) co_return;
  co_await installBridge();
  if (!stillCurrent()) co_return;
  co_await evaluate(bridgeCall("revealLine", tarvikJsonString(mirror->uri), std::to_string(selection.baseIndex + 1)));
  if (!self) co_return;
  mirror->needsReveal = false;
}

awaitable<void> TarvikMonacoSurfaceCore::applyMarkers() {
  auto self = weak_.weak();
  for (const auto& [key, mirror] : std::map<std::string, MirrorRef>(mirrors_)) {
    if (mirror->disposed) continue;
    auto entry = inputs_.diagnostics.find(key);
    const EditorGutterMarks marks = entry == inputs_.diagnostics.end() ? EditorGutterMarks{} : entry->second;
    std::string signature = markersSignature(marks);
    if (mirror->markersKey == signature) continue;
    mirror->markersKey = signature;
    std::vector<TarvikMonacoMarker> markers;
    for (const auto& [line, mark] : marks) {
      markers.push_back({line + 1, 1, line + 1, 1048576, mark.message,
                         mark.severity == EditorGutterSeverity::warning ? "warning" : "error", "Dart"});
    }
    co_await host_->setMarkers(mirror->uri, "tarvik", std::move(markers));
    if (!self) co_return;
  }
}

awaitable<void> TarvikMonacoSurfaceCore::saveShown() {
  auto self = weak_.weak();
  if (!shownPath_) co_return;
  auto it = mirrors_.find(*shownPath_);
  if (it == mirrors_.end()) co_return;
  MirrorRef mirror = it->second;
  const std::string pathKey = *shownPath_;
  mirror->debounce.cancel();
  auto queued2 = [this, mirror] { return pull(mirror); };
  co_await enqueue(std::move(queued2));
  if (!self) co_return;
  if (inputs_.onSave) inputs_.onSave(pathKey);
}

void TarvikMonacoSurfaceCore::onPageReload() {
  for (auto& [key, mirror] : mirrors_) forgetMirror(*mirror);
  mirrors_.clear();
  shownPath_.reset();
  spawnQueued([this]() -> awaitable<void> {
    auto self = weak_.weak();
    co_await installBridgeOrLog();
    if (!self) co_return;
    co_await sync();
  });
}

awaitable<void> TarvikMonacoSurfaceCore::flushPendingInput(std::string pathKey) {
  auto self = weak_.weak();
  const bool isReady = co_await ready();
  if (!isReady || !self || !mounted()) co_return;
  auto queued3 = [this, self, pathKey]() -> awaitable<void> {
    if (!self || !mounted()) throw StateError("The native editor was closed.");
    auto it = mirrors_.find(pathKey);
    if (it == mirrors_.end() || it->second->disposed) {
      const bool offered = std::any_of(inputs_.documents.begin(), inputs_.documents.end(),
                                       [&](const TarvikMonacoDocument& d) { return d.pathKey == pathKey; });
      if (offered) throw StateError("The native model is not ready for " + pathKey + ".");
      co_return;
    }
    MirrorRef mirror = it->second;
    mirror->debounce.cancel();
    if (auto tx = mirror->transaction; tx && mirror->committing) {
      co_await compensateTransaction(mirror, tx);
      if (!self) co_return;
      releaseTransaction(mirror, tx);
    }
    co_await pull(mirror);
  };
  co_await enqueue(std::move(queued3));
}

awaitable<std::optional<TarvikMonacoSurfaceEditSnapshot>> TarvikMonacoSurfaceCore::captureDocument(std::string pathKey) {
  auto self = weak_.weak();
  const bool isReady = co_await ready();
  if (!isReady || !self || !mounted()) co_return std::nullopt;
  auto queued4 = [this, self, pathKey]() -> awaitable<std::optional<TarvikMonacoSurfaceEditSnapshot>> {
    if (!self) co_return std::nullopt;
    auto it = mirrors_.find(pathKey);
    if (it == mirrors_.end()) co_return std::nullopt;
    MirrorRef mirror = it->second;
    if (mirror->committing) throw StateError("A native commit is in progress.");
    PageSnapshot page = decodeSnapshot(co_await evaluate(bridgeCall("readSnapshot", tarvikJsonString(mirror->uri))));
    if (!self || !owns(*mirror)) throw StateError("The native model was closed.");
    co_return TarvikMonacoSurfaceEditSnapshot(self, mirror, std::move(page.text), page.version);
  };
  co_return co_await enqueue(std::move(queued4));
}

awaitable<std::optional<TarvikEditorSelectionSnapshot>> TarvikMonacoSurfaceCore::captureSelection(std::string pathKey) {
  auto self = weak_.weak();
  const bool isReady = co_await ready();
  if (!isReady || !self || !mounted()) co_return std::nullopt;
  auto queued5 = [this, self, pathKey]() -> awaitable<std::optional<TarvikEditorSelectionSnapshot>> {
    if (!self) co_return std::nullopt;
    auto it = mirrors_.find(pathKey);
    if (it == mirrors_.end() || !isShown(pathKey) || it->second->committing) co_return std::nullopt;
    MirrorRef mirror = it->second;
    const std::string reply = co_await evaluate(bridgeCall("readSelection", tarvikJsonString(mirror->uri)));
    if (!self || !owns(*mirror) || !isShown(pathKey)) throw StateError("The selected native model changed.");
    const auto value = parseAnswer(reply);
    if (!value.is_object() || !value.contains("text") || !value["text"].is_string()) co_return std::nullopt;
    for (const char* field : {"version", "startLine", "startColumn", "endLine", "endColumn"}) {
      if (!value.contains(field) || !value[field].is_number_integer()) co_return std::nullopt;
    }
    co_return TarvikEditorSelectionSnapshot::make(
        value["text"].get<std::string>(), "native:" + std::to_string(value["version"].get<std::int64_t>()),
        value["startLine"].get<int>(), value["startColumn"].get<int>(), value["endLine"].get<int>(),
        value["endColumn"].get<int>());
  };
  co_return co_await enqueue(std::move(queued5));
}

awaitable<bool> TarvikMonacoSurfaceCore::navigate(std::string pathKey, int line, int column,
                                                  std::function<bool()> current) {
  auto self = weak_.weak();
  const std::uint64_t generation = ++generation_;
  auto isCurrent = [self, generation, pathKey, current] {
    return self && !self->disposed_ && self->generation_ == generation && self->inputs_.activePath == pathKey &&
           (!current || current());
  };
  const bool isReady = co_await ready();
  if (!isReady || !isCurrent()) co_return false;
  auto queued6 = [this, self, pathKey, line, column, isCurrent]() -> awaitable<bool> {
    if (!isCurrent()) co_return false;
    co_await sync();
    if (!isCurrent()) co_return false;
    auto it = mirrors_.find(pathKey);
    if (it == mirrors_.end() || it->second->disposed) co_return false;
    MirrorRef mirror = it->second;
    mirror->debounce.cancel();
    co_await pull(mirror);
    if (!isCurrent() || mirror->disposed) co_return false;
    CodeLineEditingController& controller = *mirror->controller;
    const auto& lines = controller.lines();
    const int index = std::clamp(line - 1, 0, static_cast<int>(lines.size()) - 1);
    const int offset = std::clamp(column - 1, 0, codePointLength(lines[static_cast<std::size_t>(index)]));
    const CodeLineSelection selection = CodeLineSelection::collapsed(index, offset);
    mirror->applying = true;
    controller.setSelection(selection);
    mirror->applying = false;
    mirror->selection = selection;
    std::function<bool()> currentTest = isCurrent;
    co_await reveal(pathKey, currentTest);
    if (!isCurrent()) co_return false;
    if (isShown(pathKey)) co_await focusShown(pathKey, true, currentTest);
    co_return self && isShown(pathKey);
  };
  co_return co_await enqueue(std::move(queued6));
}

awaitable<TarvikMonacoHost*> TarvikMonacoSurfaceCore::whenReady() {
  auto self = weak_.weak();
  const bool isReady = co_await ready();
  if (!isReady || !self || !mounted()) co_return nullptr;
  auto queued7 = []() -> awaitable<void> { co_return; };
  co_await enqueue(std::move(queued7));
  co_return self ? host_ : nullptr;
}

awaitable<void> TarvikMonacoSurfaceCore::focusShown(std::string pathKey, bool userInitiated,
                                                    std::function<bool()> current) {
  auto self = weak_.weak();
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!self || !host_ || (current && !current()) || !isShown(pathKey)) co_return;
    if (inputs_.hasFocusNode && holdsToolkitFocus && !holdsToolkitFocus()) co_return;
    co_await host_->requestFocus(userInitiated);
    if (!self) co_return;
    const bool focused = co_await host_->hasFocus();
    if (focused) co_return;
  }
}

void TarvikMonacoSurfaceCore::toolkitFocusGained() {
  if (!inputs_.activePath) return;
  const std::uint64_t generation = generation_;
  auto self = weak_.weak();
  shared_->tasks.spawn([](TarvikMonacoSurfaceCore* s, platform::WeakPtr<TarvikMonacoSurfaceCore> self,
                          std::string pathKey, std::uint64_t generation) -> awaitable<void> {
    try {
      const bool isReady = co_await s->ready();
      if (!isReady || !self) co_return;
      auto queued8 = [s, self, pathKey, generation] {
        return s->focusShown(pathKey, false, [self, generation] { return self && self->generation_ == generation; });
      };
      co_await s->enqueue(std::move(queued8));
    } catch (const std::exception& error) {
      logMonaco(errorText(error));
    }
  }(this, self, *inputs_.activePath, generation));
}

bool TarvikMonacoSurfaceCore::isFirstLive() const {
  return !liveSurfaces().empty() && liveSurfaces().front() == this;
}

void TarvikMonacoSurfaceCore::pointerDownAnywhere(double x, double y) {
  const auto live = liveSurfaces();
  for (TarvikMonacoSurfaceCore* surface : live) {
    if (surface->containsPoint && surface->containsPoint(x, y)) return;
  }
  for (TarvikMonacoSurfaceCore* surface : live) {
    if (surface->host_) {
      surface->host_->releaseFocus();
      return;
    }
  }
}

awaitable<std::optional<TarvikMonacoHistory>> TarvikMonacoSurfaceCore::exportHistory(std::string pathKey) {
  // Bound before the first wait: the hand-off may hold this surface past its life.
  return [](platform::WeakPtr<TarvikMonacoSurfaceCore> self,
            std::string pathKey) -> awaitable<std::optional<TarvikMonacoHistory>> {
    if (!self) co_return std::nullopt;
    try {
      auto queued9 = [self, pathKey]() -> awaitable<std::optional<TarvikMonacoHistory>> {
        if (!self || !self->host_) co_return std::nullopt;
        auto it = self->mirrors_.find(pathKey);
        if (it == self->mirrors_.end()) co_return std::nullopt;
        MirrorRef mirror = it->second;
        if (mirror->disposed || mirror->committing) co_return std::nullopt;
        if (mirror->debounce.active()) {
          mirror->debounce.cancel();
          co_await self->pull(mirror);
          if (!self) co_return std::nullopt;
        }
        const std::string answer = co_await self->evaluate(
            bridgeCall("exportHistory", tarvikJsonString(mirror->uri), "300"));
        if (!self) co_return std::nullopt;
        const PageSnapshot page = decodeSnapshot(
            co_await self->evaluate(bridgeCall("readSnapshot", tarvikJsonString(mirror->uri))));
        if (!self) co_return std::nullopt;
        if (!mirror->disposed) mirror->version = page.version;
        co_return TarvikMonacoHistory::fromJson(answer);
      };
      co_return co_await self->enqueue(std::move(queued9));
    } catch (const std::exception& error) {
      logMonaco("이력을 꺼내지 못했다 — " + errorText(error));
    }
    co_return std::nullopt;
  }(weak_.weak(), std::move(pathKey));
}

}  // namespace tarvik
