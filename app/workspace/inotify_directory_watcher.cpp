#include "app/workspace/inotify_directory_watcher.hpp"

#include "platform/base/log.hpp"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace tarvik {
namespace {

constexpr std::string_view kWatchLogger = "tarvik.workspace.watch";
constexpr std::uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

struct Queued {
  int wd = 0;
  std::uint32_t mask = 0;
  std::uint32_t cookie = 0;
  std::string name;
};

struct Subscriber {
  DirectoryWatchHandlers handlers;
};

struct Watch {
  std::string folder;
  std::map<std::uint64_t, std::shared_ptr<Subscriber>> subscribers;
};

}  // namespace

struct InotifyDirectoryWatcher::State : std::enable_shared_from_this<State> {
  State(boost::asio::any_io_executor executor, int fd, Options options)
      : descriptor(executor, fd), timer(executor), options(options) {}

  boost::asio::posix::stream_descriptor descriptor;
  boost::asio::steady_timer timer;
  Options options;
  std::unordered_map<int, Watch> watches;
  std::vector<Queued> queued;
  bool overflowed = false;
  bool settling = false;
  bool closed = false;
  std::uint64_t nextId = 1;

  void arm() {
    if (closed) return;
    descriptor.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                          [self = shared_from_this()](const boost::system::error_code& error) {
                            if (error || self->closed) return;
                            self->readAvailable();
                            self->arm();
                          });
  }

  void readAvailable() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
      const ssize_t n = ::read(descriptor.native_handle(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // EAGAIN: drained
      }
      if (n == 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        Queued q;
        q.wd = event->wd;
        q.mask = event->mask;
        q.cookie = event->cookie;
        if (event->len > 0) q.name = std::string(event->name, ::strnlen(event->name, event->len));
        if (q.mask & IN_Q_OVERFLOW) overflowed = true;
        queued.push_back(std::move(q));
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (!settling && (!queued.empty() || overflowed)) {
      settling = true;
      timer.expires_after(options.settle);
      timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (error || self->closed) return;
        self->settling = false;
        self->processBatch();
      });
    }
  }

  struct Outgoing {
    int wd;
    RawFileEvent event;
  };

  void processBatch() {
    auto batch = std::move(queued);
    queued.clear();
    const bool overflow = std::exchange(overflowed, false);
    std::vector<Outgoing> out;
    std::map<std::uint32_t, std::size_t> moveByCookie;
    // For merging repeated writes: the last event about each path, when it is a create or
    // a modify that may absorb another.
    std::map<std::string, std::size_t> mergeable;
    std::set<int> ended;

    for (auto& q : batch) {
      if (q.mask & IN_Q_OVERFLOW) continue;
      const auto it = watches.find(q.wd);
      if (it == watches.end()) continue;
      if (q.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        ended.insert(q.wd);
        continue;
      }
      if (q.name.empty()) continue;
      const std::string path = it->second.folder + "/" + q.name;
      const bool isDirectory = (q.mask & IN_ISDIR) != 0;
      if (q.mask & IN_MOVED_FROM) {
        out.push_back({q.wd, RawFileEvent{path, RawFileEventKind::moved, std::nullopt, isDirectory}});
        moveByCookie[q.cookie] = out.size() - 1;
        mergeable.erase(path);
      } else if (q.mask & IN_MOVED_TO) {
        const auto paired = moveByCookie.find(q.cookie);
        if (paired != moveByCookie.end()) {
          out[paired->second].event.destination = path;
          moveByCookie.erase(paired);
          mergeable.erase(path);
        } else {
          out.push_back({q.wd, RawFileEvent{path, RawFileEventKind::created, std::nullopt, isDirectory}});
          mergeable[path] = out.size() - 1;
        }
      } else if (q.mask & IN_DELETE) {
        out.push_back({q.wd, RawFileEvent{path, RawFileEventKind::deleted, std::nullopt, false}});
        mergeable.erase(path);
      } else if (q.mask & (IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE)) {
        if (mergeable.contains(path)) continue;
        const auto kind = (q.mask & IN_CREATE) ? RawFileEventKind::created : RawFileEventKind::modified;
        out.push_back({q.wd, RawFileEvent{path, kind, std::nullopt, isDirectory}});
        mergeable[path] = out.size() - 1;
      }
    }

    auto self = shared_from_this();
    for (const auto& outgoing : out) {
      for (const auto& subscriber : subscribersOf(outgoing.wd)) {
        if (closed) return;
        if (subscriber->handlers.onEvent) subscriber->handlers.onEvent(outgoing.event);
      }
    }
    for (const int wd : ended) {
      auto subscribers = subscribersOf(wd);
      if (const auto it = watches.find(wd); it != watches.end()) {
        ::inotify_rm_watch(descriptor.native_handle(), wd);
        watches.erase(it);
      }
      for (const auto& subscriber : subscribers) {
        if (closed) return;
        if (subscriber->handlers.onRescan) subscriber->handlers.onRescan(true);
      }
    }
    if (overflow) {
      platform::logWarning(kWatchLogger, "the watch queue overflowed; rescanning the watched folders");
      std::vector<std::shared_ptr<Subscriber>> all;
      for (const auto& [wd, watch] : watches) {
        for (const auto& [id, subscriber] : watch.subscribers) all.push_back(subscriber);
      }
      for (const auto& subscriber : all) {
        if (closed) return;
        if (subscriber->handlers.onRescan) subscriber->handlers.onRescan(false);
      }
    }
  }

  std::vector<std::shared_ptr<Subscriber>> subscribersOf(int wd) const {
    std::vector<std::shared_ptr<Subscriber>> list;
    if (const auto it = watches.find(wd); it != watches.end()) {
      for (const auto& [id, subscriber] : it->second.subscribers) list.push_back(subscriber);
    }
    return list;
  }

  void unsubscribe(int wd, std::uint64_t id) {
    const auto it = watches.find(wd);
    if (it == watches.end()) return;
    it->second.subscribers.erase(id);
    if (it->second.subscribers.empty()) {
      if (!closed) ::inotify_rm_watch(descriptor.native_handle(), wd);
      watches.erase(it);
    }
  }
};

