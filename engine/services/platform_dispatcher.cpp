#include "engine/services/platform_dispatcher.hpp"

#include "platform/base/overloaded.hpp"

#include <map>
#include <utility>

namespace tarvik::engine {

struct PlatformDispatcher::FocusListeners {
  std::map<int, std::function<void(bool)>> listeners;
  int next = 0;
};

PlatformDispatcher::PlatformDispatcher() : focusListeners_(std::make_shared<FocusListeners>()) {}

PlatformDispatcher::~PlatformDispatcher() {
  if (client_ && textInputHost_) textInputHost_->hide();
}

void PlatformDispatcher::handlePointerEvent(const PointerEvent& event) {
  if (onPointerEvent) onPointerEvent(event);
}

bool PlatformDispatcher::handleKeyEvent(const KeyEvent& event) { return onKeyEvent ? onKeyEvent(event) : false; }

void PlatformDispatcher::handleTextInput(const TextInputEvent& event) {
  if (!client_) return;
  std::visit(platform::Overloaded{
                 [&](const TextCommitEvent& e) { client_->commitText(e); },
                 [&](const TextComposingEvent& e) { client_->updateComposing(e); },
             },
             event);
}

DropOperation PlatformDispatcher::handleDropEvent(const DropEvent& event) {
  return onDropEvent ? onDropEvent(event) : DropOperation::none;
}

void PlatformDispatcher::handleWindowFocus(bool focused) {
  if (focused == windowFocused_) return;
  windowFocused_ = focused;
  auto copy = focusListeners_->listeners;
  for (auto& [id, listener] : copy)
    if (focusListeners_->listeners.count(id)) listener(focused);
}

platform::Subscription PlatformDispatcher::addWindowFocusListener(std::function<void(bool)> listener) {
  const int id = focusListeners_->next++;
  focusListeners_->listeners.emplace(id, std::move(listener));
  std::weak_ptr<FocusListeners> weak = focusListeners_;
  return platform::Subscription([weak, id] {
    if (auto shared = weak.lock()) shared->listeners.erase(id);
  });
}

void PlatformDispatcher::setTextInputHost(TextInputHost* host) {
  if (host == textInputHost_) return;
  if (textInputHost_ && client_) textInputHost_->hide();
  textInputHost_ = host;
  if (textInputHost_ && client_) textInputHost_->show(clientConfiguration_);
}

void PlatformDispatcher::setClipboard(Clipboard* clipboard) { clipboard_ = clipboard; }

Clipboard& PlatformDispatcher::clipboard() {
  if (clipboard_) return *clipboard_;
  if (!fallbackClipboard_) fallbackClipboard_ = std::make_unique<MemoryClipboard>();
  return *fallbackClipboard_;
}

void PlatformDispatcher::setMouseCursorHost(MouseCursorHost* host) { cursorHost_ = host; }

void PlatformDispatcher::setClock(platform::Clock* clock) { clock_ = clock; }

void PlatformDispatcher::setTextInputClient(TextInputClient* client, const TextInputConfiguration& configuration) {
  const bool changed = client != client_ || !(configuration == clientConfiguration_);
  TextInputClient* previous = std::exchange(client_, client);
  clientConfiguration_ = configuration;
  if (previous && previous != client) previous->connectionClosed();
  if (changed && textInputHost_ && client_ == client && client_) textInputHost_->show(configuration);
}

void PlatformDispatcher::clearTextInputClient(TextInputClient* client) {
  if (!client_ || client_ != client) return;
  client_ = nullptr;
  if (textInputHost_) textInputHost_->hide();
}

void PlatformDispatcher::setCandidateRect(const Rect& rect) {
  if (client_ && textInputHost_) textInputHost_->setCandidateRect(rect);
}

void PlatformDispatcher::finishComposing() {
  if (textInputHost_) textInputHost_->finishComposing();
}

}  // namespace tarvik::engine
