#include "app/terminal/tarvik_xterm_session.hpp"

#include "app/design/core/color/color_contrast.hpp"
#include "app/terminal/terminal_echo_priority.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/system_error.hpp>

namespace tarvik {

namespace {

bool sessionCancelled(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    return e.code() == boost::asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

}  // namespace

awaitable<void> TarvikXtermSession::pump(platform::WeakPtr<TarvikXtermSession> self,
                                         platform::Stream<std::string> output, TerminalEchoPriority& priority,
                                         int pid) {
  for (;;) {
    std::optional<std::string> chunk;
    try {
      chunk = co_await output.next();
      // What was read before another terminal's key waits behind that key's echo.
      if (chunk && priority.holdsBack(pid)) co_await priority.awaitTurn(pid);
    } catch (...) {
      // A read error of the child's output is dropped; the stream goes on after it.
      if (sessionCancelled(std::current_exception())) co_return;
      if (!chunk) continue;
    }
    if (!chunk || !self || self->disposed()) co_return;
    self->takeOutput(*chunk);
    priority.outputTaken(pid);
  }
}

TarvikXtermSession::TarvikXtermSession(std::unique_ptr<TarvikTerminalBackend> backend,
                                       boost::asio::any_io_executor executor, platform::Clock& clock, int maxLines)
    : backend_(std::move(backend)),
      clock_(clock),
      priority_(TerminalEchoPriority::of(executor)),
      terminal_(std::make_unique<TerminalEmulator>(24, 80, maxLines)),
      output_(std::make_unique<platform::TaskSet>(executor, "tarvik.terminal")),
      exit_(std::make_unique<platform::TaskSet>(executor, "tarvik.terminal")),
      ending_(std::make_unique<platform::TaskSet>(executor, "tarvik.terminal")) {
  terminal_->onOutput = [this](const std::string& text) {
    backend_->write(text);
    // Answers to the program's queries expect no echo; keys, text and pastes do.
    if (!takingOutput_ && isRunning()) priority_.keySent(backend_->pid(), clock_);
  };
  terminal_->onResize = [this](int columns, int rows) { backend_->resize(columns, rows); };
  terminal_->onTitle = [this](const std::string& title) {
    if (!disposed_) title_.setValue(title);
  };
  terminal_->onChange = [this] { screen_.changed(); };
  registerQueries();
  output_->spawn(pump(weak_.weak(), backend_->output(), priority_, backend_->pid()));
  exit_->spawn([](platform::WeakPtr<TarvikXtermSession> self, awaitable<int> code) -> awaitable<void> {
    int value = -1;
    try {
      value = co_await std::move(code);
    } catch (...) {
      if (sessionCancelled(std::current_exception()) && !self) co_return;
    }
    if (self) self->exited(value);
  }(weak_.weak(), backend_->exitCode()));
}

TarvikXtermSession::~TarvikXtermSession() = default;

void TarvikXtermSession::registerQueries() {
  terminal_->onColorQuery = [this](int code, std::optional<int> index) { return queryColor(code, index); };
  terminal_->onColorSchemeQuery = [this]() -> std::optional<bool> { return queryColorSchemeIsLight(); };
}

void TarvikXtermSession::updateTheme(TarvikXtermTheme theme) {
  theme_ = theme;
  registerQueries();
}

std::optional<std::uint32_t> TarvikXtermSession::queryColor(int code, std::optional<int> index) const {
  std::uint32_t argb = 0;
  switch (code) {
    case 4:
      if (!index || *index < 0 || *index > 255) return std::nullopt;
      argb = xtermPaletteColor(theme_, *index);
      break;
    case 10:
    case 13:
    case 15:
    case 19:
      argb = theme_.foreground;
      break;
    case 11:
    case 14:
    case 16:
      argb = theme_.background;
      break;
    case 12:
    case 18:
      argb = theme_.cursor;
      break;
    case 17:
      argb = theme_.selection;
      break;
    default:
      return std::nullopt;
  }
  return argb & 0xFFFFFFu;
}

bool TarvikXtermSession::queryColorSchemeIsLight() const {
  return CoreContrast::relativeLuminance(CoreColor(theme_.background | 0xFF000000u)) >= 0.5;
}

void TarvikXtermSession::writeNotice(const std::string& text) {
  if (disposed_) return;
  takeOutput("\r\n\x1b[2m" + text + "\x1b[0m\r\n");
}

void TarvikXtermSession::takeOutput(std::string_view text) {
  takingOutput_ = true;
  terminal_->write(text);
  takingOutput_ = false;
}

void TarvikXtermSession::exited(int code) {
  if (disposed_) return;
  writeNotice("[프로세스 종료 · 코드 " + std::to_string(code) + "]");
  exitCode_.setValue(code);
}

awaitable<void> TarvikXtermSession::terminate(platform::Duration grace) {
  if (disposed_ || !isRunning()) co_return;
  co_await backend_->terminate(grace);
  // The backend's own wait for the exit ended after at most 2 s; a code that never comes
  // must not hold this caller longer than that again.
  using namespace boost::asio::experimental::awaitable_operators;
  try {
    co_await (backend_->exitCode() || clock_.sleepFor(std::chrono::seconds(2)));
  } catch (...) {
    if (sessionCancelled(std::current_exception())) throw;
  }
}

void TarvikXtermSession::disposeLater(std::shared_ptr<TarvikXtermSession> session) {
  auto& ending = *session->ending_;
  ending.spawn([](std::shared_ptr<TarvikXtermSession> held) -> awaitable<void> { co_await held->dispose(); }(
      std::move(session)));
}

awaitable<void> TarvikXtermSession::dispose() {
  if (disposed_) co_return;
  disposed_ = true;
  output_->cancelAll();
  co_await backend_->dispose();
  title_.dispose();
  exitCode_.dispose();
}

}  // namespace tarvik
