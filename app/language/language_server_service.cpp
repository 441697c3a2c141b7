#include "app/language/language_server_service.hpp"

#include "app/contracts/language_service_ports.hpp"
#include "app/language/file_uri.hpp"
#include "app/language/process_lsp_transport.hpp"
#include "app/language/tarvik_lsp_client.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/settle.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"

#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace tarvik {
namespace {

constexpr std::string_view kServiceLogger = "tarvik.language";

constexpr const char* kStoppedMessage = "언어 서버를 멈췄어요. «언어 서버 다시 시작»으로 다시 켤 수 있어요.";
constexpr const char* kNotRunningMessage = "언어 서버가 실행 중이 아니에요.";
constexpr const char* kServerStartFailedMessage =
    "언어 서버(`dart language-server`)를 시작하지 못했어요. Dart SDK 설치를 확인한 뒤 «언어 서버 다시 시작»을 "
    "눌러 주세요.";

/// What the problems list says when the server could not be started: the launcher's own
/// text is for the log, not for the user.
std::string absentMessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory) {
      return "`dart` 명령을 PATH 에서 찾지 못했어요. Dart 또는 Flutter SDK 를 설치하거나 로그인 셸의 PATH 에 "
             "추가한 뒤 «언어 서버 다시 시작»을 눌러 주세요.";
    }
  } catch (...) {
    return kServerStartFailedMessage;
  }
  return kServerStartFailedMessage;
}

/// Passes the client's reports on only while its start is the current one, and remembers
/// the files it listed problems for, so that they can be taken back when the server ends.
class GenerationDiagnostics final : public DiagnosticsSink {
 public:
  GenerationDiagnostics(DiagnosticsSink& sink, std::function<bool()> isCurrent)
      : sink_(sink), isCurrent_(std::move(isCurrent)) {}
  void publish(const std::string& fileUri, std::vector<Diagnostic> diagnostics) override {
    if (!isCurrent_()) return;
    if (diagnostics.empty()) {
      files_.erase(fileUri);
    } else {
      files_.insert(fileUri);
    }
    sink_.publish(fileUri, std::move(diagnostics));
  }
  void serverStatus(const LanguageServerStatus& status) override {
    if (isCurrent_()) sink_.serverStatus(status);
  }
  void clear() override {
    if (!isCurrent_()) return;
    files_.clear();
    sink_.clear();
  }

  /// Empties, on the real sink, every file this server listed problems for.
  void retract() {
    for (const auto& file : std::exchange(files_, {})) sink_.publish(file, {});
  }

 private:
  DiagnosticsSink& sink_;
  std::function<bool()> isCurrent_;
  std::set<std::string> files_;
};

class GenerationTokens final : public SemanticTokenSink {
 public:
  GenerationTokens(SemanticTokenSink& sink, std::function<bool()> isCurrent)
      : sink_(sink), isCurrent_(std::move(isCurrent)) {}
  void acceptTokens(SemanticTokenBatch batch) override {
    if (!isCurrent_()) return;
    documents_.insert(batch.uri);
    sink_.acceptTokens(std::move(batch));
  }
  void clearTokens(const std::string& uri) override {
    if (!isCurrent_()) return;
    documents_.erase(uri);
    sink_.clearTokens(uri);
  }

  /// Clears, on the real sink, the tokens of every document this server coloured and of
  /// `alsoOpen` (the documents open now, which it may have been asked about).
  void retract(const std::vector<std::string>& alsoOpen) {
    auto documents = std::exchange(documents_, {});
    documents.insert(alsoOpen.begin(), alsoOpen.end());
    for (const auto& uri : documents) sink_.clearTokens(uri);
  }

 private:
  SemanticTokenSink& sink_;
  std::function<bool()> isCurrent_;
  std::set<std::string> documents_;
};

/// A running server's client with the generation wrappers it writes through.
struct Server {
  std::unique_ptr<GenerationDiagnostics> diagnostics;
  std::unique_ptr<GenerationTokens> tokens;
  std::shared_ptr<TarvikLspClient> client;
  /// The client's dispose once the service has gone; it holds this server until it ends.
  std::optional<platform::TaskSet> ending;
};

}  // namespace

