#include "app/agent_team/agent_team_executor.hpp"

#include "app/agent_team/agent_team_storage.hpp"
#include "app/agent_team/agent_worktree_check.hpp"
#include "app/contracts/agent_cli_arguments.hpp"
#include "app/knowledge/knowledge_context.hpp"
#include "app/terminal/pty_terminal_backend.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/git_command.hpp"
#include "app/workspace/repository_resolver.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancelled.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

namespace tarvik {

namespace {

constexpr std::string_view kUnreadableJson = "에이전트 JSON 결과를 확인할 수 없습니다.";
constexpr std::string_view kErrorOrDenial = "에이전트 오류 또는 권한 거부가 발생했습니다. 출력을 확인하세요.";
constexpr std::string_view kNoFinalResult = "에이전트 최종 결과를 확인할 수 없습니다.";
constexpr std::string_view kReportedError = "에이전트가 오류를 보고했습니다. 출력을 확인하세요.";
constexpr std::string_view kNoCompletion = "에이전트 완료 이벤트가 없습니다.";

std::optional<nlohmann::json> jsonObject(std::string_view text) {
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  return json;
}

std::string typeOf(const nlohmann::json& event) {
  const auto it = event.find("type");
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> claudeVerdict(std::string_view output) {
  const auto result = jsonObject(output);
  if (!result) return std::string(kUnreadableJson);
  const auto isError = result->find("is_error");
  if (isError != result->end() && isError->is_boolean() && isError->get<bool>()) return std::string(kErrorOrDenial);
  const auto denials = result->find("permission_denials");
  if (denials != result->end() && denials->is_array() && !denials->empty()) return std::string(kErrorOrDenial);
  if (typeOf(*result) != "result") return std::string(kNoFinalResult);
  return std::nullopt;
}

std::vector<std::string_view> outputLines(std::string_view output) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] != '\n' && output[i] != '\r') continue;
    lines.push_back(output.substr(start, i - start));
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < output.size()) lines.push_back(output.substr(start));
  return lines;
}

std::optional<std::string> eventLinesVerdict(CodingAgent provider, std::string_view output) {
  bool completed = false;
  for (const auto line : outputLines(output)) {
    const auto event = jsonObject(line);
    if (!event) continue;
    const auto type = typeOf(*event);
    if (type == "turn.failed" || type == "error") return std::string(kReportedError);
    if (provider == CodingAgent::codex) {
      if (type == "turn.completed") completed = true;
    } else if (type == "step_start") {
      completed = false;
    } else if (type == "step_finish") {
      const auto part = event->find("part");
      completed = false;
      if (part != event->end() && part->is_object()) {
        const auto reason = part->find("reason");
        completed = reason != part->end() && reason->is_string() && reason->get<std::string>() == "stop";
      }
    }
  }
  if (completed) return std::nullopt;
  return std::string(kNoCompletion);
}

/// The length of a control sequence "ESC [ parameters intermediates final" at `at`, or 0.
std::size_t controlSequenceLength(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '\x1B' || text[at + 1] != '[') return 0;
  std::size_t i = at + 2;
  while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
  while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
  if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) return i + 1 - at;
  return 0;
}

bool isDroppedControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F);
}

namespace fs = std::filesystem;

constexpr std::string_view kHasChanges = "커밋하지 않은 변경 또는 추적되지 않은 파일(무시된 파일 포함)이 있습니다.";
constexpr std::string_view kNotOurWorktree = "이 앱이 만든 워크트리만 정리할 수 있습니다.";
constexpr std::string_view kNotRegistered = "등록된 워크트리가 아니므로 폴더를 삭제하지 않았습니다.";

