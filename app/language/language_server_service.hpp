#pragma once

#include "app/contracts/diagnostic.hpp"
#include "app/language/lsp_quick_fix.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class DiagnosticsSink;
class ProcessLauncher;
class SemanticTokenSink;
class TextDocumentSource;

/// The life of the one language server of an open folder: launches "dart language-server"
/// through the process launcher, wires a client to the folder's documents and to the
/// application's sinks, reports the server's status to the diagnostics sink, restarts and
/// stops it on request, and passes quick-fix requests on.
///
/// Every start has a generation; what arrives late from a replaced or stopped server (a
/// launch, an exit, a handshake, diagnostics, tokens) is dropped, so it cannot change what
/// the user sees. A server that ends (it exits, or is stopped or replaced) takes its
/// problems and semantic tokens out of the sinks with it.
class LanguageServerService {
 public:
  static constexpr const char* kExecutable = "dart";
  static const std::vector<std::string>& arguments();

  /// `root` is the folder's absolute path: the server's working directory and workspace.
  LanguageServerService(boost::asio::any_io_executor executor, platform::Clock& clock, ProcessLauncher& launcher,
                        TextDocumentSource& documents, SemanticTokenSink& tokens, DiagnosticsSink& diagnostics,
                        std::string root);
  /// Kills a server that is still running.
  ~LanguageServerService();
  LanguageServerService(const LanguageServerService&) = delete;
  LanguageServerService& operator=(const LanguageServerService&) = delete;

  /// Starts the server unless one runs, is starting, or the service is stopped. Never
  /// fails: a launch failure becomes the absent status, a failed handshake exited(-1).
  awaitable<void> start();
  /// Tears the server down, clears the stopped state and starts again; completes when the
  /// new start has finished its handshake or failed.
  awaitable<void> restart();
  /// Stops for good (until `restart`) and reports the absent status "The language server
  /// was stopped.". Fails only when the client could not be disposed; the process is
  /// killed all the same.
  awaitable<void> stop();

  /// The running client's quick fixes, or at once a failure "The language server is not
  /// running.".
  awaitable<LspQuickFixResult> requestQuickFixes(std::string uri, Diagnostic diagnostic);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarvik
