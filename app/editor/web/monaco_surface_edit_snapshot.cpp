#include "app/editor/web/monaco_surface_edit_snapshot.hpp"

#include "app/editor/web/monaco_page.hpp"
#include "app/editor/web/monaco_surface_core.hpp"
#include "app/editor/web/monaco_surface_detail.hpp"
#include "platform/async/awaitable.hpp"

namespace tarvik {

using platform::StateError;
using monaco_surface_detail::bridgeCall;
using monaco_surface_detail::Mirror;
using monaco_surface_detail::NativeOutcome;
using monaco_surface_detail::NativeTransaction;

TarvikMonacoSurfaceEditSnapshot::TarvikMonacoSurfaceEditSnapshot(platform::WeakPtr<TarvikMonacoSurfaceCore> surface,
                                                                 std::shared_ptr<Mirror> mirror, std::string text,
                                                                 std::int64_t version)
    : surface_(std::move(surface)), mirror_(std::move(mirror)), text_(std::move(text)), version_(version) {}

TarvikMonacoSurfaceEditSnapshot::~TarvikMonacoSurfaceEditSnapshot() = default;
TarvikMonacoSurfaceEditSnapshot::TarvikMonacoSurfaceEditSnapshot(TarvikMonacoSurfaceEditSnapshot&&) noexcept =
    default;
TarvikMonacoSurfaceEditSnapshot& TarvikMonacoSurfaceEditSnapshot::operator=(TarvikMonacoSurfaceEditSnapshot&&) noexcept =
    default;

bool TarvikMonacoSurfaceEditSnapshot::isCurrent() const {
  auto* surface = surface_.get();
  return surface && surface->owns(*mirror_);
}

awaitable<std::optional<std::int64_t>> TarvikMonacoSurfaceEditSnapshot::commit(std::string next,
                                                                               std::function<bool()> current) {
  auto surface = surface_;
  if (!surface) co_return std::nullopt;
  auto mirror = mirror_;
  auto started = commitStarted_;
  std::function<bool()> predicate = [surface, mirror, current] {
    return surface && surface->owns(*mirror) && (!current || current());
  };
  std::shared_ptr<NativeTransaction> tx;
  auto queued1 = [surface, mirror, started, predicate, &tx, next = std::move(next), before = text_,
       version = version_]() -> awaitable<std::optional<std::int64_t>> {
        if (!predicate() || mirror->transaction || *started) co_return std::nullopt;
        *started = true;
        mirror->debounce.cancel();
        tx = std::make_shared<NativeTransaction>();
        tx->id = "tarvik-" + std::to_string(monaco_surface_detail::nextTransactionNumber());
        tx->uri = mirror->uri;
        tx->before = before;
        tx->next = next;
        mirror->transaction = tx;
        mirror->committing = true;
        co_return co_await surface->commitTransaction(mirror, tx, version, predicate);
      };
  std::optional<std::int64_t> result;
  std::exception_ptr failure;
  try {
    result = co_await surface->enqueue(std::move(queued1));
  } catch (...) {
    failure = std::current_exception();
  }
  // Kept also when the commit failed, so that it can still be compensated.
  if (tx) transaction_ = tx;
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

awaitable<void> TarvikMonacoSurfaceEditSnapshot::compensate(std::string /*next*/,
                                                            std::optional<std::int64_t> /*version*/) {
  auto surface = surface_;
  auto tx = transaction_;
  if (!surface || !tx) co_return;
  auto mirror = mirror_;
  auto queued2 = [surface, mirror, tx]() -> awaitable<void> {
        if (!surface) throw TarvikMonacoTransactionUnresolved(tx->id);
        co_await surface->compensateTransaction(mirror, tx);
      };
  co_await surface->enqueue(std::move(queued2));
}

void TarvikMonacoSurfaceEditSnapshot::acknowledge(const std::string& text, std::int64_t version) {
  auto* surface = surface_.get();
  if (!surface || !surface->owns(*mirror_) || !mirror_->committing || !transaction_) {
    throw StateError("The native model was closed.");
  }
  mirror_->text = text;
  mirror_->version = version;
  transaction_->acknowledged = true;
  mirror_->applying = true;
}

void TarvikMonacoSurfaceEditSnapshot::release() {
  if (!transaction_) return;
  if (auto* surface = surface_.get()) {
    surface->releaseTransaction(mirror_, transaction_);
  } else {
    mirror_->applying = false;
  }
}

awaitable<std::optional<std::int64_t>> TarvikMonacoSurfaceCore::commitTransaction(
    MirrorRef mirror, std::shared_ptr<NativeTransaction> tx, std::int64_t version, std::function<bool()> current) {
  auto self = weak_.weak();
  bool failed = false;
  std::optional<std::int64_t> result;
  try {
    if (owns(*mirror) && current()) {
      const std::string answer = co_await evaluate(bridgeCall(
          "commitText", tarvikJsonString(tx->uri), tarvikJsonString(tx->id), std::to_string(version),
                         tarvikJsonString(tx->before), tarvikJsonString(tx->next)));
      if (!self) throw TarvikMonacoTransactionUnresolved(tx->id);
      monaco_surface_detail::decodeOutcome(*tx, answer);
      if (tx->outcome == NativeOutcome::applied) {
        result = tx->version;
      } else if (tx->outcome != NativeOutcome::rejected) {
        throw TarvikMonacoTransactionUnresolved(tx->id);
      }
    } else {
      tx->outcome = NativeOutcome::rejected;
    }
  } catch (...) {
    failed = true;
  }
  if (failed) {
    if (!self) throw TarvikMonacoTransactionUnresolved(tx->id);
    co_await recoverOutcome(mirror, tx);
    throw StateError("Native commit acknowledgement failed (" + tx->id + ").");
  }
  co_return result;
}

awaitable<void> TarvikMonacoSurfaceCore::recoverOutcome(MirrorRef mirror, std::shared_ptr<NativeTransaction> tx) {
  auto self = weak_.weak();
  if (!owns(*mirror)) {
    tx->outcome = NativeOutcome::unresolved;
    throw TarvikMonacoTransactionUnresolved(tx->id);
  }
  bool failed = false;
  try {
    const std::string answer =
        co_await evaluate(bridgeCall("transactionStatus", tarvikJsonString(tx->uri), tarvikJsonString(tx->id)));
    if (!self) throw TarvikMonacoTransactionUnresolved(tx->id);
    monaco_surface_detail::decodeOutcome(*tx, answer);
    if (tx->outcome == NativeOutcome::unresolved) failed = true;
  } catch (...) {
    failed = true;
  }
  if (failed) {
    tx->outcome = NativeOutcome::unresolved;
    throw TarvikMonacoTransactionUnresolved(tx->id);
  }
}

awaitable<void> TarvikMonacoSurfaceCore::compensateTransaction(MirrorRef mirror, std::shared_ptr<NativeTransaction> tx) {
  auto self = weak_.weak();
  tx->acknowledged = false;
  if (tx->outcome == NativeOutcome::unresolved) co_await recoverOutcome(mirror, tx);
  for (int attempt = 0; attempt < 2 && tx->outcome == NativeOutcome::applied; ++attempt) {
    if (!self || !owns(*mirror)) break;
    bool failed = false;
    try {
      const std::string answer = co_await evaluate(
          bridgeCall("rollbackTransaction", tarvikJsonString(tx->uri), tarvikJsonString(tx->id),
                                                   tarvikJsonString(tx->next), tarvikJsonString(tx->before)));
      if (!self) throw TarvikMonacoTransactionUnresolved(tx->id);
      monaco_surface_detail::decodeOutcome(*tx, answer);
    } catch (...) {
      failed = true;
    }
    if (failed) {
      if (!self) throw TarvikMonacoTransactionUnresolved(tx->id);
      co_await recoverOutcome(mirror, tx);
    }
  }
  if (monaco_surface_detail::isSettled(*tx)) {
    if (tx->outcome == NativeOutcome::rolledBack) {
      mirror->text = tx->before;
      mirror->version = tx->version.value_or(mirror->version);
    }
    co_return;
  }
  tx->outcome = NativeOutcome::unresolved;
  throw TarvikMonacoTransactionUnresolved(tx->id);
}

void TarvikMonacoSurfaceCore::releaseTransaction(const MirrorRef& mirror, const std::shared_ptr<NativeTransaction>& tx) {
  if (mirror->transaction != tx) return;
  mirror->applying = false;
  if (!mirror->disposed) mirror->selection = mirror->controller->selection();
  if (!monaco_surface_detail::isSettled(*tx)) return;
  mirror->committing = false;
  mirror->transaction.reset();
  if (!owns(*mirror)) return;
  const std::string text = mirror->controller->text();
  if (text != mirror->text) {
    mirror->pendingText = text;
    spawnQueued([this, mirror, text] { return applyText(mirror, text); });
    return;
  }
  mirror->pendingText.reset();
  if (!mirror->pageChanged) return;
  if (tx->outcome == NativeOutcome::rejected && mirror->debounce.active()) return;
  spawnQueued([this, mirror] { return pull(mirror); });
}

}  // namespace tarvik
