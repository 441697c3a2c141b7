#include "install_helper/recovery/portable_transaction_index.hpp"

#include "install_helper/recovery/portable_user_storage.hpp"
#include "install_helper/transactions/os/relative_files.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>

namespace ferrow::recovery {
namespace {

using transactions::UniqueHandle;

[[noreturn]] void failPair(const std::string& message) {
  throw std::runtime_error("portable transaction index: " + message);
}

std::string readSlotText(int fd, std::size_t limit) {
  if (::lseek(fd, 0, SEEK_SET) != 0) failPair("record seek failed");
  std::string text;
  char piece[4096];
  while (true) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      failPair("record read failed");
    }
    if (got == 0) return text;
    if (text.size() + static_cast<std::size_t>(got) > limit) failPair("record exceeds size limit");
    text.append(piece, static_cast<std::size_t>(got));
  }
}

// Every read and write of a pair holds its folder's lock, so that a process never meets
// another's candidate half made (or takes it for a crash and discards it). Nested uses in
// one thread share the lock; a holder that does not let go within 10 s fails the call.
class PairFolderLock {
 public:
  explicit PairFolderLock(int folder) : folder_(folder) {
    int& depth = depths()[folder_];
    if (depth++ > 0) return;
    for (int waited = 0; ::flock(folder_, LOCK_EX | LOCK_NB) != 0; ++waited) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= 10000) {
        const bool busy = errno == EWOULDBLOCK;
        depths().erase(folder_);
        failPair(busy ? "record folder stays locked by another process" : "record folder lock failed");
      }
      ::usleep(1000);
    }
  }
  ~PairFolderLock() {
    auto it = depths().find(folder_);
    if (it == depths().end() || --it->second > 0) return;
    depths().erase(it);
    ::flock(folder_, LOCK_UN);
  }
  PairFolderLock(const PairFolderLock&) = delete;
  PairFolderLock& operator=(const PairFolderLock&) = delete;

 private:
  static std::map<int, int>& depths() {
    thread_local std::map<int, int> held;
    return held;
  }
  int folder_;
};

// A candidate is held exclusively while someone reads or writes it: a second process that
// meets it then sees it as unsafe (a reader) or cannot create it (a writer).
void lockCandidate(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("candidate is held by another process");
}

bool accepts(const PortablePairRule& rule, std::string_view current, std::string_view candidate) {
  return rule(current, candidate) == WindowsPortableValidPairDecision::acceptCandidate;
}

}  // namespace

PortableFileSlot readPortableFileSlot(int folder, std::string_view name, std::size_t limit, uid_t user,
                                      bool candidate, const PortableDocumentValidator& validator) {
  PortableFileSlot slot;
  try {
    if (!transactions::relativeEntryExists(folder, name)) return slot;
    slot.handle = transactions::openRelative(
        folder, name,
        transactions::RelativeOpen{.access = transactions::RelativeAccess::read,
                                   .kind = transactions::RelativeKind::nonDirectory});
    if (candidate) lockCandidate(slot.handle.get());
    verifyExactUserSecurity(slot.handle.get(), user, false);
  } catch (const std::exception&) {
    slot.handle.reset();
    slot.state = PortableFileSlotState::unsafe;
    return slot;
  }
  slot.text = readSlotText(slot.handle.get(), limit);
  if (slot.text.empty()) {
    slot.state = PortableFileSlotState::empty;
    return slot;
  }
  try {
    validator(slot.text);
    slot.state = PortableFileSlotState::valid;
  } catch (const std::exception&) {
    slot.state = PortableFileSlotState::invalid;
  }
  return slot;
}

std::optional<std::string> PortableTransactionIndex::decideCrashPair(int folder, std::string_view jsonName,
                                                                     std::string_view nextName, std::size_t limit,
                                                                     uid_t user,
                                                                     const PortableDocumentValidator& validator,
                                                                     const PortablePairRule& rule) {
  using State = PortableFileSlotState;
  const PairFolderLock locked(folder);
  PortableFileSlot current = readPortableFileSlot(folder, jsonName, limit, user, false, validator);
  PortableFileSlot candidate = readPortableFileSlot(folder, nextName, limit, user, true, validator);
  if (current.state == State::unsafe || candidate.state == State::unsafe) {
    failPair("durable record crash state is unsafe or corrupt");
  }

  auto discard = [&] {
    transactions::deleteByHandle(candidate.handle.get(), folder, nextName);
    candidate.handle.reset();
    transactions::flushContainingDirectory(folder);
  };
  auto promote = [&]() -> std::optional<std::string> {
    const std::string expected = candidate.text;
    const bool replace = current.state != State::absent;
    current.handle.reset();
    transactions::renameRelative(candidate.handle.get(), folder, nextName, folder, jsonName, replace);
    candidate.handle.reset();
    transactions::flushContainingDirectory(folder);
    std::optional<std::string> again = decideCrashPair(folder, jsonName, nextName, limit, user, validator, rule);
    if (!again || *again != expected) failPair("promoted crash record readback changed");
    return again;
  };

  if (current.state == State::absent) {
    switch (candidate.state) {
      case State::absent: return std::nullopt;
      case State::empty: discard(); return std::nullopt;
      case State::valid: return promote();
      default: failPair("durable record crash state is unsafe or corrupt");
    }
  }
  if (current.state != State::valid) failPair("durable record crash state is unsafe or corrupt");
  switch (candidate.state) {
    case State::absent: return std::move(current.text);
    case State::empty:
    case State::invalid: discard(); return std::move(current.text);
    case State::valid:
      if (!accepts(rule, current.text, candidate.text)) {
        failPair("durable record valid pair is not a forward transition");
      }
      return promote();
    default: failPair("durable record crash state is unsafe or corrupt");
  }
}

void writePortableRecordDurably(int folder, std::string_view jsonName, std::string_view nextName,
                                std::string_view text, std::size_t limit, uid_t user,
                                const PortableDocumentValidator& validator, const PortablePairRule& rule,
                                WindowsPortableTransactionStoreFaultInjector& injector) {
  if (text.empty() || text.size() > limit) failPair("record length is invalid");
  validator(text);
  const PairFolderLock locked(folder);
  const std::optional<std::string> present =
      PortableTransactionIndex::decideCrashPair(folder, jsonName, nextName, limit, user, validator, rule);
  if (present && !accepts(rule, *present, text)) failPair("durable record update is not a forward transition");

  UniqueHandle candidate = createExactUserFile(folder, nextName, user);
  lockCandidate(candidate.get());
  injector.inject(1);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t got = ::write(candidate.get(), text.data() + written, text.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) failPair("record durable write failed");
    written += static_cast<std::size_t>(got);
  }
  if (::fsync(candidate.get()) != 0) failPair("record durable write failed");
  injector.inject(2);
  transactions::renameRelative(candidate.get(), folder, nextName, folder, jsonName, true);
  injector.inject(3);
  candidate.reset();
  transactions::flushContainingDirectory(folder);
  const std::optional<std::string> readBack =
      PortableTransactionIndex::decideCrashPair(folder, jsonName, nextName, limit, user, validator, rule);
  if (!readBack || *readBack != text) failPair("record durable readback changed");
}

}  // namespace ferrow::recovery