InotifyDirectoryWatcher::InotifyDirectoryWatcher(boost::asio::any_io_executor executor, Options options) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
  state_ = std::make_shared<State>(std::move(executor), fd, options);
  state_->arm();
}

InotifyDirectoryWatcher::~InotifyDirectoryWatcher() {
  state_->closed = true;
  boost::system::error_code ignored;
  state_->timer.cancel();
  state_->descriptor.close(ignored);
  state_->watches.clear();
}

std::size_t InotifyDirectoryWatcher::watchCount() const { return state_->watches.size(); }

std::optional<platform::Subscription> InotifyDirectoryWatcher::watch(const std::filesystem::path& folder,
                                                                     DirectoryWatchHandlers handlers) {
  if (state_->closed) return std::nullopt;
  std::string path = folder.lexically_normal().string();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  const int wd = ::inotify_add_watch(state_->descriptor.native_handle(), path.c_str(), kMask);
  if (wd < 0) {
    const int code = errno;
    if (code == ENOSPC) platform::logWarning(kWatchLogger, "the system's limit of watched folders is reached: " + path);
    return std::nullopt;
  }
  auto [it, fresh] = state_->watches.try_emplace(wd);
  if (fresh) {
    if (state_->watches.size() > state_->options.maxWatches) {
      ::inotify_rm_watch(state_->descriptor.native_handle(), wd);
      state_->watches.erase(it);
      platform::logWarning(kWatchLogger, "too many watched folders; not watching " + path);
      return std::nullopt;
    }
    it->second.folder = path;
  }
  const auto id = state_->nextId++;
  it->second.subscribers.emplace(id, std::make_shared<Subscriber>(Subscriber{std::move(handlers)}));
  return platform::Subscription([weak = std::weak_ptr<State>(state_), wd, id] {
    if (auto state = weak.lock()) state->unsubscribe(wd, id);
  });
}

}  // namespace tarvik
