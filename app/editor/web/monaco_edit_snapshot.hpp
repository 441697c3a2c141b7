#pragma once

#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class TarvikMonacoSurfaceCore;
namespace monaco_surface_detail {
struct Mirror;
struct NativeTransaction;
}  // namespace monaco_surface_detail

/// The page's outcome of a transaction could not be established; callers tell it apart
/// from every other failure.
class TarvikMonacoTransactionUnresolved : public platform::StateError {
 public:
  explicit TarvikMonacoTransactionUnresolved(const std::string& id);
};

/// A page model's text captured for a change that also reaches the page: commit the new
/// text as one journaled transaction that the page applies at most once, then
/// acknowledge it (every step succeeded) or compensate it, and release it. While it is
/// open the surface holds back its own text flow for the document.
class TarvikMonacoEditSnapshot {
 public:
  TarvikMonacoEditSnapshot(platform::WeakPtr<TarvikMonacoSurfaceCore> surface,
                           std::shared_ptr<monaco_surface_detail::Mirror> mirror, std::string text,
                           std::int64_t version);
  ~TarvikMonacoEditSnapshot();
  TarvikMonacoEditSnapshot(TarvikMonacoEditSnapshot&&) noexcept;
  TarvikMonacoEditSnapshot& operator=(TarvikMonacoEditSnapshot&&) noexcept;

  /// The page model's text at capture.
  const std::string& text() const { return text_; }
  /// Whether the surface still owns the page model the snapshot was taken from.
  bool isCurrent() const;
  /// The page version after the commit, or none when the page refused (its text or
  /// version moved on) or the snapshot is no longer current.
  awaitable<std::optional<std::int64_t>> commit(std::string next, std::function<bool()> current = {});
  /// Undoes the committed edit in the page.
  awaitable<void> compensate(std::string next, std::int64_t version);
  /// The page and the caller now agree on `text` at `version`.
  void acknowledge(std::string text, std::int64_t version);
  /// Ends the transaction; the surface's text flow resumes once it is settled.
  void release();

 private:
  platform::WeakPtr<TarvikMonacoSurfaceCore> surface_;
  std::shared_ptr<monaco_surface_detail::Mirror> mirror_;
  std::string text_;
  std::int64_t version_ = 0;
  std::shared_ptr<monaco_surface_detail::NativeTransaction> transaction_;
  std::shared_ptr<bool> commitStarted_ = std::make_shared<bool>(false);
};

}  // namespace tarvik
