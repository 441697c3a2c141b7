#include "app/source_control/git_workspace_service.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/git_command.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <regex>
#include <system_error>

namespace tarvik {

struct GitWorkspaceService::State {
  ProcessLauncher& launcher;
  platform::Clock& clock;
  std::filesystem::path root;
  Options options;
  LaunchedProcess* running = nullptr;
  bool starting = false;
  bool closed = false;
};

namespace git_workspace_detail {
namespace {

namespace fs = std::filesystem;
using namespace boost::asio::experimental::awaitable_operators;
using StatePtr = std::shared_ptr<GitWorkspaceService::State>;
using Kind = GitWriteFailureKind;

constexpr std::size_t kTailUnits = 262144;
// No run of 262,144 UTF-16 code units takes more bytes than this in UTF-8.
constexpr std::size_t kTailBytes = kTailUnits * 3;

const std::vector<std::string> kPrefix{"--literal-pathspecs", "-c", "credential.interactive=false"};

[[noreturn]] void fail(Kind kind) { throw GitWriteFailure(kind); }

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    if (end == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

/// The last 262,144 UTF-16 code units of one output stream, decoded as UTF-8 with
/// malformed sequences replaced.
class Tail {
 public:
  void append(std::string_view chunk) {
    bytes_.append(chunk);
    if (bytes_.size() <= 2 * kTailBytes) return;
    // Keep whole sequences: start the kept part on a byte that begins one.
    std::size_t cut = bytes_.size() - kTailBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes_[cut]) & 0xC0) == 0x80) --cut;
    bytes_.erase(0, cut);
    clipped_ = true;
  }
  /// Whether anything was dropped, and the text kept.
  std::pair<bool, std::string> finish() {
    auto text = platform::decodeUtf8Tolerant(bytes_);
    if (platform::utf16Length(text) > kTailUnits) {
      const auto from = platform::byteOffsetOfUtf16(text, platform::utf16Length(text) - kTailUnits);
      text.erase(0, from);
      clipped_ = true;
    }
    return {clipped_, std::move(text)};
  }

 private:
  std::string bytes_;
  bool clipped_ = false;
};

awaitable<void> drain(LaunchedProcess& process, bool standardError, Tail& tail) {
  while (true) {
    std::optional<std::string> chunk;
    if (standardError) {
      chunk = co_await process.readStderr();
    } else {
      chunk = co_await process.readStdout();
    }
    if (!chunk) co_return;
    tail.append(*chunk);
  }
}

awaitable<int> collect(LaunchedProcess& process, Tail& out, Tail& err) {
  auto readingOut = drain(process, false, out);
  auto readingErr = drain(process, true, err);
  auto exited = process.exitCode();
  co_return co_await (std::move(readingOut) && std::move(readingErr) && std::move(exited));
}

struct RunFlags {
  bool optional = false;
  /// `-c` options put after the common prefix (those of an untrusted read).
  std::vector<std::string> configuration{};
};

/// Clears the running child when the command that started it ends, if it is still that one.
struct RunningChild {
  GitWorkspaceService::State& state;
  LaunchedProcess* process = nullptr;
  ~RunningChild() {
    if (process != nullptr && state.running == process) state.running = nullptr;
  }
};

awaitable<ProcessRunResult> runGit(StatePtr state, std::vector<std::string> arguments, RunFlags flags) {
  if (state->closed) fail(Kind::cancelled);
  if (state->running != nullptr || state->starting) fail(Kind::unavailable);

  ProcessLaunchRequest request;
  request.executable = "git";
  request.profile = SandboxProfile::humanTerminal;
  request.terminal = false;
  request.workingDirectory = state->root.string();
  request.environment = {{"GIT_TERMINAL_PROMPT", "0"}, {"LC_ALL", "C"}};
  request.arguments = kPrefix;
  request.arguments.insert(request.arguments.end(), flags.configuration.begin(), flags.configuration.end());
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());

  state->starting = true;
  std::unique_ptr<LaunchedProcess> process;
  bool startFailed = false;
  try {
    process = co_await state->launcher.start(std::move(request));
  } catch (const std::exception&) {
    startFailed = true;
  }
  state->starting = false;
  if (startFailed || !process) fail(state->closed ? Kind::cancelled : Kind::unavailable);
  state->running = process.get();
  RunningChild forget{*state, process.get()};

