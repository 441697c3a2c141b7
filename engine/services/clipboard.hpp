#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <optional>
#include <string>

namespace tarvik::engine {

/// The system clipboard's text. Reading may wait for the program that owns the clipboard.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  /// The clipboard's text; none when it holds no text.
  virtual awaitable<std::optional<std::string>> getText() = 0;
  virtual awaitable<void> setText(std::string text) = 0;
};

/// A clipboard inside the process: the headless host's, and the fallback when a host
/// offers none.
class MemoryClipboard final : public Clipboard {
 public:
  awaitable<std::optional<std::string>> getText() override;
  awaitable<void> setText(std::string text) override;
  const std::optional<std::string>& text() const { return text_; }

 private:
  std::optional<std::string> text_;
};

}  // namespace tarvik::engine
