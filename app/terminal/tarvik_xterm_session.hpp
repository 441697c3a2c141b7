#pragma once

#include "app/terminal/tarvik_terminal_backend.hpp"
#include "app/terminal/tarvik_xterm_theme.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class TerminalEchoPriority;
class TerminalEmulator;

namespace platform {
class TaskSet;
}

/// One terminal emulator bound to one child process: the child's output is written into
/// the emulator, keys and answers of the emulator go to the child, and the emulator's
/// size goes to the pseudo-terminal. It owns the backend and disposes it.
class TarvikXtermSession {
  class ScreenNotifier final : public engine::ChangeNotifier {
   public:
    void changed() { notifyListeners(); }
  };

 public:
  static constexpr int kDefaultMaxLines = 10000;

  TarvikXtermSession(std::unique_ptr<TarvikTerminalBackend> backend, boost::asio::any_io_executor executor,
                     platform::Clock& clock, int maxLines = kDefaultMaxLines);
  ~TarvikXtermSession();
  TarvikXtermSession(const TarvikXtermSession&) = delete;
  TarvikXtermSession& operator=(const TarvikXtermSession&) = delete;

  /// Writes `text` dim on a line of its own; nothing once disposed.
  void writeNotice(const std::string& text);
  /// Ends the child; at once when it already exited or the session is disposed.
  awaitable<void> terminate(platform::Duration grace = std::chrono::seconds(2));
  /// Once: stops reading the child, disposes the backend (ending the child) and releases
  /// the observables. Later notices and exits write nothing.
  awaitable<void> dispose();
  /// Starts `dispose` for an owner that goes before it ends: the dispose holds the session
  /// until the backend has ended.
  static void disposeLater(std::shared_ptr<TarvikXtermSession> session);
  /// Later colour queries answer from `theme`.
  void updateTheme(TarvikXtermTheme theme);

  const TarvikXtermTheme& theme() const { return theme_; }
  bool isRunning() const { return !exitCode_.value().has_value(); }
  bool disposed() const { return disposed_; }
  TerminalEmulator& terminal() { return *terminal_; }
  /// The title the program set last.
  engine::ValueNotifier<std::optional<std::string>>& title() { return title_; }
  /// None while the child runs.
  engine::ValueNotifier<std::optional<int>>& exitCode() { return exitCode_; }
  TarvikTerminalBackend& backend() { return *backend_; }
  /// Notifies when the screen, the scrollback or the cursor changed.
  engine::Listenable& screen() { return screen_; }

  /// The 24-bit RGB answer to a colour query: code 4 with a palette index, 10 to 19
  /// without; none for anything else.
  std::optional<std::uint32_t> queryColor(int code, std::optional<int> index) const;
  /// Whether the colour scheme is light: the background's relative luminance is at least 0.5.
  bool queryColorSchemeIsLight() const;

 private:
  static awaitable<void> pump(platform::WeakPtr<TarvikXtermSession> self, platform::Stream<std::string> output,
                              TerminalEchoPriority& priority, int pid);
  /// Writes output of the child into the terminal.
  void takeOutput(std::string_view text);
  void registerQueries();
  void exited(int code);

  TarvikXtermTheme theme_ = TarvikXtermTheme::defaultDark();
  std::unique_ptr<TarvikTerminalBackend> backend_;
  platform::Clock& clock_;
  TerminalEchoPriority& priority_;
  std::unique_ptr<TerminalEmulator> terminal_;
  engine::ValueNotifier<std::optional<std::string>> title_{std::nullopt};
  engine::ValueNotifier<std::optional<int>> exitCode_{std::nullopt};
  ScreenNotifier screen_;
  bool disposed_ = false;
  // Set while output goes in: what the terminal sends meanwhile answers the program.
  bool takingOutput_ = false;
  std::unique_ptr<platform::TaskSet> output_;
  std::unique_ptr<platform::TaskSet> exit_;
  std::unique_ptr<platform::TaskSet> ending_;
  platform::WeakPtrFactory<TarvikXtermSession> weak_{this};
};

}  // namespace tarvik
