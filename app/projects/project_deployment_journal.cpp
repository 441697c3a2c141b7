#include "app/projects/project_deployment_journal.hpp"

#include "app/workspace/human_edit_writer.hpp"
#include "platform/async/serial_lane.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* kJournalFile = ".tarvik/editor/deployment-journal.json";

[[noreturn]] void refuseJournal() { throw DeploymentFailure(DeploymentFailureKind::journal); }

platform::SerialLane& journalLane() {
  static platform::SerialLane lane;
  return lane;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void ensureFolder(const fs::path& folder) {
  std::error_code error;
  const auto status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) {
    fs::create_directory(folder);  // a failure here is the file-system error itself
    return;
  }
  if (error) throw fs::filesystem_error("journal folder", folder, error);
  if (status.type() != fs::file_type::directory) refuseJournal();
}

/// Opens the lock file below the resolved project folder without following a link at any
/// step, creating it empty on first use.
int openLockFile(const fs::path& root) {
  Descriptor rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (rootFd.get() < 0) throwErrno("open project folder");
  Descriptor tarvik(::openat(rootFd.get(), ".tarvik", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (tarvik.get() < 0) refuseJournal();
  Descriptor editor(::openat(tarvik.get(), "editor", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (editor.get() < 0) refuseJournal();
  struct stat info {};
  if (::fstatat(editor.get(), "deployment-journal.lock", &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
    refuseJournal();
  }
  const int fd = ::openat(editor.get(), "deployment-journal.lock", O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0644);
  if (fd < 0) {
    if (errno == ELOOP) refuseJournal();
    throwErrno("open journal lock");
  }
  return fd;
}

/// Takes the exclusive lock without ever blocking the loop: a refused try waits a little
/// and tries again until `limit`.
awaitable<void> lockExclusive(int fd, std::chrono::milliseconds limit) {
  auto executor = co_await boost::asio::this_coro::executor;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) co_return;
    if (errno != EWOULDBLOCK && errno != EINTR) throwErrno("lock journal");
    if (std::chrono::steady_clock::now() >= deadline) throw DeploymentJournalLockTimeout();
    boost::asio::steady_timer pause(executor, std::chrono::milliseconds(50));
    co_await pause.async_wait(boost::asio::use_awaitable);
  }
}

std::optional<std::int64_t> runIdOf(const Json& entry) {
  auto it = entry.find("runId");
  if (it == entry.end() || it->is_null()) return std::nullopt;
  return it->get<std::int64_t>();
}

const std::string& stateOf(const Json& entry) { return entry.at("state").get_ref<const std::string&>(); }
bool isOpenState(const std::string& state) { return state == "pending" || state == "accepted"; }

/// Reads and checks the whole journal; any problem is `journal`.
std::vector<Json> readEntries(const fs::path& root) {
  const fs::path file = root / kJournalFile;
  std::error_code error;
  const auto status = fs::symlink_status(file, error);
  if (status.type() == fs::file_type::not_found) return {};
  if (status.type() != fs::file_type::regular) refuseJournal();
  if (fs::file_size(file, error) > ProjectDeploymentJournal::kMaxBytes || error) refuseJournal();
  std::ifstream in(file, std::ios::binary);
  if (!in) refuseJournal();
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.size() > ProjectDeploymentJournal::kMaxBytes || !platform::isValidUtf8(bytes)) refuseJournal();
  try {
    const Json document = Json::parse(bytes);
    if (!document.is_object() || document.value("schema", Json()) != Json(1)) refuseJournal();
    const auto& requests = document.at("requests");
    if (!requests.is_array() || requests.size() > ProjectDeploymentJournal::kMaxEntries) refuseJournal();
    std::set<std::string> ids;
    std::set<DeploymentEnvironment> open;
    std::vector<Json> entries;
    for (const auto& entry : requests) {
      if (!entry.is_object()) refuseJournal();
      const auto intent = DeploymentIntent::fromJson(entry.at("intent"));
      if (!ids.insert(intent.requestId()).second) refuseJournal();
      const auto& state = entry.at("state");
      if (!state.is_string()) refuseJournal();
      const auto& name = state.get_ref<const std::string&>();
      if (name != "pending" && name != "accepted" && name != "rejected" && name != "verified") refuseJournal();
      auto runId = entry.find("runId");
      const bool hasRun = runId != entry.end() && !runId->is_null();
      if (hasRun && (!runId->is_number_integer() || runId->get<std::int64_t>() < 1)) refuseJournal();
      if (name == "pending" && hasRun) refuseJournal();
      if ((name == "accepted" || name == "verified") && !hasRun) refuseJournal();
      if (isOpenState(name) && !open.insert(intent.environment()).second) refuseJournal();
      entries.push_back(entry);
    }
    return entries;
  } catch (const DeploymentFailure&) {
    refuseJournal();
  } catch (const std::exception&) {
    refuseJournal();
  }
}

/// The one entry of the intent's request id whose intent encodes exactly as `intent`.
Json& findEntry(std::vector<Json>& entries, const DeploymentIntent& intent) {
  Json* found = nullptr;
  for (auto& entry : entries) {
    if (entry.at("intent").value("requestId", "") != intent.requestId()) continue;
    if (found) refuseJournal();
    found = &entry;
  }
  if (!found) refuseJournal();
  if (DeploymentIntent::fromJson(found->at("intent")).toJson().dump() != intent.toJson().dump()) refuseJournal();
  return *found;
}

}  // namespace

ProjectDeploymentJournal::ProjectDeploymentJournal(fs::path projectDirectory, Clock clock,
                                                   std::chrono::milliseconds lockWait)
    : projectDirectory_(std::move(projectDirectory)), clock_(std::move(clock)), lockWait_(lockWait) {}

awaitable<void> ProjectDeploymentJournal::transaction(std::function<bool(Entries&)> action) {
  const fs::path root = fs::canonical(projectDirectory_);
  auto body = [root, action = std::move(action), wait = lockWait_]() -> awaitable<void> {
    ensureFolder(root / ".tarvik");
    ensureFolder(root / ".tarvik" / "editor");
    Descriptor lock(openLockFile(root));
    co_await lockExclusive(lock.get(), wait);
    auto entries = readEntries(root);
    if (!action(entries)) co_return;
    Json document = Json::object();
    document["schema"] = 1;
    document["requests"] = Json(entries);
    std::string bytes = document.dump();
    if (bytes.size() > kMaxBytes) refuseJournal();
    HumanEditWriter writer(root);
    auto written = co_await writer.write(kJournalFile, std::move(bytes));
    if (!std::holds_alternative<HumanWriteApplied>(written)) refuseJournal();
  };
  std::string key = root.string();
  co_await journalLane().run(std::move(key), std::move(body));
}

awaitable<void> ProjectDeploymentJournal::begin(DeploymentIntent intent) {
  std::function<bool(Entries&)> action = [intent](Entries& entries) {
    for (const auto& entry : entries) {
      const auto other = DeploymentIntent::fromJson(entry.at("intent"));
      if (other.requestId() == intent.requestId()) refuseJournal();
      if (isOpenState(stateOf(entry)) && other.environment() == intent.environment()) refuseJournal();
    }
    Json entry = Json::object();
    entry["intent"] = intent.toJson();
    entry["state"] = "pending";
    entry["runId"] = nullptr;
    entries.push_back(std::move(entry));
    while (entries.size() > kMaxEntries) {
      auto closed = std::find_if(entries.begin(), entries.end(), [](const Json& e) {
        return stateOf(e) == "rejected" || stateOf(e) == "verified";
      });
      if (closed == entries.end()) refuseJournal();
      entries.erase(closed);
    }
    return true;
  };
  co_await transaction(std::move(action));
}

awaitable<void> ProjectDeploymentJournal::attachRun(DeploymentIntent intent, std::int64_t runId) {
  if (runId <= 0) refuseJournal();
  std::function<bool(Entries&)> action = [intent, runId](Entries& entries) {
    auto& entry = findEntry(entries, intent);
    if (!isOpenState(stateOf(entry))) refuseJournal();
    if (auto existing = runIdOf(entry); existing && *existing != runId) refuseJournal();
    entry["runId"] = runId;
    entry["state"] = "accepted";
    return true;
  };
  co_await transaction(std::move(action));
}

awaitable<void> ProjectDeploymentJournal::reject(DeploymentIntent intent) {
  std::function<bool(Entries&)> action = [intent](Entries& entries) {
    auto& entry = findEntry(entries, intent);
    if (stateOf(entry) == "rejected") return false;
    if (stateOf(entry) != "pending" || runIdOf(entry)) refuseJournal();
    entry["state"] = "rejected";
    return true;
  };
  co_await transaction(std::move(action));
}

awaitable<void> ProjectDeploymentJournal::acknowledge(DeploymentObservation observation) {
  std::function<bool(Entries&)> action = [observation, clock = clock_](Entries& entries) {
    const auto now = clock();
    const auto outcome = observation.outcome();
    if (outcome != DeploymentOutcome::succeeded && outcome != DeploymentOutcome::rolledBack) refuseJournal();
    if (observation.observedAt.instant > now.instant ||
        now.instant - observation.observedAt.instant > std::chrono::seconds(30)) {
      refuseJournal();
    }
    auto& entry = findEntry(entries, observation.intent);
    if (runIdOf(entry) != observation.run.id || stateOf(entry) != "accepted") refuseJournal();
    entry["state"] = "verified";
    return true;
  };
  co_await transaction(std::move(action));
}

awaitable<std::vector<PendingDeployment>> ProjectDeploymentJournal::pending() {
  std::error_code error;
  if (fs::symlink_status(projectDirectory_ / kJournalFile, error).type() == fs::file_type::not_found) {
    co_return std::vector<PendingDeployment>{};
  }
  std::vector<PendingDeployment> open;
  std::function<bool(Entries&)> action = [&open](Entries& entries) {
    for (const auto& entry : entries) {
      if (isOpenState(stateOf(entry))) {
        open.push_back(PendingDeployment{DeploymentIntent::fromJson(entry.at("intent")), runIdOf(entry)});
      }
    }
    return false;
  };
  co_await transaction(std::move(action));
  co_return open;
}

}  // namespace tarvik
