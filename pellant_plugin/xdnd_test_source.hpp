#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellant::testing {

/// A drag source for tests: a small X11 client that offers data of chosen types with
/// chosen actions and drives the drag messages to a target window the way desktop
/// programs do (through the window's XdndProxy when it has one).
class XdndTestSource {
 public:
  struct Offer {
    /// Type name to the bytes the source gives for it.
    std::map<std::string, std::string> data;
    /// The action asked for ("XdndActionCopy", ...) and the ones the source allows.
    std::string requested = "XdndActionCopy";
    std::vector<std::string> allowed{"XdndActionCopy"};
    /// Never answer the request for the data.
    bool stall = false;
    /// Send data longer than this in pieces of this size (0: always in one piece).
    std::size_t pieceSize = 0;
  };
  struct Answer {
    bool accepted = false;
    std::string action;
    bool operator==(const Answer&) const = default;
  };

  /// Throws std::runtime_error when the display cannot be opened.
  explicit XdndTestSource(const std::string& display);
  ~XdndTestSource();
  XdndTestSource(const XdndTestSource&) = delete;
  XdndTestSource& operator=(const XdndTestSource&) = delete;

  /// Enters `target` (whose XdndAware must be there) with `offer`.
  void enter(std::uint64_t target, Offer offer);
  /// Moves to a point of the target's client area, in its pixels.
  void moveTo(int x, int y);
  void leave();
  void drop();
  /// Handles what the display sent: requests for the data, the target's answers.
  void pump();
  /// A plain window of this client's, mapped, to put a target on.
  std::uint64_t makeWindow();

  /// The window the messages went to (the proxy, or the target itself).
  std::uint64_t messageWindow() const { return messageWindow_; }
  const std::vector<Answer>& statuses() const { return statuses_; }
  /// The answer to the drop, once it came.
  const std::optional<Answer>& finished() const { return finished_; }

 private:
  unsigned long atom(const std::string& name);
  std::string atomName(unsigned long atom);
  void send(const char* type, long l1, long l2, long l3, long l4);

  void* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long target_ = 0;
  std::uint64_t messageWindow_ = 0;
  Offer offer_;
  std::vector<Answer> statuses_;
  std::optional<Answer> finished_;
  struct Pieces {
    unsigned long requestor = 0, property = 0, type = 0;
    std::string data;
    std::size_t sent = 0;
  };
  std::optional<Pieces> pieces_;
};

/// Runs the event loop `loop` and `source` until `done` holds; false after 5 s.
template <class Loop, class F>
bool runUntil(Loop& loop, XdndTestSource& source, F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    source.pump();
    loop.poll();
    if (done()) return true;
    loop.context().run_one_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace pellant::testing
