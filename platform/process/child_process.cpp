#include "platform/process/child_process.hpp"

#include "platform/base/errors.hpp"
#include "platform/process/process_exit.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace tarvik::platform {

namespace asio = boost::asio;
using asio::posix::stream_descriptor;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

/// An owned descriptor for the short span before a stream descriptor takes it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::pair<Fd, Fd> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe2");
  return {Fd(fds[0]), Fd(fds[1])};
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

std::string resolvedOrThrow(const std::string& program, const EnvironmentEntries& environment) {
  auto path = findExecutable(program, environment);
  if (!path) {
    throw ProgramNotFound(program);
  }
  return std::move(*path);
}

}  // namespace

struct ChildProcess::State {
  explicit State(const asio::any_io_executor& executor)
      : executor(executor), input(executor), output(executor), error(executor) {}

  asio::any_io_executor executor;
  pid_t pid = -1;
  std::string program;
  stream_descriptor input;
  stream_descriptor output;
  stream_descriptor error;
  std::shared_ptr<ProcessExit> exit;
};

namespace {

awaitable<std::optional<std::string>> readChunk(std::shared_ptr<ChildProcess::State> /*keepAlive*/, stream_descriptor& from) {
  if (!from.is_open()) co_return std::nullopt;
  // Read into the frame, not a zero-filled string: a child that flushes often (a
  // `--stdin` filter answering line by line) makes many short reads.
  char buffer[kReadChunk];
  auto [ec, n] = co_await from.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
  if (ec == asio::error::eof) co_return std::nullopt;
  if (ec) throw boost::system::system_error(ec);
  co_return std::string(buffer, n);
}

}  // namespace

void ignoreBrokenPipeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::optional<std::string> findExecutable(std::string_view program, const EnvironmentEntries& environment) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string_view::npos) return std::string(program);
  const std::string* path = nullptr;
  for (const auto& [name, value] : environment) {
    if (name == "PATH") path = &value;
  }
  if (path == nullptr) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    const auto colon = rest.find(':');
    const auto entry = rest.substr(0, colon);
    if (!entry.empty()) {
      std::string candidate(entry);
      if (candidate.back() != '/') candidate += '/';
      candidate += program;
      if (isExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

ExecImage::ExecImage(const std::string& program, const std::vector<std::string>& arguments,
                     const EnvironmentEntries& environment)
    : path_(resolvedOrThrow(program, environment)) {
  argv_.reserve(arguments.size() + 1);
  argv_.push_back(program);
  argv_.insert(argv_.end(), arguments.begin(), arguments.end());
  envp_.reserve(environment.size());
  for (const auto& [name, value] : environment) envp_.push_back(name + "=" + value);
  argvPointers_ = pointersTo(argv_);
  envpPointers_ = pointersTo(envp_);
}

ProgramNotFound::ProgramNotFound(std::string program)
    : std::system_error(ENOENT, std::system_category(), "cannot start \"" + program + "\": not found on the child's PATH"),
      program_(std::move(program)) {}

ChildProcess::ChildProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<ChildProcess> ChildProcess::spawn(const asio::any_io_executor& executor, const SpawnOptions& options) {
  ignoreBrokenPipeSignal();
  const ExecImage image(options.program, options.arguments, options.environment);

  auto [inRead, inWrite] = makePipe();
  auto [outRead, outWrite] = makePipe();
  auto [errRead, errWrite] = makePipe();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
  // Copies numbered above every target first, so that placing one cannot overwrite the
  // source of another.
  const int firstFree = STDERR_FILENO + 1 + static_cast<int>(options.inheritedDescriptors.size());
  std::vector<Fd> inherited;
  for (const int fd : options.inheritedDescriptors) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, firstFree);
    if (copy < 0) throw std::system_error(errno, std::system_category(), "fcntl");
    inherited.emplace_back(copy);
  }
  for (std::size_t i = 0; i < inherited.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, inherited[i].get(), STDERR_FILENO + 1 + static_cast<int>(i));
  }
  if (options.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
  // Whatever else we hold open, with or without close-on-exec, stays with us.
  posix_spawn_file_actions_addclosefrom_np(&actions, firstFree);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A new session also makes the child the leader of a new process group, as
  // SETPGROUP does, so killing the group works the same either way.
  const short grouping = options.newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&attributes, grouping | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!options.newSession) posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, image.path(), &actions, &attributes, image.argv(), image.envp());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) throw std::system_error(rc, std::system_category(), "cannot start \"" + options.program + "\"");

  auto state = std::make_shared<State>(executor);
  state->pid = pid;
  state->program = options.program;
  inRead.reset();
  outWrite.reset();
  errWrite.reset();
  state->input.assign(inWrite.release());
  state->output.assign(outRead.release());
  state->error.assign(errRead.release());
  state->exit = ProcessExit::watch(executor, pid);
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state)));
}