std::string trimmedOutput(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> splitOn(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

fs::path normalised(const fs::path& path) { return fs::absolute(path).lexically_normal(); }

/// `path` normalised, without a trailing separator.
fs::path comparable(const fs::path& path) {
  auto out = normalised(path);
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

bool isInside(const fs::path& path, const fs::path& root) {
  const auto relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::string readSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

struct AgentTeamExecutor::Probes {
  std::map<std::string, platform::SharedResult<bool>, std::less<>> byCommand;
};

WorktreeHasChanges::WorktreeHasChanges(std::vector<std::string> entries)
    : StateError(std::string(kHasChanges)), entries_(std::move(entries)) {}

AgentTeamExecutor::AgentTeamExecutor(Options options)
    : options_(std::move(options)), probes_(std::make_shared<Probes>()) {
  if (!options_.processLauncher) throw platform::ArgumentError("processLauncher", "must be given");
  if (options_.clock == nullptr) throw platform::ArgumentError("clock", "must be given");
}

fs::path AgentTeamExecutor::worktreePathOf(const std::string& runId, const std::string& taskId) const {
  return options_.worktreesDirectory / runId / taskId;
}

std::string AgentTeamExecutor::branchOf(const std::string& runId, const std::string& taskId) {
  return "tarvik/team/" + runId + "/" + taskId;
}

awaitable<std::string> AgentTeamExecutor::git(std::string folder, std::vector<std::string> prefix,
                                              std::vector<std::string> arguments) {
  const auto command = arguments.empty() ? std::string() : arguments.front();
  ProcessLaunchRequest request{.executable = "git", .profile = SandboxProfile::humanTerminal};
  request.arguments = std::move(prefix);
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.workingDirectory = std::move(folder);
  auto launcher = options_.processLauncher;
  const auto result = co_await launcher->run(std::move(request));
  if (result.exitCode != 0) throw platform::StateError("Git " + command + ": " + result.stderr);
  co_return trimmedOutput(result.stdout);
}

awaitable<std::vector<std::string>> AgentTeamExecutor::mainCheckoutOptions(std::string folder) {
  WorkspaceTrust trust = WorkspaceTrust::untrusted;
  try {
    FileRepositoryResolver resolver;
    const auto location = co_await resolver.locate(folder);
    if (options_.trustOf) trust = co_await options_.trustOf(location.key);
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.agent_team.executor", "unknown trust is no trust");
  }
  if (trust == WorkspaceTrust::trusted) co_return std::vector<std::string>{};
  auto prefix = untrustedRepositoryOverrides();
  auto filters = co_await filterDriverOverrides(*options_.processLauncher, *options_.clock, folder,
                                                std::chrono::seconds(10));
  prefix.insert(prefix.end(), filters.begin(), filters.end());
  co_return prefix;
}

awaitable<fs::path> AgentTeamExecutor::adminFolderOf(const TeamRunSnapshot& run, const std::string& worktree) {
  // The repository's own folders, read in the main checkout, never through the worktree.
  auto mainOptions = co_await mainCheckoutOptions(run.repositoryPath);
  std::vector<std::string> gitArguments1{"rev-parse", "--git-common-dir"};
  auto common = co_await git(run.repositoryPath, mainOptions, std::move(gitArguments1));
  auto commonDir = fs::path(common);
  if (commonDir.is_relative()) commonDir = fs::path(run.repositoryPath) / commonDir;
  const auto adminRoot = comparable(fs::weakly_canonical(commonDir / "worktrees"));
  const auto expected = comparable(fs::path(worktree) / ".git");
  std::error_code error;
  const auto resolvedExpected = comparable(fs::weakly_canonical(fs::path(worktree), error) / ".git");
  std::optional<fs::path> admin;
  for (const auto& entry : fs::directory_iterator(adminRoot, error)) {
    if (!entry.is_directory() || entry.is_symlink()) continue;
    const auto gitdir = fs::path(trimmedOutput(readSmallFile(entry.path() / "gitdir")));
    if (gitdir.empty()) continue;
    const auto named = comparable(gitdir);
    if (named == expected || named == resolvedExpected) {
      admin = entry.path();
      break;
    }
  }
  if (!admin || !isInside(comparable(*admin), adminRoot)) throw platform::StateError(std::string(kNotRegistered));
  co_return *admin;
}

awaitable<std::optional<std::string>> AgentTeamExecutor::hazardIn(const TeamRunSnapshot& run,
                                                                   const std::string& worktree, const fs::path& admin) {
  auto scan = co_await platform::runOffLoop(platform::sharedThreadPool(),
                                            [worktree, admin] { return scanAgentWorktree(worktree, admin); });
  std::vector<std::vector<std::string>> keys(scan.nested.size());
  std::optional<std::vector<std::string>> prefix;
  for (std::size_t i = 0; i < scan.nested.size(); ++i) {
    for (const auto& settings : scan.nested[i].settings) {
      // git's own reader, so that what is judged is what the person's git would read.
      if (!prefix) prefix = co_await mainCheckoutOptions(run.repositoryPath);
      std::string listing;
      try {
        std::vector<std::string> arguments{"config", "--null", "--list", "--file", settings.string()};
        listing = co_await git(run.repositoryPath, *prefix, std::move(arguments));
      } catch (const std::exception&) {
        if (platform::isCancellation(std::current_exception())) throw;
        keys[i].push_back(settings.filename().string() + " (읽을 수 없음)");
        continue;
      }
      for (const auto& item : splitOn(listing, std::string_view("\0", 1))) {
        const auto key = item.substr(0, item.find('\n'));
        if (runsCommandOrIncludes(key)) keys[i].push_back(key);
      }
    }
  }
  co_return worktreeHazardText(scan, keys);
}

awaitable<void> AgentTeamExecutor::checkWorktree(TeamRunSnapshot run, std::string worktree) {
  const auto admin = co_await adminFolderOf(run, worktree);
  if (auto hazard = co_await hazardIn(run, worktree, admin)) throw UnsafeWorktree(*hazard);
}

awaitable<std::vector<std::string>> AgentTeamExecutor::worktreeOptions(const TeamRunSnapshot& run,
                                                                       const std::string& worktree) {
  const auto admin = co_await adminFolderOf(run, worktree);
  if (auto hazard = co_await hazardIn(run, worktree, admin)) throw UnsafeWorktree(*hazard);
  co_return co_await checkedWorktreeOptions(run, worktree, admin);
}

awaitable<std::vector<std::string>> AgentTeamExecutor::checkedWorktreeOptions(const TeamRunSnapshot& run,
                                                                              const std::string& worktree,
                                                                              const fs::path& admin) {
  auto prefix = untrustedRepositoryOverrides();
  auto filters = co_await filterDriverOverrides(*options_.processLauncher, *options_.clock, run.repositoryPath,
                                                std::chrono::seconds(10));
  prefix.insert(prefix.end(), filters.begin(), filters.end());
  prefix.push_back("--git-dir=" + admin.string());
  prefix.push_back("--work-tree=" + worktree);
  co_return prefix;
}

awaitable<std::vector<std::string>> AgentTeamExecutor::gitOptionsForWorktree(TeamRunSnapshot run, std::string worktree) {
  co_return co_await worktreeOptions(run, worktree);
}

awaitable<TeamRepositoryState> AgentTeamExecutor::inspect(std::string folder) {
  auto prefix = co_await mainCheckoutOptions(folder);
  std::vector<std::string> gitArguments2{"rev-parse", "--show-toplevel"};
  auto top = co_await git(folder, prefix, std::move(gitArguments2));
  auto topPrefix = co_await mainCheckoutOptions(top);
  std::vector<std::string> gitArguments3{"status", "--porcelain", "--untracked-files=normal"};
  const auto status = co_await git(top, topPrefix, std::move(gitArguments3));
  if (!status.empty()) {
    throw platform::StateError("커밋하지 않은 변경이 있습니다. 커밋하거나 보관한 뒤 시작하세요.");
  }
  std::vector<std::string> gitArguments4{"rev-parse", "--verify", "HEAD"};
  auto head = co_await git(top, topPrefix, std::move(gitArguments4));
  co_return TeamRepositoryState{.baseSha = std::move(head), .repositoryPath = std::move(top)};
}

awaitable<std::string> AgentTeamExecutor::worktreeCommand(std::string repository, std::vector<std::string> prefix,
                                                          std::vector<std::string> arguments) {
  auto lane = worktreeLane_;
  co_return co_await lane->run(repository, [&] { return git(repository, std::move(prefix), std::move(arguments)); });
}

awaitable<TeamWorktree> AgentTeamExecutor::prepare(TeamRunSnapshot run, TeamTaskSnapshot task) {
  auto branch = branchOf(run.id, task.id);
  const auto path = worktreePathOf(run.id, task.id);
  const AgentTeamStorage storage(options_.worktreesDirectory);
  co_await storage.createRunDirectory(run.id);
  std::error_code error;
  if (fs::exists(path, error)) throw platform::StateError("작업 폴더가 이미 있습니다: " + path.string());
  auto prefix = co_await mainCheckoutOptions(run.repositoryPath);
  std::vector<std::string> gitArguments5{"worktree", "add", "-b", branch, path.string(), run.baseSha};
  co_await worktreeCommand(run.repositoryPath, std::move(prefix), std::move(gitArguments5));
  co_return TeamWorktree{.branch = std::move(branch), .path = path.string()};
}

awaitable<bool> AgentTeamExecutor::checkWorktreeRemoval(TeamRunSnapshot run, TeamTaskSnapshot task, bool force) {
  if (isActive(task.status)) throw platform::StateError("실행 중인 작업을 먼저 중지해 주세요.");
  if (!task.worktreePath) co_return false;
  const auto root = comparable(options_.worktreesDirectory);
  const auto expected = comparable(worktreePathOf(run.id, task.id));
  if (!AgentTeamStorage::isValidRunId(run.id) || !AgentTeamStorage::isValidRunId(task.id) ||
      !isInside(expected, root) || comparable(*task.worktreePath) != expected) {
    throw platform::StateError(std::string(kNotOurWorktree));
  }
  std::error_code error;
  auto resolvedRoot = root;
  if (fs::exists(root, error)) resolvedRoot = comparable(fs::canonical(root));
  const auto resolvedExpected = resolvedRoot / run.id / task.id;

  auto prefix = co_await mainCheckoutOptions(run.repositoryPath);
  std::vector<std::string> gitArguments6{"worktree", "list", "--porcelain", "-z"};
  const auto listing = co_await worktreeCommand(run.repositoryPath, std::move(prefix), std::move(gitArguments6));
  const auto names = [&](const std::string& field) {
    if (!field.starts_with("worktree ")) return false;
    const auto listed = comparable(field.substr(9));
    return listed == expected || listed == resolvedExpected;
  };
  bool registered = false;
  for (const auto& record : splitOn(listing, std::string_view("\0\0", 2))) {
    const auto fields = splitOn(record, std::string_view("\0", 1));
    if (std::none_of(fields.begin(), fields.end(), names)) continue;
    registered = true;
    for (const auto& field : fields) {
      if (field == "locked" || field.starts_with("locked ")) {
        throw platform::StateError("잠긴 워크트리는 정리할 수 없습니다. 잠금을 먼저 해제해 주세요.");
      }
    }
  }
  const bool exists = fs::exists(fs::symlink_status(*task.worktreePath, error));
  if (!registered) {
    if (!exists) co_return false;
    throw platform::StateError(std::string(kNotRegistered));
  }
  if (!exists) co_return true;
  if (comparable(fs::canonical(*task.worktreePath)) != resolvedExpected) {
    throw platform::StateError("워크트리 경로가 변경되어 정리할 수 없습니다.");
  }
  const auto admin = co_await adminFolderOf(run, *task.worktreePath);
  if (auto hazard = co_await hazardIn(run, *task.worktreePath, admin)) {
    // Only the typed forced removal takes it away, and git never runs inside it.
    if (force) co_return true;
    throw WorktreeHasChanges({*hazard});
  }
  auto inWorktree = co_await checkedWorktreeOptions(run, *task.worktreePath, admin);
  std::vector<std::string> gitArguments7{"-c", "core.quotepath=false", "status", "--porcelain", "--untracked-files=all",
                                    "--ignored"};
  const auto status = co_await git(*task.worktreePath, inWorktree, std::move(gitArguments7));
  if (!status.empty() && !force) throw WorktreeHasChanges(splitOn(status, "\n"));
  co_return true;
}

awaitable<std::string> AgentTeamExecutor::stashWorktree(const TeamRunSnapshot& run, const TeamTaskSnapshot& task) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const auto stamp = run.id + "/" + task.id + "/" + std::to_string(micros);
  const auto message = "tarvik-backup/" + stamp;
  const auto reference = "refs/tarvik/worktree-backups/" + stamp;
  auto inWorktree = co_await worktreeOptions(run, *task.worktreePath);
  std::vector<std::string> gitArguments8{"stash", "push", "--all", "-m", message};
  co_await git(*task.worktreePath, inWorktree, std::move(gitArguments8));
  auto prefix = co_await mainCheckoutOptions(run.repositoryPath);
  std::vector<std::string> gitArguments9{"stash", "list", "--format=%H %gs"};
  const auto list = co_await git(run.repositoryPath, prefix, std::move(gitArguments9));
  std::vector<std::string> matches;
  for (auto& line : splitOn(list, "\n")) {
    if (line.ends_with(": " + message)) matches.push_back(line);
  }
  if (matches.size() != 1) {
    throw platform::StateError("보관 결과를 확인하지 못해 정리를 중단했습니다. Git stash에서 " + message +
                               " 를 확인해 주세요.");
  }
  const auto commit = matches.front().substr(0, matches.front().find(' '));
  try {
    std::vector<std::string> gitArguments10{"update-ref", reference, commit};
    co_await git(run.repositoryPath, prefix, std::move(gitArguments10));
  } catch (const std::exception&) {
    throw platform::StateError("보관 참조를 만들지 못해 정리를 중단했습니다. 변경 내용은 Git stash " + commit +
                               " 에 있습니다.");
  }
  co_return reference;
}

awaitable<std::optional<std::string>> AgentTeamExecutor::removeWorktree(TeamRunSnapshot run, TeamTaskSnapshot task,
                                                                        bool force, bool preserveChanges) {
  if (force && preserveChanges) {
    throw platform::ArgumentError("preserveChanges", "cannot be combined with force");
  }
  std::optional<std::string> reference;
  bool mustKeep = false;
  try {
    const bool removable = co_await checkWorktreeRemoval(run, task, force);
    if (!removable) co_return std::nullopt;
  } catch (const WorktreeHasChanges&) {
    if (!preserveChanges) throw;
    mustKeep = true;
  }
  if (mustKeep) reference = co_await stashWorktree(run, task);
  std::exception_ptr failure;
  try {
    const bool removable = co_await checkWorktreeRemoval(run, task, force);
    if (!removable) co_return reference;
    std::vector<std::string> arguments{"worktree", "remove"};
    if (force) arguments.push_back("--force");
    arguments.push_back("--");
    arguments.push_back(*task.worktreePath);
    auto prefix = co_await mainCheckoutOptions(run.repositoryPath);
    co_await worktreeCommand(run.repositoryPath, std::move(prefix), std::move(arguments));
    co_return reference;
  } catch (...) {
    if (!reference) throw;
    failure = std::current_exception();
  }
  throw platform::StateError("변경 내용은 " + *reference + " 에 보관했습니다. 정리는 완료하지 못했습니다.\n" +
                             platform::errorText(failure));
}

awaitable<LaunchPosture> AgentTeamExecutor::posture(const TeamTaskSnapshot& task) {
  if (!task.worktreePath) throw platform::StateError("작업 폴더가 없어 에이전트를 실행하지 않았습니다.");
  RepositoryLocation location;
  try {
    FileRepositoryResolver resolver;
    location = co_await resolver.locate(*task.worktreePath);
  } catch (const std::exception&) {
    co_return RestrictedLaunch{.repository = RepositoryKey::fromRoot(*task.worktreePath),
                               .workTree = *task.worktreePath};
  }
  co_return co_await resolveLaunchPosture(location.realPath, location.key, options_.trustOf);
}

std::shared_ptr<ProcessLauncher> AgentTeamExecutor::launcherOf(const TeamTaskSnapshot& task) const {
  auto launcher = options_.launcherFor ? options_.launcherFor(task) : nullptr;
  if (!launcher) throw platform::StateError("no launcher for task " + task.id);
  return launcher;
}

awaitable<std::unique_ptr<LaunchedProcess>> AgentTeamExecutor::launch(TeamTaskSnapshot task) {
  const auto profile = task.spec.effectiveProfile();
  const auto stance = co_await posture(task);
  ProcessLaunchRequest request{.executable = profile.command(),
                               .profile = SandboxProfile::agent,
                               .arguments = profile.arguments(stance),
                               .workingDirectory = *task.worktreePath};
  auto launcher = launcherOf(task);
  co_return co_await launcher->start(std::move(request));
}

awaitable<std::unique_ptr<TarvikXtermSession>> AgentTeamExecutor::launchTerminal(TeamTaskSnapshot task) {
  const auto profile = task.spec.effectiveProfile();
  const auto stance = co_await posture(task);
  // Awaited in a statement of its own: g++ 12 miscompiles a co_await inside && or ||.
  bool noDaemon = false;
  if (profile.agent == CodingAgent::codex) noDaemon = co_await acceptsNoDaemon(profile.command());
  // The task's evidence block goes in front of the prompt.
  const auto prompt = KnowledgeContext::prepend(task.evidence, task.spec.prompt);
  PtyLaunchRequest request{.process = {.executable = profile.command(),
                                       .profile = SandboxProfile::agent,
                                       .arguments = profile.terminalArguments(stance, prompt, noDaemon),
                                       .workingDirectory = *task.worktreePath,
                                       .terminal = true,
                                       .environment = {{"TERM", "xterm-256color"},
                                                       {"COLORTERM", "truecolor"},
                                                       {"CLICOLOR", "1"},
                                                       {"CLICOLOR_FORCE", "1"},
                                                       {"FORCE_COLOR", "3"}}},
                           .rows = 40,
                           .columns = 120,
                           .login = false};
  auto launcher = launcherOf(task);
  auto backend = co_await PtyTerminalBackend::start(*launcher, std::move(request), *options_.clock);
  auto executor = co_await boost::asio::this_coro::executor;
  co_return std::make_unique<TarvikXtermSession>(std::move(backend), executor, *options_.clock);
}

awaitable<bool> AgentTeamExecutor::acceptsNoDaemon(std::string command) {
  auto found = probes_->byCommand.find(command);
  if (found == probes_->byCommand.end()) {
    auto executor = co_await boost::asio::this_coro::executor;
    auto probe = [](std::shared_ptr<ProcessLauncher> launcher, platform::Clock* clock, std::string command,
                    std::chrono::milliseconds limit) -> awaitable<bool> {
      using boost::asio::experimental::awaitable_operators::operator||;
      try {
        if (!launcher) co_return false;
        auto help = launcher->run({.executable = std::move(command),
                                   .profile = SandboxProfile::agent,
                                   .arguments = {"--help"}});
        // Losing the race cancels the run, which kills the child.
        auto outcome = co_await (std::move(help) || clock->sleepFor(limit));
        if (outcome.index() != 0) co_return false;
        const auto& result = std::get<0>(outcome);
        co_return result.exitCode == 0 && result.stdout.find("--no-daemon") != std::string::npos;
      } catch (const std::exception&) {
        co_return false;
      }
    };
    found = probes_->byCommand
                .emplace(command, platform::SharedResult<bool>::start(
                                      executor, probe(options_.launcher, options_.clock, command,
                                                      options_.probeTimeLimit)))
                .first;
  }
  const auto answer = found->second;
  co_return co_await answer.get();
}

std::optional<std::string> AgentTeamExecutor::resultError(CodingAgent provider, std::string_view output,
                                                          int exitCode) {
  if (exitCode != 0) return "에이전트 종료 코드: " + std::to_string(exitCode);
  if (provider == CodingAgent::claude) return claudeVerdict(output);
  return eventLinesVerdict(provider, output);
}

std::string AgentTeamExecutor::bounded(std::string_view text) {
  std::string decoded;
  if (!platform::isValidUtf8(text)) {
    decoded = platform::decodeUtf8Tolerant(text);
    text = decoded;
  }
  std::string clean;
  const bool hasControls = std::any_of(text.begin(), text.end(), isDroppedControl);
  if (!hasControls) clean.assign(text);
  if (hasControls) clean.reserve(text.size());
  for (std::size_t i = 0; hasControls && i < text.size();) {
    if (const auto skip = controlSequenceLength(text, i)) {
      i += skip;
      continue;
    }
    if (!isDroppedControl(text[i])) clean.push_back(text[i]);
    ++i;
  }
  const auto length = platform::utf16Length(clean);
  if (length <= kOutputLimit) return clean;
  const auto firstKept = length - kOutputLimit;
  auto byte = platform::byteOffsetOfUtf16(clean, firstKept);
  // The cut fell inside a surrogate pair: drop that whole character.
  if (platform::utf16OffsetOfByte(clean, byte) < firstKept) byte += 4;
  return clean.substr(byte);
}

}  // namespace tarvik