  if (state->closed) {
    process->kill();
    fail(Kind::cancelled);
  }
  try {
    process->closeStdin();
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.git", "git's input may already be closed; the run goes on");
  }

  Tail out;
  Tail err;
  std::optional<int> exitCode;
  bool timedOut = false;
  bool broken = false;
  try {
    auto collecting = collect(*process, out, err);
    auto deadline = state->clock.sleepFor(state->options.timeLimit);
    auto outcome = co_await (std::move(collecting) || std::move(deadline));
    if (outcome.index() == 0) {
      exitCode = std::get<0>(outcome);
    } else {
      timedOut = true;
    }
  } catch (const std::exception&) {
    broken = true;
  }
  if (timedOut || broken) {
    // Kill the whole group (a hook git started goes with it) and give it a moment to go
    // before the handle, which kills again, is dropped.
    process->kill();
    auto exited = process->exitCode();
    auto grace = state->clock.sleepFor(std::chrono::seconds(2));
    try {
      co_await (std::move(exited) || std::move(grace));
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.git", "the killed process is let go after its grace whatever the wait says");
    }
    if (state->closed) fail(Kind::cancelled);
    fail(timedOut ? Kind::timeout : Kind::unavailable);
  }
  if (state->closed) fail(Kind::cancelled);
  auto [outClipped, outText] = out.finish();
  auto [errClipped, errText] = err.finish();
  (void)errClipped;
  if (outClipped) fail(Kind::uncertain);
  ProcessRunResult result{*exitCode, std::move(outText), std::move(errText)};
  if (!flags.optional && result.exitCode != 0) fail(classifyGitFailure(result.stdout, result.stderr));
  co_return result;
}

bool hasGitEntry(const fs::path& root) {
  std::error_code error;
  const auto status = fs::status(root / ".git", error);
  return !error && (fs::is_directory(status) || fs::is_regular_file(status));
}

std::vector<std::string> command(std::initializer_list<std::string> arguments) { return arguments; }

/// How one snapshot read runs its commands.
struct Reader {
  StatePtr state;
  std::vector<std::string> configuration;

  awaitable<ProcessRunResult> run(std::vector<std::string> arguments, bool optional) const {
    RunFlags flags{optional, configuration};
    return runGit(state, std::move(arguments), std::move(flags));
  }
};

/// The `-c` options of a read: none for a trusted repository, else those the status
/// reader uses for an untrusted one (no monitor, no hooks, no content filters).
awaitable<Reader> readerFor(StatePtr state) {
  Reader reader{state, {}};
  if (state->options.trustedRepository) co_return reader;
  auto listing = command({"config", "--null", "--name-only", "--get-regexp", "^filter\\."});
  const auto listed = co_await reader.run(std::move(listing), true);
  reader.configuration = untrustedRepositoryOverrides();
  if (listed.exitCode == 0) {
    const auto filters = filterDriverOverridesOf(listed.stdout);
    reader.configuration.insert(reader.configuration.end(), filters.begin(), filters.end());
  }
  co_return reader;
}

awaitable<std::optional<std::string>> readHead(const Reader& reader) {
  auto arguments = command({"rev-parse", "--verify", "HEAD"});
  const auto result = co_await reader.run(std::move(arguments), true);
  if (result.exitCode != 0) co_return std::nullopt;
  auto head = trimmed(result.stdout);
  static const std::regex objectName("^(?:[0-9a-f]{40}|[0-9a-f]{64})$");
  if (!std::regex_match(head, objectName)) fail(Kind::unavailable);
  co_return head;
}

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x1F || u == 0x7F;
  });
}

awaitable<std::optional<GitPushTarget>> resolveTarget(const Reader& reader, std::string branch) {
  auto remoteCommand = command({"config", "--get", "branch." + branch + ".remote"});
  const auto remoteResult = co_await reader.run(std::move(remoteCommand), true);
  const bool configured = remoteResult.exitCode == 0;
  const std::string remote = configured ? trimmed(remoteResult.stdout) : std::string("origin");
  if (remote.empty() || remote == "." || hasControlCharacter(remote)) co_return std::nullopt;

  std::string mergeRef;
  if (configured) {
    auto mergeCommand = command({"config", "--get", "branch." + branch + ".merge"});
    const auto mergeResult = co_await reader.run(std::move(mergeCommand), true);
    mergeRef = trimmed(mergeResult.stdout);
  } else {
    mergeRef = "refs/heads/" + branch;
  }
  if (!mergeRef.starts_with("refs/heads/")) co_return std::nullopt;
  auto checkCommand = command({"check-ref-format", mergeRef});
  const auto checked = co_await reader.run(std::move(checkCommand), true);
  if (checked.exitCode != 0) co_return std::nullopt;

  auto urlsCommand = command({"remote", "get-url", "--push", "--all", "--", remote});
  const auto urls = co_await reader.run(std::move(urlsCommand), true);
  if (urls.exitCode != 0) co_return std::nullopt;
  std::vector<std::string> pushUrls;
  for (const auto line : splitAt(urls.stdout, '\n')) {
    std::string_view kept = line;
    if (kept.ends_with('\r')) kept.remove_suffix(1);
    if (!kept.empty()) pushUrls.emplace_back(kept);
  }
  if (pushUrls.empty()) co_return std::nullopt;
  co_return GitPushTarget{remote, mergeRef, std::move(pushUrls)};
}

awaitable<GitSnapshotRef> readSnapshot(StatePtr state) {
  if (!hasGitEntry(state->root)) fail(Kind::notRepository);
  const auto reader = co_await readerFor(state);
  auto snapshot = std::make_shared<GitWorkspaceSnapshot>();

  auto branchCommand = command({"symbolic-ref", "--quiet", "--short", "HEAD"});
  const auto branch = co_await reader.run(std::move(branchCommand), true);
  if (branch.exitCode == 0) snapshot->branch = trimmed(branch.stdout);
  snapshot->head = co_await readHead(reader);

  auto stagedCommand = command({"diff", "--cached", "--raw", "--no-abbrev", "--no-renames", "--no-ext-diff",
                                "--no-textconv", "-z"});
  auto staged = co_await reader.run(std::move(stagedCommand), false);
  snapshot->stagedDiff = std::move(staged.stdout);
  const auto fields = splitAt(snapshot->stagedDiff, '\0');
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    const auto header = fields[i];
    const auto path = fields[i + 1];
    if (!header.starts_with(':') || path.empty()) fail(Kind::unavailable);
    const auto space = header.rfind(' ');
    const auto status = space == std::string_view::npos ? header : header.substr(space + 1);
    if (status.starts_with('U')) snapshot->hasConflicts = true;
    if (!snapshot->isStaged(path)) snapshot->stagedPaths.emplace_back(path);
  }

  if (snapshot->branch) snapshot->pushTarget = co_await resolveTarget(reader, *snapshot->branch);
  const auto headAgain = co_await readHead(reader);
  if (headAgain != snapshot->head) fail(Kind::changed);
  co_return snapshot;
}

awaitable<GitSnapshotRef> validate(StatePtr state, const GitWorkspaceSnapshot& seen, bool compareStaged,
                                   bool remote) {
  auto fresh = co_await readSnapshot(state);
  if (fresh->branch != seen.branch || fresh->head != seen.head) fail(Kind::changed);
  if (compareStaged && fresh->stagedDiff != seen.stagedDiff) fail(Kind::changed);
  if (remote) {
    const GitPushTarget* freshTarget = fresh->pushTarget ? &*fresh->pushTarget : nullptr;
    if (!seen.pushTarget || !seen.pushTarget->sameAs(freshTarget)) fail(Kind::changed);
  }
  co_return fresh;
}

void requireSnapshot(const GitSnapshotRef& snapshot) {
  if (!snapshot) throw std::invalid_argument("snapshot: required");
}

awaitable<void> stageIn(StatePtr state, GitSnapshotRef snapshot, std::string path, bool staged) {
  requireSnapshot(snapshot);
  if (!GitWorkspaceService::acceptsPath(path)) fail(Kind::changed);
  co_await validate(state, *snapshot, true, false);
  std::vector<std::string> arguments;
  if (!staged) {
    arguments = command({"add", "--", path});
  } else if (snapshot->head) {
    arguments = command({"restore", "--staged", "--", path});
  } else {
    arguments = command({"rm", "--cached", "--force", "--", path});
  }
  RunFlags flags;
  co_await runGit(state, std::move(arguments), std::move(flags));
}