ChildProcess::~ChildProcess() {
  if (!state_->exit->code()) signalGroup(SIGKILL);
  boost::system::error_code ignored;
  state_->input.close(ignored);
  state_->output.close(ignored);
  state_->error.close(ignored);
}

int ChildProcess::pid() const { return state_->pid; }

const std::string& ChildProcess::program() const { return state_->program; }

awaitable<std::optional<std::string>> ChildProcess::readStdout() { return readChunk(state_, state_->output); }

awaitable<std::optional<std::string>> ChildProcess::readStderr() { return readChunk(state_, state_->error); }

awaitable<void> ChildProcess::writeStdin(std::string bytes) {
  auto state = state_;
  if (!state->input.is_open()) throw StateError("stdio is not connected");
  co_await asio::async_write(state->input, asio::buffer(bytes), asio::use_awaitable);
}

void ChildProcess::closeStdin() {
  boost::system::error_code ignored;
  state_->input.close(ignored);
}

awaitable<int> ChildProcess::wait() { return state_->exit->wait(); }

std::optional<int> ChildProcess::exitCode() const { return state_->exit->code(); }

bool ChildProcess::signalGroup(int signal) {
  if (state_->exit->code()) return false;
  if (::kill(-state_->pid, signal) == 0) return true;
  // The child may have left its group (setsid); reach it directly then.
  return ::kill(state_->pid, signal) == 0;
}

namespace {

awaitable<std::string> drain(ChildProcess& child, bool standardError) {
  std::string all;
  for (;;) {
    std::optional<std::string> chunk;
    if (standardError) {
      chunk = co_await child.readStderr();
    } else {
      chunk = co_await child.readStdout();
    }
    if (!chunk) break;
    all += *chunk;
  }
  co_return all;
}

awaitable<ProcessOutput> collectAll(ChildProcess& child) {
  using namespace asio::experimental::awaitable_operators;
  auto [out, err, code] = co_await (drain(child, false) && drain(child, true) && child.wait());
  co_return ProcessOutput{code, std::move(out), std::move(err)};
}

}  // namespace

awaitable<ProcessOutput> collectOutput(ChildProcess& child, std::optional<Duration> timeout) {
  using namespace asio::experimental::awaitable_operators;
  std::exception_ptr failure;
  bool timedOut = false;
  std::optional<ProcessOutput> output;
  try {
    if (!timeout) {
      output = co_await collectAll(child);
    } else {
      asio::steady_timer timer(co_await asio::this_coro::executor, *timeout);
      auto raced = co_await (collectAll(child) || timer.async_wait(asio::use_awaitable));
      if (raced.index() == 0) {
        output = std::move(std::get<0>(raced));
      } else {
        timedOut = true;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Cancelled or broken: the child must not outlive the run.
    child.signalGroup(SIGKILL);
    std::rethrow_exception(failure);
  }
  if (timedOut) {
    child.signalGroup(SIGKILL);
    co_await child.wait();
    throw ProcessTimeout(child.program());
  }
  co_return std::move(*output);
}

}  // namespace tarvik::platform
