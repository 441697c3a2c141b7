#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// A web editor page's copy of a document, captured so a change to the shared document
/// can be written into the page as one transaction: committed, then acknowledged or
/// compensated, and finally released. The web editor surface implements it; quick fixes
/// use it.
class TarvikMonacoEditSnapshot {
 public:
  virtual ~TarvikMonacoEditSnapshot() = default;

  /// The page's text at capture.
  virtual std::string text() const = 0;
  /// The surface still owns the page model the snapshot was taken from.
  virtual bool isCurrent() const = 0;
  /// Writes `next` into the page; the page's version afterwards, or none when the page
  /// refused (its text moved on) or `stillCurrent` stopped holding.
  virtual awaitable<std::optional<std::int64_t>> commit(std::string next, std::function<bool()> stillCurrent) = 0;
  /// The page and the caller now agree on `text` at `version`.
  virtual void acknowledge(const std::string& text, std::int64_t version) = 0;
  /// Undoes a committed edit in the page.
  virtual awaitable<void> compensate(std::string next, std::optional<std::int64_t> version) = 0;
  /// Ends the transaction; the page's own text flow resumes.
  virtual void release() = 0;
};

/// The page's outcome of a transaction cannot be established; callers tell it apart from
/// every other failure.
class TarvikMonacoTransactionUnresolved : public platform::StateError {
 public:
  explicit TarvikMonacoTransactionUnresolved(const std::string& id)
      : platform::StateError("Native transaction outcome is unresolved (" + id + ").") {}
};

}  // namespace tarvik
