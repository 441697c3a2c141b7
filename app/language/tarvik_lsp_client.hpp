#pragma once

#include "app/contracts/diagnostic.hpp"
#include "app/language/lsp_quick_fix.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace tarvik {

class DiagnosticsSink;
class LspTransport;
class SemanticTokenSink;
class TextDocumentSource;

/// The editor's client of one running language server: keeps the server's copy of every
/// open document in step (full text), turns published diagnostics into the diagnostics
/// sink's lists, keeps each open document's semantic tokens current in the token sink,
/// and asks for quick fixes of one diagnostic. It never sends "shutdown" or "exit": the
/// server ends when `dispose` closes the transport.
class TarvikLspClient {
 public:
  static constexpr auto kQuickFixTimeout = std::chrono::seconds(10);

  /// Sends nothing yet. The collaborators must outlive the client's `dispose`.
  TarvikLspClient(boost::asio::any_io_executor executor, platform::Clock& clock, DiagnosticsSink& diagnostics,
                  TextDocumentSource& documents, SemanticTokenSink& tokens, std::shared_ptr<LspTransport> transport);
  ~TarvikLspClient();
  TarvikLspClient(const TarvikLspClient&) = delete;
  TarvikLspClient& operator=(const TarvikLspClient&) = delete;

  /// The handshake ("initialize", "initialized"), then every open document and from then
  /// on every change and close. Reports `LanguageServerRunning` when done. A second call
  /// does nothing; after `dispose` it fails with "The LSP client is disposed.".
  awaitable<void> start(std::string rootUri);

  /// Fetches the full tokens of an open document and hands them to the token sink, unless
  /// the document moved on or a newer refresh of it was started meanwhile.
  awaitable<void> refreshSemanticTokens(std::string uri);

  /// The server's quick fixes for `diagnostic`, which this client must have published for
  /// `uri`. Never fails: failures are results.
  awaitable<LspQuickFixResult> requestQuickFixes(std::string uri, Diagnostic diagnostic);

  /// Clears the tokens of the open documents and the diagnostics this client published,
  /// fails pending requests and closes the transport (the server process is killed). A
  /// second call does nothing.
  awaitable<void> dispose();

  /// True between the end of the handshake and the end of the transport or `dispose`.
  bool isReady() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarvik
