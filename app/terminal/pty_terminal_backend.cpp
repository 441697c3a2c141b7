#include "app/terminal/pty_terminal_backend.hpp"

#include "platform/async/shared_result.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>

namespace tarvik {
namespace {

/// Length of an incomplete UTF-8 sequence at the end of `bytes` that later bytes may
/// complete; 0 when the text ends on a boundary.
std::size_t incompleteTail(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: look further back
    std::size_t need = 0;
    if ((c & 0xE0) == 0xC0) {
      need = 2;
    } else if ((c & 0xF0) == 0xE0) {
      need = 3;
    } else if ((c & 0xF8) == 0xF0) {
      need = 4;
    }
    return need > back ? back : 0;
  }
  return 0;
}

awaitable<void> decodeOutput(platform::Stream<std::string> bytes, platform::Stream<std::string> text) {
  std::string carry;
  try {
    for (;;) {
      auto chunk = co_await bytes.next();
      if (!chunk) break;
      // Plain ASCII needs no decoding: it passes on as it came, without a copy.
      if (carry.empty() && std::all_of(chunk->begin(), chunk->end(), [](char c) { return (c & 0x80) == 0; })) {
        if (!chunk->empty()) text.add(std::move(*chunk));
        continue;
      }
      carry += *chunk;
      const auto keep = incompleteTail(carry);
      auto ready = platform::decodeUtf8Tolerant(std::string_view(carry).substr(0, carry.size() - keep));
      carry.erase(0, carry.size() - keep);
      if (!ready.empty()) text.add(std::move(ready));
    }
  } catch (...) {
    text.addError(std::current_exception());
  }
  if (!carry.empty()) text.add(platform::decodeUtf8Tolerant(carry));
  text.close();
}

awaitable<int> exitWithin(PtyHandle& handle, platform::Clock& clock, platform::Duration limit) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto raced = co_await (handle.exitCode() || clock.sleepFor(limit));
  if (raced.index() == 0) co_return std::get<0>(raced);
  co_return -1;
}

}  // namespace

PtyTerminalBackend::PtyTerminalBackend(std::unique_ptr<PtyHandle> handle, boost::asio::any_io_executor executor,
                                       platform::Clock& clock)
    : handle_(std::move(handle)), executor_(std::move(executor)), clock_(clock), tasks_(executor_, "tarvik.terminal") {}

PtyTerminalBackend::~PtyTerminalBackend() = default;

awaitable<std::unique_ptr<PtyTerminalBackend>> PtyTerminalBackend::start(ProcessLauncher& launcher,
                                                                         PtyLaunchRequest request,
                                                                         platform::Clock& clock) {
  auto handle = co_await launcher.startPty(std::move(request));
  auto executor = co_await boost::asio::this_coro::executor;
  co_return std::make_unique<PtyTerminalBackend>(std::move(handle), executor, clock);
}

platform::Stream<std::string> PtyTerminalBackend::output() {
  if (!decoded_) {
    decoded_.emplace();
    tasks_.spawn(decodeOutput(handle_->output(), *decoded_));
  }
  return *decoded_;
}

void PtyTerminalBackend::write(const std::string& text) {
  if (disposed_) return;
  handle_->write(text);
}

bool PtyTerminalBackend::resize(int columns, int rows) {
  if (disposed_ || columns < 1 || rows < 1) return false;
  handle_->resize(rows, columns);
  return true;
}

awaitable<void> PtyTerminalBackend::terminate(platform::Duration grace) {
  co_await handle_->terminate(grace);
  co_await exitWithin(*handle_, clock_, std::chrono::seconds(2));
}

awaitable<void> PtyTerminalBackend::dispose() {
  if (disposed_) co_return;
  disposed_ = true;
  co_await handle_->terminate(std::chrono::seconds(2));
}

}  // namespace tarvik
