#include "engine/services/clipboard.hpp"

#include "platform/async/awaitable.hpp"

namespace tarvik::engine {

awaitable<std::optional<std::string>> MemoryClipboard::getText() { co_return text_; }

awaitable<void> MemoryClipboard::setText(std::string text) {
  text_ = std::move(text);
  co_return;
}

}  // namespace tarvik::engine