struct LanguageServerService::Core : std::enable_shared_from_this<Core> {
  Core(boost::asio::any_io_executor executor, platform::Clock& clock, ProcessLauncher& launcher,
       TextDocumentSource& documents, SemanticTokenSink& tokens, DiagnosticsSink& diagnostics, std::string root)
      : executor(std::move(executor)),
        clock(clock),
        launcher(launcher),
        documents(documents),
        tokens(tokens),
        diagnostics(diagnostics),
        root(std::move(root)) {}

  boost::asio::any_io_executor executor;
  platform::Clock& clock;
  ProcessLauncher& launcher;
  TextDocumentSource& documents;
  SemanticTokenSink& tokens;
  DiagnosticsSink& diagnostics;
  std::string root;

  std::shared_ptr<LaunchedProcess> process;
  std::shared_ptr<Server> server;
  bool stopped = false;
  bool starting = false;
  /// Each start takes a ticket; a teardown or the service's end makes the running one stale.
  platform::Generation generation;
  /// The service object is gone: nothing may reach the collaborators any more.
  bool destroyed = false;
  /// The waits for a server's exit; the service's end stops them.
  platform::TaskSet exitWatches{executor, std::string(kServiceLogger)};
  /// The teardowns after a server exited. Each holds this core and runs to its end, also
  /// after the service has gone.
  platform::TaskSet teardowns{executor, std::string(kServiceLogger)};

  bool isCurrent(std::uint64_t g) const { return !destroyed && generation.isCurrent(g) && !stopped; }

  std::function<bool()> currentTest(std::uint64_t g) {
    return [weak = weak_from_this(), g] {
      const auto core = weak.lock();
      return core && core->isCurrent(g);
    };
  }

  static awaitable<void> watchExit(std::weak_ptr<Core> weak, std::shared_ptr<LaunchedProcess> process,
                                   std::uint64_t g) {
    int code = 0;
    try {
      code = co_await process->exitCode();
    } catch (...) {
      co_return;
    }
    const auto core = weak.lock();
    // A teardown since this start makes the ticket stale, so a server we stopped ourselves
    // is not reported as exited.
    if (!core || !core->isCurrent(g)) co_return;
    core->teardowns.spawn(platform::awaitSettled(teardown(core), kServiceLogger,
                                                 "the server exited by itself; its process is gone whatever the client said"));
    core->diagnostics.serverStatus(LanguageServerExited{code});
  }

  static awaitable<void> disposeServer(std::shared_ptr<Server> server) {
    try {
      co_await server->client->dispose();
    } catch (...) {
      platform::ignoreFailure(kServiceLogger, "nothing is left to tell; the process is killed by the owner");
    }
  }

  static awaitable<void> restart(std::shared_ptr<Core> core) {
    co_await teardown(core);
    core->stopped = false;
    co_await start(core);
  }

  static awaitable<void> stop(std::shared_ptr<Core> core) {
    core->stopped = true;
    // No server runs until the next restart: the status says so (the problems list and the
    // quick fixes read it), whatever the server said last.
    if (!core->destroyed) core->diagnostics.serverStatus(LanguageServerAbsent{kStoppedMessage});
    co_await teardown(core);
  }

  static awaitable<LspQuickFixResult> requestQuickFixes(std::shared_ptr<Core> core, std::string uri,
                                                        Diagnostic diagnostic) {
    if (!core->server) {
      co_return LspQuickFixResult{LspQuickFixStatus::failure, {}, kNotRunningMessage};
    }
    auto server = core->server;
    co_return co_await server->client->requestQuickFixes(std::move(uri), std::move(diagnostic));
  }

