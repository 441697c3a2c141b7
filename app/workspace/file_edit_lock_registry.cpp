#include "app/workspace/file_edit_lock_registry.hpp"

#include "app/contracts/wire/iso_time.hpp"
#include "app/workspace/json_field.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <set>

namespace tarvik {

struct FileEditLockRegistry::Waiter {
  std::vector<std::string> keys;
  std::string taskId;
  std::string sessionId;
  bool settled = false;
  Held granted;
  std::exception_ptr error;
  platform::WaitList wake;
};

namespace {

constexpr std::string_view kSessionRequired =
    "편집 리스는 소유 세션을 요구한다 — 없으면 해제 트리거 1(세션 종료)이 그 리스를 영원히 찾지 못해 만드는 순간 유령 잠금이 된다";

std::string renewedAtText(const EditLease& lease) {
  return formatIsoDateTime(DateTime{std::chrono::time_point_cast<std::chrono::microseconds>(lease.renewedAt()), true});
}

}  // namespace

FileEditLockRegistry::FileEditLockRegistry(TarvikLayout layout, PathKeyNormalizer normalizer)
    : layout_(std::move(layout)),
      normalizer_(normalizer),
      directory_(std::make_shared<WorkspaceDirectory>(layout_.root())) {}

FileEditLockRegistry::~FileEditLockRegistry() {
  // Requests still waiting end as cancelled; they touch nothing of this registry after.
  for (auto& waiter : waiters_) {
    waiter->error = std::make_exception_ptr(platform::CancelledError());
    waiter->settled = true;
    waiter->wake.notifyAll();
  }
}

bool FileEditLockRegistry::conflicts(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto& shorter = a.size() < b.size() ? a : b;
  const auto& longer = a.size() < b.size() ? b : a;
  return longer.size() > shorter.size() && longer.compare(0, shorter.size(), shorter) == 0 && longer[shorter.size()] == '/';
}

bool FileEditLockRegistry::overlaps(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (const auto& x : a) {
    for (const auto& y : b) {
      if (conflicts(x, y)) return true;
    }
  }
  return false;
}

bool FileEditLockRegistry::conflictsWithHeld(const std::vector<std::string>& keys) const {
  for (const auto& [key, lease] : held_) {
    for (const auto& k : keys) {
      if (conflicts(key, k)) return true;
    }
  }
  return false;
}

FileEditLockRegistry::Held FileEditLockRegistry::grant(const std::vector<std::string>& keys, const std::string& task,
                                                       const std::string& session) {
  Held granted;
  const auto now = std::chrono::system_clock::now();
  for (const auto& key : keys) {
    auto lease = std::make_shared<const EditLease>(task, session, now);
    held_.emplace_back(key, lease);
    granted.emplace_back(key, lease);
  }
  return granted;
}

std::vector<std::string> FileEditLockRegistry::heldKeys() const {
  std::vector<std::string> out;
  for (const auto& [key, lease] : held_) out.push_back(key);
  return out;
}

void FileEditLockRegistry::pump() {
  for (std::size_t i = 0; i < waiters_.size();) {
    auto& waiter = waiters_[i];
    bool blocked = conflictsWithHeld(waiter->keys);
    for (std::size_t j = 0; !blocked && j < i; ++j) blocked = overlaps(waiters_[j]->keys, waiter->keys);
    if (blocked) {
      ++i;
      continue;
    }
    auto taken = waiter;
    waiters_.erase(waiters_.begin() + static_cast<std::ptrdiff_t>(i));
    taken->granted = grant(taken->keys, taken->taskId, taken->sessionId);
    taken->settled = true;
    taken->wake.notifyAll();
  }
}

void FileEditLockRegistry::revoke(const std::shared_ptr<Waiter>& waiter, const std::string& reason) {
  waiter->error = std::make_exception_ptr(EditLeaseRevokedException(waiter->keys, waiter->taskId, reason));
  waiter->settled = true;
  waiter->wake.notifyAll();
}

int FileEditLockRegistry::releaseWhere(const std::function<bool(const EditLease&)>& leaseTest, const std::string& reason,
                                       const std::function<bool(const Waiter&)>& waiterTest) {
  const auto before = held_.size();
  std::erase_if(held_, [&](const auto& entry) { return leaseTest(*entry.second); });
  const int removed = static_cast<int>(before - held_.size());
  std::vector<std::shared_ptr<Waiter>> revoked;
  std::erase_if(waiters_, [&](const auto& w) {
    if (!waiterTest(*w)) return false;
    revoked.push_back(w);
    return true;
  });
  for (const auto& w : revoked) revoke(w, reason);
  return removed || !revoked.empty() ? removed : -1;
}

awaitable<void> FileEditLockRegistry::persist() {
  auto write = [this]() -> awaitable<void> {
    Json leases = Json::object();
    for (const auto& [key, lease] : held_) {
      Json entry = Json::object();
      entry["owner_task_id"] = lease->ownerTaskId();
      entry["owner_session_id"] = lease->ownerSessionId();
      entry["renewed_at"] = renewedAtText(*lease);
      leases[key] = std::move(entry);
    }
    Json file = Json::object();
    file["version"] = 1;
    file["leases"] = std::move(leases);
    auto bytes = std::make_shared<const std::string>(compactJson(file));
    auto work = [directory = directory_, bytes] {
      directory->handle()->replaceFile(TarvikLayout::editLocksFileRelative(), *bytes);
    };
    try {
      co_await platform::runOffLoop(std::move(work));
    } catch (const std::exception&) {
      // A failed write leaves the previous file; the table in memory is what counts.
    }
  };
  co_await persistTail_.run("edit_locks", std::move(write));
}

awaitable<void> FileEditLockRegistry::runWithLeases(std::vector<std::string> paths, FileEditContext context,
                                                    std::function<awaitable<void>()> action) {
  const auto& session = context.sessionId();
  if (!session || session->empty()) {
    throw platform::ArgumentError("context.sessionId", std::string(kSessionRequired), session.value_or(""));
  }
  std::set<std::string> sorted;
  for (const auto& path : paths) sorted.insert(normalizer_.normalize(path));
  std::vector<std::string> cover;
  for (const auto& key : sorted) {
    if (std::none_of(cover.begin(), cover.end(), [&](const auto& kept) { return conflicts(kept, key); })) cover.push_back(key);
  }
  for (const auto& [key, lease] : held_) {
    if (lease->ownerSessionId() != *session) continue;
    for (const auto& k : cover) {
      if (conflicts(key, k)) {
        throw platform::StateError("EDIT_LEASE_ALREADY_HELD",
                                   "세션 " + *session + " 이 " + key + " 의 편집 리스를 이미 쥐고 있다 — " + k +
                                       " 를 다시 청하면 자기 자신을 영원히 기다린다. 리스 안에서 리스를 청하지 않는다");
      }
    }
  }

  Held granted;
  bool blocked = conflictsWithHeld(cover);
  for (const auto& w : waiters_) blocked = blocked || overlaps(w->keys, cover);
  if (!blocked) {
    granted = grant(cover, context.taskId(), *session);
  } else {
    auto waiter = std::make_shared<Waiter>();
    waiter->keys = cover;
    waiter->taskId = context.taskId();
    waiter->sessionId = *session;
    waiters_.push_back(waiter);
    bool abandoned = false;
    try {
      while (!waiter->settled) co_await waiter->wake.wait();
    } catch (...) {
      abandoned = true;
    }
    if (abandoned) {
      // The caller was cancelled while waiting: leave the queue, or give back what was
      // granted in the meantime.
      std::erase(waiters_, waiter);
      if (!waiter->granted.empty()) {
        std::erase_if(held_, [&](const auto& e) {
          return std::any_of(waiter->granted.begin(), waiter->granted.end(),
                             [&](const auto& g) { return g.second == e.second; });
        });
        pump();
        co_await persist();
      }
      throw platform::CancelledError();
    }
    if (waiter->error) std::rethrow_exception(waiter->error);
    granted = std::move(waiter->granted);
  }

  std::exception_ptr failure;
  try {
    co_await persist();
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  const auto before = held_.size();
  std::erase_if(held_, [&](const auto& entry) {
    return std::any_of(granted.begin(), granted.end(),
                       [&](const auto& g) { return g.first == entry.first && g.second == entry.second; });
  });
  if (held_.size() != before) pump();
  if (!granted.empty()) co_await persist();
  if (failure) std::rethrow_exception(failure);
}

awaitable<int> FileEditLockRegistry::releaseSession(std::string sessionId) {
  const int removed = releaseWhere([&](const EditLease& l) { return l.ownerSessionId() == sessionId; },
                                   "해제 트리거 1 — 세션 " + sessionId + " 종료",
                                   [&](const Waiter& w) { return w.sessionId == sessionId; });
  if (removed < 0) co_return 0;
  pump();
  co_await persist();
  co_return removed;
}

awaitable<int> FileEditLockRegistry::discardPersistedLeases() {
  auto work = [directory = directory_] {
    const auto root = directory->handle();
    const auto file = TarvikLayout::editLocksFileRelative();
    if (root->typeOf(file) == platform::BeneathEntryType::absent) return 0;
    int count = 0;
    try {
      const auto json = Json::parse(root->readFile(file));
      if (json.is_object() && json.contains("leases") && json["leases"].is_object()) {
        count = static_cast<int>(json["leases"].size());
      }
    } catch (const std::exception&) {
      count = 0;
    }
    root->removeFile(file);
    return count;
  };
  const int persisted = co_await platform::runOffLoop(std::move(work));
  const int heldCount = static_cast<int>(held_.size());
  held_.clear();
  auto revoked = std::move(waiters_);
  waiters_.clear();
  for (const auto& w : revoked) revoke(w, "해제 트리거 3 — 앱 재기동");
  co_return persisted + heldCount;
}

}  // namespace tarvik
