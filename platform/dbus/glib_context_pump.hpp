#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <memory>

typedef struct _GMainContext GMainContext;

namespace tarvik::platform {

/// A private GLib main context driven from the event loop, so that GLib's callbacks (D-Bus
/// replies, signals, timeouts) run on the loop thread between other handlers and no thread
/// of ours ever blocks in GLib's poll.
///
/// Contract:
///  - Made, used and destroyed on the loop thread, which owns the context for the pump's
///    whole life. GLib attaches a call's callback to the thread-default context of the
///    thread that starts it: start GLib work inside a `Scope`.
///  - Each cycle watches duplicates of the context's poll descriptors and its next timeout
///    with Asio, then checks and dispatches the context. While the pump lives it keeps the
///    loop busy, as a listening socket does.
///  - A GLib callback may still be due after its owner is done (a cancelled call reports
///    the cancellation later, an ended subscription frees its data later). Whoever starts
///    such work keeps a `Hold` in the callback's data; a destroyed pump goes on pumping
///    until every hold is released, then dispatches what is ready and lets the context go.
class GlibContextPump {
 public:
  explicit GlibContextPump(boost::asio::any_io_executor executor);
  ~GlibContextPump();
  GlibContextPump(const GlibContextPump&) = delete;
  GlibContextPump& operator=(const GlibContextPump&) = delete;

  GMainContext* context() const;
  const boost::asio::any_io_executor& executor() const;

  /// Makes the pump's context the thread-default one while it lives.
  class Scope {
   public:
    explicit Scope(const GlibContextPump& pump);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    GMainContext* context_;
  };

  struct State;
  /// Keeps the pump running after its owner is gone, until released.
  class Hold {
   public:
    Hold() = default;
    explicit Hold(std::shared_ptr<State> state);
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

   private:
    void release();
    std::shared_ptr<State> state_;
  };
  Hold hold() const;

  /// Makes the current cycle look again at the context's sources (after work was added
  /// from outside a GLib callback). Safe from any thread.
  void wake() const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvik::platform