/// The outcome of a commit that git reported as done, checked from the repository itself:
/// any doubt is `uncertain`.
awaitable<GitCommitted> verifyCommit(StatePtr state, const GitWorkspaceSnapshot& before, std::string newHead) {
  const Reader reader = co_await readerFor(state);
  auto parentsCommand = command({"rev-list", "--parents", "-n", "1", newHead});
  const auto parents = co_await reader.run(std::move(parentsCommand), false);
  const auto parentLine = trimmed(parents.stdout);
  const auto words = splitAt(parentLine, ' ');
  const bool parentsMatch = before.head ? words.size() == 2 && words[1] == *before.head : words.size() == 1;
  if (words.front() != newHead || !parentsMatch) fail(Kind::uncertain);

  auto fresh = co_await readSnapshot(state);
  if (fresh->head != newHead || fresh->branch != before.branch) fail(Kind::uncertain);

  auto filesCommand =
      command({"diff-tree", "--root", "--no-commit-id", "--name-only", "--no-renames", "-r", "-z", newHead});
  const auto files = co_await reader.run(std::move(filesCommand), false);
  int count = 0;
  for (const auto field : splitAt(files.stdout, '\0')) {
    if (!field.empty()) ++count;
  }
  co_return GitCommitted{std::move(fresh), count};
}

awaitable<GitCommitted> commitIn(StatePtr state, GitSnapshotRef snapshot, std::string message) {
  requireSnapshot(snapshot);
  const auto text = trimmed(message);
  if (text.empty() || platform::utf16Length(message) > 4096 || message.find('\0') != std::string::npos) {
    fail(Kind::message);
  }
  if (!snapshot->branch) fail(Kind::detached);
  if (snapshot->hasConflicts) fail(Kind::conflict);
  if (snapshot->stagedPaths.empty()) fail(Kind::empty);
  co_await validate(state, *snapshot, true, false);

  auto commitCommand = command({"commit", "-m", text});
  RunFlags commitFlags;
  commitFlags.optional = true;
  const auto committed = co_await runGit(state, std::move(commitCommand), std::move(commitFlags));

  std::optional<std::string> newHead;
  bool headUnknown = false;
  try {
    const auto reader = co_await readerFor(state);
    newHead = co_await readHead(reader);
  } catch (const GitWriteFailure& failure) {
    if (failure.kind() == Kind::cancelled) throw;
    headUnknown = true;
  }
  if (headUnknown) fail(Kind::uncertain);
  if (committed.exitCode != 0) {
    if (newHead == snapshot->head) fail(classifyGitFailure(committed.stdout, committed.stderr));
    fail(Kind::uncertain);
  }
  if (!newHead || newHead == snapshot->head) fail(Kind::uncertain);

  std::optional<GitCommitted> verified;
  try {
    verified = co_await verifyCommit(state, *snapshot, *newHead);
  } catch (const GitWriteFailure& failure) {
    if (failure.kind() == Kind::cancelled) throw;
  }
  if (!verified) fail(Kind::uncertain);
  co_return std::move(*verified);
}

