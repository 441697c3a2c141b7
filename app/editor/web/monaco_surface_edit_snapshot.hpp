#pragma once

#include "app/editor/tarvik_monaco_edit_snapshot.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/weak_ptr.hpp"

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

/// The edit snapshot a web editor surface hands out: a page model's text captured for a
/// change that also reaches the page. The new text is committed as one journaled
/// transaction that the page applies at most once, then acknowledged (every step
/// succeeded) or compensated, and released. While it is open the surface holds back its
/// own text flow for the document.
class TarvikMonacoSurfaceEditSnapshot final : public TarvikMonacoEditSnapshot {
 public:
  TarvikMonacoSurfaceEditSnapshot(platform::WeakPtr<TarvikMonacoSurfaceCore> surface,
                                  std::shared_ptr<monaco_surface_detail::Mirror> mirror, std::string text,
                                  std::int64_t version);
  ~TarvikMonacoSurfaceEditSnapshot() override;
  TarvikMonacoSurfaceEditSnapshot(TarvikMonacoSurfaceEditSnapshot&&) noexcept;
  TarvikMonacoSurfaceEditSnapshot& operator=(TarvikMonacoSurfaceEditSnapshot&&) noexcept;

  std::string text() const override { return text_; }
  bool isCurrent() const override;
  /// The page version after the commit, or none when the page refused (its text or
  /// version moved on), the snapshot is no longer current, or it already committed once.
  /// An empty `current` adds no test of its own.
  awaitable<std::optional<std::int64_t>> commit(std::string next, std::function<bool()> current = {}) override;
  /// Both arguments are unused: the snapshot's own transaction says what to roll back.
  awaitable<void> compensate(std::string next, std::optional<std::int64_t> version) override;
  void acknowledge(const std::string& text, std::int64_t version) override;
  /// The surface's text flow resumes once the transaction is settled.
  void release() override;

 private:
  platform::WeakPtr<TarvikMonacoSurfaceCore> surface_;
  std::shared_ptr<monaco_surface_detail::Mirror> mirror_;
  std::string text_;
  std::int64_t version_ = 0;
  std::shared_ptr<monaco_surface_detail::NativeTransaction> transaction_;
  std::shared_ptr<bool> commitStarted_ = std::make_shared<bool>(false);
};

}  // namespace tarvik