  static awaitable<void> teardown(std::shared_ptr<Core> core) {
    // What the ending server reported goes with it: its problems and its tokens. This runs
    // before the generation moves on, so nothing of the old server can slip in after it.
    if (core->server && !core->destroyed) {
      std::vector<std::string> open;
      for (const auto& document : core->documents.openDocuments()) open.push_back(document.uri);
      core->server->tokens->retract(open);
      core->server->diagnostics->retract();
    }
    core->generation.invalidate();
    core->starting = false;
    auto server = std::exchange(core->server, nullptr);
    auto process = std::exchange(core->process, nullptr);
    std::exception_ptr failure;
    if (server) {
      try {
        co_await server->client->dispose();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (process) process->kill();
    if (failure) std::rethrow_exception(failure);
  }

  static awaitable<void> start(std::shared_ptr<Core> core) {
    if (core->destroyed || core->process || core->stopped || core->starting) co_return;
    const auto g = core->generation.next();
    core->starting = true;
    core->diagnostics.serverStatus(LanguageServerStarting{});

    ProcessLaunchRequest request;
    request.executable = kExecutable;
    request.profile = SandboxProfile::humanTerminal;
    request.arguments = arguments();
    request.workingDirectory = core->root;
    request.terminal = false;
    std::shared_ptr<LaunchedProcess> process;
    std::exception_ptr launchFailure;
    try {
      auto launched = co_await core->launcher.start(std::move(request));
      process = std::move(launched);
    } catch (...) {
      launchFailure = std::current_exception();
    }
    if (launchFailure) {
      if (core->isCurrent(g)) {
        core->starting = false;
        platform::logWarning(kServiceLogger, "cannot start the language server: " + platform::errorText(launchFailure));
        core->diagnostics.serverStatus(LanguageServerAbsent{absentMessageOf(launchFailure)});
      }
      co_return;
    }
    if (!core->isCurrent(g)) {
      process->kill();
      co_return;
    }

    core->process = process;
    auto server = std::make_shared<Server>();
    server->diagnostics = std::make_unique<GenerationDiagnostics>(core->diagnostics, core->currentTest(g));
    server->tokens = std::make_unique<GenerationTokens>(core->tokens, core->currentTest(g));
    server->client = std::make_shared<TarvikLspClient>(core->executor, core->clock, *server->diagnostics,
                                                       core->documents, *server->tokens,
                                                       std::make_shared<ProcessLspTransport>(core->executor, process));
    core->server = server;
    core->exitWatches.spawn(watchExit(core, process, g));

    std::exception_ptr handshakeFailure;
    try {
      co_await server->client->start(fileUriOfPath(core->root));
    } catch (...) {
      handshakeFailure = std::current_exception();
    }
    if (handshakeFailure) {
      if (core->isCurrent(g)) {
        try {
          co_await teardown(core);
        } catch (...) {
          platform::ignoreFailure(kServiceLogger, "the process is killed; the status below says the server is gone");
        }
        if (!core->destroyed && !core->stopped && core->generation.current() == g + 1) {
          core->diagnostics.serverStatus(LanguageServerExited{-1});
        }
      }
      co_return;
    }
    if (core->isCurrent(g)) core->starting = false;
  }
};

const std::vector<std::string>& LanguageServerService::arguments() {
  static const std::vector<std::string> kArguments{"language-server", "--client-id=tarv"};
  return kArguments;
}

LanguageServerService::LanguageServerService(boost::asio::any_io_executor executor, platform::Clock& clock,
                                             ProcessLauncher& launcher, TextDocumentSource& documents,
                                             SemanticTokenSink& tokens, DiagnosticsSink& diagnostics,
                                             std::string root)
    : core_(std::make_shared<Core>(std::move(executor), clock, launcher, documents, tokens, diagnostics,
                                   std::move(root))) {}

LanguageServerService::~LanguageServerService() {
  core_->destroyed = true;
  core_->generation.invalidate();
  core_->exitWatches.cancelAll();
  if (core_->server) {
    // Disposing closes the transport and kills the process; the client's work after this
    // point touches nothing of ours.
    auto server = core_->server;
    server->ending.emplace(core_->executor, std::string(kServiceLogger));
    server->ending->spawn(Core::disposeServer(server));
  }
  if (core_->process) core_->process->kill();
}

awaitable<void> LanguageServerService::start() { return Core::start(core_); }

awaitable<void> LanguageServerService::restart() { return Core::restart(core_); }

awaitable<void> LanguageServerService::stop() { return Core::stop(core_); }

awaitable<LspQuickFixResult> LanguageServerService::requestQuickFixes(std::string uri, Diagnostic diagnostic) {
  return Core::requestQuickFixes(core_, std::move(uri), std::move(diagnostic));
}

}  // namespace tarvik