awaitable<GitPushed> pushIn(StatePtr state, GitSnapshotRef snapshot) {
  requireSnapshot(snapshot);
  // A detached HEAD has no push target either; say what is really in the way.
  if (!snapshot->branch) fail(Kind::detached);
  if (!snapshot->pushTarget) fail(Kind::remoteMissing);
  if (!snapshot->head) fail(Kind::detached);
  co_await validate(state, *snapshot, false, true);

  const auto& target = *snapshot->pushTarget;
  const auto& head = *snapshot->head;
  auto pushCommand = command({"-c", "remote." + target.remote + ".mirror=false", "push", "--no-force", "--no-mirror",
                              "--no-follow-tags", "--recurse-submodules=no", "--porcelain", "--", target.remote,
                              head + ":" + target.mergeRef});
  RunFlags pushFlags;
  pushFlags.optional = true;
  const auto pushed = co_await runGit(state, std::move(pushCommand), std::move(pushFlags));
  if (pushed.exitCode != 0) fail(classifyGitFailure(pushed.stdout, pushed.stderr));

  std::vector<std::vector<std::string_view>> relevant;
  const std::string destination = ":" + target.mergeRef;
  for (const auto line : splitAt(pushed.stdout, '\n')) {
    auto fields = splitAt(line, '\t');
    if (fields.size() >= 3 && fields[1].ends_with(destination)) relevant.push_back(std::move(fields));
  }
  const bool upToDate = !relevant.empty() && std::all_of(relevant.begin(), relevant.end(),
                                                         [](const auto& fields) { return fields[0] == "="; });
  std::optional<int> commitCount;
  static const std::regex fastForward(R"(^([0-9a-f]+)\.\.([0-9a-f]+)$)");
  std::match_results<std::string_view::const_iterator> range;
  if (target.pushUrls.size() == 1 && relevant.size() == 1 &&
      std::regex_match(relevant[0][2].begin(), relevant[0][2].end(), range, fastForward)) {
    const std::string old = range[1].str();
    try {
      const auto reader = co_await readerFor(state);
      auto countCommand = command({"rev-list", "--count", old + ".." + head, "--"});
      const auto counted = co_await reader.run(std::move(countCommand), true);
      if (counted.exitCode == 0) {
        const auto digits = trimmed(counted.stdout);
        if (!digits.empty() && digits.size() < 10 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          commitCount = std::stoi(digits);
        }
      }
    } catch (const GitWriteFailure& failure) {
      if (failure.kind() == Kind::cancelled) throw;
    }
  }
  co_return GitPushed{std::move(snapshot), commitCount, upToDate};
}

}  // namespace
}  // namespace git_workspace_detail

bool GitWorkspaceSnapshot::isStaged(std::string_view path) const {
  return std::find(stagedPaths.begin(), stagedPaths.end(), path) != stagedPaths.end();
}

GitWorkspaceService::GitWorkspaceService(ProcessLauncher& launcher, platform::Clock& clock,
                                         const std::filesystem::path& directory, Options options)
    : state_(std::make_shared<State>(State{launcher, clock, std::filesystem::absolute(directory), options})) {}

GitWorkspaceService::~GitWorkspaceService() { close(); }

const std::filesystem::path& GitWorkspaceService::root() const { return state_->root; }

void GitWorkspaceService::setTrustedRepository(bool trusted) { state_->options.trustedRepository = trusted; }

awaitable<GitSnapshotRef> GitWorkspaceService::read() { return git_workspace_detail::readSnapshot(state_); }

awaitable<void> GitWorkspaceService::stage(GitSnapshotRef snapshot, std::string path, bool staged) {
  return git_workspace_detail::stageIn(state_, std::move(snapshot), std::move(path), staged);
}

awaitable<GitCommitted> GitWorkspaceService::commit(GitSnapshotRef snapshot, std::string message) {
  return git_workspace_detail::commitIn(state_, std::move(snapshot), std::move(message));
}

awaitable<GitPushed> GitWorkspaceService::push(GitSnapshotRef snapshot) {
  return git_workspace_detail::pushIn(state_, std::move(snapshot));
}

void GitWorkspaceService::close() {
  state_->closed = true;
  if (state_->running != nullptr) state_->running->kill();
}

bool GitWorkspaceService::closed() const { return state_->closed; }

bool GitWorkspaceService::acceptsPath(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  // Absolute on POSIX, or on Windows (a root, a drive with its separator, a share).
  if (path.front() == '/' || path.front() == '\\') return false;
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      (path[2] == '/' || path[2] == '\\')) {
    return false;
  }
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      segments.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  if (std::any_of(segments.begin(), segments.end(), [](std::string_view s) { return s == ".."; })) return false;
  // The "/"-separated form without empty and "." segments: the root itself, or inside .git.
  std::string normal;
  for (std::size_t from = 0; from <= path.size();) {
    auto end = path.find('/', from);
    if (end == std::string_view::npos) end = path.size();
    const auto segment = path.substr(from, end - from);
    if (!segment.empty() && segment != ".") {
      if (!normal.empty()) normal += '/';
      normal += segment;
    }
    from = end + 1;
  }
  if (normal.empty()) return false;
  for (const std::string_view form : {path, std::string_view(normal)}) {
    if (form == ".git" || form.starts_with(".git/")) return false;
  }
  return true;
}

}  // namespace tarvik
