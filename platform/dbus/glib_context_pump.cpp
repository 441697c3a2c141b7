#include "platform/dbus/glib_context_pump.hpp"

#include "platform/base/errors.hpp"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <glib.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarvik::platform {

struct GlibContextPump::State : std::enable_shared_from_this<State> {
  explicit State(boost::asio::any_io_executor ex) : executor(std::move(ex)), timer(executor) {}

  ~State() {
    // Only when the event loop itself went away with a cycle still parked in it.
    if (context) {
      g_main_context_release(context);
      g_main_context_unref(context);
    }
  }

  // Looks at the context's sources and parks until one of its descriptors is ready or its
  // next timeout is due.
  void prepareAndWait() {
    if (finished) return;
    if (closing && holds == 0) {
      finish();
      return;
    }
    int timeout = -1;
    g_main_context_push_thread_default(context);
    g_main_context_prepare(context, &maxPriority);
    if (fds.empty()) fds.resize(4);
    while ((fdCount = g_main_context_query(context, maxPriority, &timeout, fds.data(),
                                           static_cast<gint>(fds.size()))) > static_cast<int>(fds.size())) {
      fds.resize(static_cast<std::size_t>(fdCount));
    }
    g_main_context_pop_thread_default(context);

    const std::uint64_t current = ++cycle;
    auto wakeUp = [self = shared_from_this(), current](const boost::system::error_code&) { self->ready(current); };
    if (timeout == 0) {
      boost::asio::post(executor, [self = shared_from_this(), current] { self->ready(current); });
      return;
    }
    for (int i = 0; i < fdCount; ++i) {
      GPollFD& fd = fds[static_cast<std::size_t>(i)];
      fd.revents = 0;
      // A duplicate, so that GLib closing or reusing the number never touches Asio's
      // registration of it.
      const int copy = fcntl(fd.fd, F_DUPFD_CLOEXEC, 0);
      if (copy < 0) {
        boost::asio::post(executor, [self = shared_from_this(), current] { self->ready(current); });
        return;
      }
      auto& watch = watches.emplace_back(std::make_unique<boost::asio::posix::stream_descriptor>(executor, copy));
      if (fd.events & (G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR)) {
        watch->async_wait(boost::asio::posix::stream_descriptor::wait_read, wakeUp);
      }
      if (fd.events & G_IO_OUT) watch->async_wait(boost::asio::posix::stream_descriptor::wait_write, wakeUp);
    }
    if (timeout > 0) {
      timer.expires_after(std::chrono::milliseconds(timeout));
      timer.async_wait(wakeUp);
    }
  }

  void ready(std::uint64_t which) {
    if (which != cycle || finished) return;
    ++cycle;  // the other waits of this cycle complete as stale
    watches.clear();
    timer.cancel();
    checkAndDispatch();
    prepareAndWait();
  }

  void checkAndDispatch() {
    if (fdCount > 0) {
      while (poll(reinterpret_cast<pollfd*>(fds.data()), static_cast<nfds_t>(fdCount), 0) < 0 && errno == EINTR) {
      }
    }
    g_main_context_push_thread_default(context);
    if (g_main_context_check(context, maxPriority, fds.data(), fdCount)) g_main_context_dispatch(context);
    g_main_context_pop_thread_default(context);
  }

  // Dispatches what is already due (the last frees of finished work) and lets the context go.
  void finish() {
    if (finished) return;
    finished = true;
    ++cycle;
    watches.clear();
    timer.cancel();
    g_main_context_push_thread_default(context);
    for (int i = 0; i < 64 && g_main_context_iteration(context, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_release(context);
    g_main_context_unref(context);
    context = nullptr;
  }

  void releaseHold() {
    --holds;
    if (closing && holds == 0 && !finished) {
      boost::asio::post(executor, [self = shared_from_this()] {
        if (self->holds == 0) self->finish();
      });
    }
  }

  boost::asio::any_io_executor executor;
  GMainContext* context = nullptr;
  boost::asio::steady_timer timer;
  std::vector<std::unique_ptr<boost::asio::posix::stream_descriptor>> watches;
  std::vector<GPollFD> fds;
  int fdCount = 0;
  gint maxPriority = 0;
  std::uint64_t cycle = 0;
  int holds = 0;
  bool closing = false;
  bool finished = false;
};

static_assert(sizeof(GPollFD) == sizeof(pollfd), "GLib's poll record is the system's");

GlibContextPump::GlibContextPump(boost::asio::any_io_executor executor)
    : state_(std::make_shared<State>(std::move(executor))) {
  // Ownerless polling: GLib then wakes the context whenever a source is added, also from
  // the owning thread outside a dispatch.
  state_->context = g_main_context_new_with_flags(G_MAIN_CONTEXT_FLAGS_OWNERLESS_POLLING);
  if (!g_main_context_acquire(state_->context)) {
    g_main_context_unref(std::exchange(state_->context, nullptr));
    throw StateError("GLIB_CONTEXT_NOT_ACQUIRED");
  }
  state_->prepareAndWait();
}

GlibContextPump::~GlibContextPump() {
  state_->closing = true;
  if (state_->holds == 0) state_->finish();
}

GMainContext* GlibContextPump::context() const { return state_->context; }

const boost::asio::any_io_executor& GlibContextPump::executor() const { return state_->executor; }

void GlibContextPump::wake() const {
  if (state_->context) g_main_context_wakeup(state_->context);
}

GlibContextPump::Hold GlibContextPump::hold() const { return Hold(state_); }

GlibContextPump::Scope::Scope(const GlibContextPump& pump) : context_(pump.context()) {
  g_main_context_push_thread_default(context_);
}

GlibContextPump::Scope::~Scope() { g_main_context_pop_thread_default(context_); }

GlibContextPump::Hold::Hold(std::shared_ptr<State> state) : state_(std::move(state)) {
  if (state_) ++state_->holds;
}

GlibContextPump::Hold::Hold(Hold&& other) noexcept : state_(std::move(other.state_)) {}

GlibContextPump::Hold& GlibContextPump::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

GlibContextPump::Hold::~Hold() { release(); }

void GlibContextPump::Hold::release() {
  if (auto state = std::exchange(state_, nullptr)) state->releaseHold();
}

}  // namespace tarvik::platform
