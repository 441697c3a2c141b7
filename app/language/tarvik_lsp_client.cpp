#include "app/language/tarvik_lsp_client.hpp"

#include "app/contracts/language_service_ports.hpp"
#include "app/language/lsp_connection.hpp"
#include "app/language/lsp_errors.hpp"
#include "app/language/lsp_quick_fix_decoder.hpp"
#include "app/language/lsp_semantic_token_decoder.hpp"
#include "app/language/lsp_semantic_token_legend.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/settle.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik {
namespace {

constexpr const char* kDisposed = "The LSP client is disposed.";
constexpr const char* kClosedByDispose = "LSP 통로가 닫혀 응답을 받지 못했다";

/// The token types we announce: the protocol's names of the editor's syntax roles, in
/// role order.
const std::vector<std::string>& announcedTokenTypes() {
  static const std::vector<std::string> kTypes{
      "namespace", "type",     "class",   "enum",    "interface", "struct", "typeParameter", "parameter",
      "variable",  "property", "enumMember", "event", "function", "method", "macro",         "keyword",
      "modifier",  "comment",  "string",  "number",  "regexp",    "operator", "decorator"};
  return kTypes;
}

Json initializeParams(const std::string& rootUri) {
  Json codeAction{{"dynamicRegistration", false},
                     {"codeActionLiteralSupport", {{"codeActionKind", {{"valueSet", {"quickfix"}}}}}},
                     {"disabledSupport", true},
                     {"dataSupport", true},
                     {"resolveSupport", {{"properties", {"edit"}}}}};
  Json semanticTokens{{"requests", {{"full", true}}},
                         {"tokenTypes", announcedTokenTypes()},
                         {"tokenModifiers", {"deprecated"}},
                         {"formats", {"relative"}},
                         {"augmentsSyntaxTokens", true}};
  Json textDocument{{"publishDiagnostics", {{"dataSupport", true}}},
                       {"codeAction", std::move(codeAction)},
                       {"semanticTokens", std::move(semanticTokens)}};
  Json capabilities{{"general", {{"positionEncodings", {"utf-16"}}}},
                       {"workspace", {{"workspaceEdit", {{"documentChanges", true}}}}},
                       {"textDocument", std::move(textDocument)}};
  return Json{{"processId", nullptr}, {"rootUri", rootUri}, {"capabilities", std::move(capabilities)}};
}

const Json* objectMember(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

/// An integer that fits an int, else 0.
int intOrZero(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(n);
  }
  const auto n = it->get<std::int64_t>();
  return n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max() ? 0 : static_cast<int>(n);
}

std::optional<Diagnostic> diagnosticOf(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto* range = objectMember(element, "range");
  if (range == nullptr) return std::nullopt;
  const auto* start = objectMember(*range, "start");
  const auto* end = objectMember(*range, "end");
  const auto message = element.find("message");
  if (start == nullptr || end == nullptr || message == element.end() || !message->is_string()) return std::nullopt;
  Diagnostic diagnostic;
  diagnostic.range = {intOrZero(*start, "line"), intOrZero(*start, "character"), intOrZero(*end, "line"),
                      intOrZero(*end, "character")};
  diagnostic.severity = DiagnosticSeverity::info;
  if (const auto severity = element.find("severity"); severity != element.end() && severity->is_number_integer()) {
    const auto n = severity->get<std::int64_t>();
    if (n == 1) diagnostic.severity = DiagnosticSeverity::error;
    if (n == 2) diagnostic.severity = DiagnosticSeverity::warning;
    if (n == 4) diagnostic.severity = DiagnosticSeverity::hint;
  }
  diagnostic.message = message->get<std::string>();
  if (const auto code = element.find("code"); code != element.end()) {
    if (code->is_string()) diagnostic.code = code->get<std::string>();
    if (code->is_number_integer()) diagnostic.code = code->dump();
  }
  return diagnostic;
}

/// The failure's kind and message, as the quick-fix result reports it.
std::string failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::FormatError& e) {
    return "FormatError: " + e.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

LspQuickFixResult failed(std::string message) {
  return LspQuickFixResult{LspQuickFixStatus::failure, {}, std::move(message)};
}

/// The reply's result, or the failure of a reply without one.
const Json& resultOf(const LspMessage& reply, const std::string& method) {
  if (reply.hasMember("error")) throw LspResponseError(method + ": " + reply.json()["error"].dump());
  const auto* result = reply.result();
  if (result == nullptr) throw LspResponseError(method + " response has no result.");
  return *result;
}

/// A document text of this many bytes or more is encoded off the loop.
constexpr std::size_t kOffLoopText = 256 * 1024;

/// Token data of this many integers or more is decoded off the loop.
constexpr std::size_t kOffLoopTokenData = 20'000;

/// The "data" member of a semantic-token reply's result, or null.
const Json& tokenData(const LspMessage& reply) {
  static const Json kNoData;
  const Json* result = reply.result();
  if (result == nullptr || !result->is_object()) return kNoData;
  const auto data = result->find("data");
  return data == result->end() ? kNoData : *data;
}

bool isQuickFixKind(const std::string& kind) { return kind == "quickfix" || kind.starts_with("quickfix."); }

}  // namespace

struct TarvikLspClient::Core : std::enable_shared_from_this<Core> {
  Core(boost::asio::any_io_executor executor, platform::Clock& clock, DiagnosticsSink& diagnostics,
       TextDocumentSource& documents, SemanticTokenSink& tokens)
      : executor(std::move(executor)), clock(clock), diagnostics(diagnostics), documents(documents), tokens(tokens) {}

  boost::asio::any_io_executor executor;
  platform::Clock& clock;
  DiagnosticsSink& diagnostics;
  TextDocumentSource& documents;
  SemanticTokenSink& tokens;
  std::unique_ptr<LspConnection> connection;
  /// The token refreshes started on a change; each holds this core until it lands.
  platform::TaskSet refreshes{executor, "tarvik.language.lsp"};

  /// Open documents and the version last sent, in the order they were opened.
  std::vector<std::pair<std::string, int>> open;
  std::unordered_map<std::string, std::uint64_t> tokenGenerations;
  std::uint64_t tokenGeneration = 0;
  LspSemanticTokenLegend legend;

  bool started = false;
  bool ready = false;
  bool disposed = false;
  bool offersCodeActions = false;
  bool resolvesCodeActions = false;
  bool usesUtf16 = true;

  /// The server's own object behind each diagnostic of a file's latest publication, for
  /// quick-fix requests. A diagnostic is looked up by value in its file's latest list.
  std::unordered_map<std::string, std::vector<std::pair<Diagnostic, Json>>> origins;
  /// The files whose latest publication held diagnostics; `dispose` empties them.
  std::set<std::string> publishedFiles;

  platform::Subscription changesSubscription;
  platform::Subscription closedSubscription;

  std::vector<std::pair<std::string, int>>::iterator findOpen(const std::string& uri) {
    return std::find_if(open.begin(), open.end(), [&](const auto& d) { return d.first == uri; });
  }

  void onNotification(const LspMessage& message) {
    const auto method = message.method();
    if (method == "textDocument/publishDiagnostics") {
      publishDiagnostics(message);
    } else if (method == "workspace/semanticTokens/refresh") {
      refreshAll();
    }
  }

  std::optional<Json> onRequest(const LspMessage& message) {
    if (message.method() == "workspace/semanticTokens/refresh") {
      refreshAll();
      return Json(nullptr);
    }
    return std::nullopt;
  }

  /// The connection has already failed the pending requests.
  void onEnded(const std::exception_ptr&) { ready = false; }

  void publishDiagnostics(const LspMessage& message) {
    const auto* params = message.params();
    if (params == nullptr) return;
    const auto uri = params->find("uri");
    const auto list = params->find("diagnostics");
    if (uri == params->end() || !uri->is_string() || list == params->end() || !list->is_array()) return;
    const auto uriText = uri->get<std::string>();
    if (!boost::urls::parse_uri_reference(uriText)) return;
    std::vector<Diagnostic> diagnostics;
    std::vector<std::pair<Diagnostic, Json>> published;
    for (const auto& element : *list) {
      auto diagnostic = diagnosticOf(element);
      if (!diagnostic) continue;
      diagnostics.push_back(*diagnostic);
      published.emplace_back(std::move(*diagnostic), element);
    }
    if (published.empty()) {
      origins.erase(uriText);
      publishedFiles.erase(uriText);
    } else {
      origins[uriText] = std::move(published);
      publishedFiles.insert(uriText);
    }
    this->diagnostics.publish(uriText, std::move(diagnostics));
  }

  void documentChanged(const TextDocumentSnapshot& snapshot) {
    if (disposed) return;
    // Writing a large document's text as JSON takes long enough to stall the loop.
    const bool large = snapshot.text.size() >= kOffLoopText;
    if (const auto it = findOpen(snapshot.uri); it != open.end()) {
      it->second = snapshot.version;
      connection->notify("textDocument/didChange",
                         Json{{"textDocument", {{"uri", snapshot.uri}, {"version", snapshot.version}}},
                              {"contentChanges", Json::array({Json{{"text", snapshot.text}}})}},
                         large);
    } else {
      open.emplace_back(snapshot.uri, snapshot.version);
      connection->notify("textDocument/didOpen",
                         Json{{"textDocument",
                               {{"uri", snapshot.uri},
                                {"languageId", snapshot.languageId},
                                {"version", snapshot.version},
                                {"text", snapshot.text}}}},
                         large);
    }
    refreshInBackground(snapshot.uri);
  }

  void documentClosed(const std::string& uri) {
    if (disposed) return;
    const auto it = findOpen(uri);
    if (it == open.end()) return;
    open.erase(it);
    tokenGenerations.erase(uri);
    connection->notify("textDocument/didClose", Json{{"textDocument", {{"uri", uri}}}});
    tokens.clearTokens(uri);
  }

  void refreshAll() {
    std::vector<std::string> uris;
    for (const auto& [uri, version] : open) uris.push_back(uri);
    for (const auto& uri : uris) refreshInBackground(uri);
  }

  void refreshInBackground(const std::string& uri) {
    if (!legend.isSupported()) return;
    refreshes.spawn(platform::awaitSettled(refresh(shared_from_this(), uri), "tarvik.language.lsp",
                                           "a failed refresh leaves the tokens as they were; the next change refreshes again"));
  }

  static awaitable<void> refresh(std::shared_ptr<Core> core, std::string uri) {
    if (!core->legend.isSupported()) co_return;
    const auto it = core->findOpen(uri);
    if (it == core->open.end()) co_return;
    const int version = it->second;
    const auto generation = ++core->tokenGeneration;
    core->tokenGenerations[uri] = generation;
    Json params{{"textDocument", {{"uri", uri}}}};
    auto reply = co_await core->connection->request("textDocument/semanticTokens/full", std::move(params));
    if (reply.hasMember("error") || !core->tokensStillWanted(uri, version, generation)) co_return;
    SemanticTokenBatch batch;
    if (tokenData(reply).size() < kOffLoopTokenData) {
      batch = LspSemanticTokenDecoder::decodeJson(tokenData(reply), core->legend, uri, version);
    } else {
      // A large document's reply holds hundreds of thousands of tokens: they are decoded,
      // and the reply is let go, on the thread pool.
      auto decode = [reply = std::move(reply), legend = core->legend, uri, version]() mutable {
        const LspMessage message = std::move(reply);
        return LspSemanticTokenDecoder::decodeJson(tokenData(message), legend, uri, version);
      };
      batch = co_await platform::runOffLoop(std::move(decode));
      if (!core->tokensStillWanted(uri, version, generation)) co_return;
    }
    core->tokens.acceptTokens(std::move(batch));
  }

  /// Tokens for `version` are still wanted: the document is at that version and no newer
  /// refresh of it started.
  bool tokensStillWanted(const std::string& uri, int version, std::uint64_t generation) {
    if (disposed) return false;
    const auto current = findOpen(uri);
    if (current == open.end() || current->second != version) return false;
    const auto recorded = tokenGenerations.find(uri);
    return recorded != tokenGenerations.end() && recorded->second == generation;
  }

  static awaitable<void> start(std::shared_ptr<Core> core, std::string rootUri);
  static awaitable<LspQuickFixResult> requestQuickFixes(std::shared_ptr<Core> core, std::string uri,
                                                        Diagnostic diagnostic);
  static awaitable<void> dispose(std::shared_ptr<Core> core);

  void readCapabilities(const LspMessage& reply) {
    if (reply.hasMember("error")) return;
    const auto* result = reply.result();
    if (result == nullptr || !result->is_object()) {
      throw LspResponseError("initialize response has no result object.");
    }
    const auto capabilities = result->find("capabilities");
    if (capabilities == result->end() || !capabilities->is_object()) return;
    if (const auto* provider = objectMember(*capabilities, "semanticTokensProvider")) {
      if (const auto* legendJson = objectMember(*provider, "legend")) legend = LspSemanticTokenLegend::fromJson(*legendJson);
    }
    if (const auto actions = capabilities->find("codeActionProvider"); actions != capabilities->end()) {
      offersCodeActions = *actions == true || actions->is_object();
      resolvesCodeActions =
          actions->is_object() && actions->contains("resolveProvider") && (*actions)["resolveProvider"] == true;
    }
    const auto encoding = capabilities->find("positionEncoding");
    usesUtf16 = encoding == capabilities->end() || encoding->is_null() || *encoding == "utf-16";
  }
};

TarvikLspClient::TarvikLspClient(boost::asio::any_io_executor executor, platform::Clock& clock,
                                 DiagnosticsSink& diagnostics, TextDocumentSource& documents,
                                 SemanticTokenSink& tokens, std::shared_ptr<LspTransport> transport)
    : core_(std::make_shared<Core>(executor, clock, diagnostics, documents, tokens)) {
  Core* core = core_.get();
  LspConnection::Handlers handlers{
      [core](const LspMessage& message) { core->onNotification(message); },
      [core](const LspMessage& message) { return core->onRequest(message); },
      [core](std::exception_ptr error) { core->onEnded(error); },
  };
  core_->connection = std::make_unique<LspConnection>(executor, clock, std::move(transport), std::move(handlers));
}

TarvikLspClient::~TarvikLspClient() {
  // Without `dispose` the background work must still leave the collaborators alone.
  core_->disposed = true;
  core_->ready = false;
  core_->changesSubscription.cancel();
  core_->closedSubscription.cancel();
  core_->connection->failPending(std::make_exception_ptr(LspConnectionClosed(kClosedByDispose)));
}

bool TarvikLspClient::isReady() const { return core_->ready; }

awaitable<void> TarvikLspClient::start(std::string rootUri) { return Core::start(core_, std::move(rootUri)); }

awaitable<void> TarvikLspClient::Core::start(std::shared_ptr<Core> core, std::string rootUri) {
  if (core->disposed) throw platform::StateError(kDisposed);
  if (core->started) co_return;
  core->started = true;
  core->connection->start();
  auto params = initializeParams(rootUri);
  const auto reply = co_await core->connection->request("initialize", std::move(params));
  if (core->disposed) throw platform::StateError(kDisposed);
  core->readCapabilities(reply);
  core->connection->notify("initialized", Json::object());
  for (const auto& snapshot : core->documents.openDocuments()) core->documentChanged(snapshot);
  Core* raw = core.get();
  core->changesSubscription =
      core->documents.changes().listen([raw](const TextDocumentSnapshot& snapshot) { raw->documentChanged(snapshot); });
  core->closedSubscription =
      core->documents.closedDocuments().listen([raw](const std::string& uri) { raw->documentClosed(uri); });
  core->ready = true;
  core->diagnostics.serverStatus(LanguageServerRunning{});
}

awaitable<void> TarvikLspClient::refreshSemanticTokens(std::string uri) {
  if (core_->disposed) throw platform::StateError(kDisposed);
  return Core::refresh(core_, std::move(uri));
}

awaitable<LspQuickFixResult> TarvikLspClient::requestQuickFixes(std::string uri, Diagnostic diagnostic) {
  return Core::requestQuickFixes(core_, std::move(uri), std::move(diagnostic));
}

awaitable<LspQuickFixResult> TarvikLspClient::Core::requestQuickFixes(std::shared_ptr<Core> core, std::string uri,
                                                                      Diagnostic diagnostic) {
  if (core->disposed || !core->ready) co_return failed("The language server is not ready.");
  if (!core->offersCodeActions) co_return LspQuickFixResult{LspQuickFixStatus::unsupported, {}, std::nullopt};
  if (!core->usesUtf16) co_return failed("The server does not use UTF-16 positions.");
  std::optional<Json> origin;
  if (const auto file = core->origins.find(uri); file != core->origins.end()) {
    for (const auto& [published, json] : file->second) {
      if (published == diagnostic) {
        origin = json;
        break;
      }
    }
  }
  if (!origin) co_return failed("The selected server diagnostic is no longer available.");

  std::exception_ptr failure;
  std::vector<LspQuickFixRef> fixes;
  try {
    const std::string method = "textDocument/codeAction";
    Json params{{"textDocument", {{"uri", uri}}},
                   {"range", origin->contains("range") ? (*origin)["range"] : Json(nullptr)},
                   {"context", {{"diagnostics", Json::array({*origin})}, {"only", {"quickfix"}}, {"triggerKind", 1}}}};
    const auto reply = co_await core->connection->request(method, std::move(params), kQuickFixTimeout);
    const auto& result = resultOf(reply, method);
    if (result.is_null()) co_return LspQuickFixResult{LspQuickFixStatus::success, {}, std::nullopt};
    if (!result.is_array()) throw platform::FormatError("CodeAction result must be a list or null.");
    for (const auto& element : result) {
      if (!element.is_object()) throw platform::FormatError("Invalid CodeAction result item.");
      if (const auto kind = element.find("kind"); kind != element.end()) {
        if (!kind->is_string()) throw platform::FormatError("Invalid CodeAction kind.");
        if (!isQuickFixKind(kind->get<std::string>())) continue;
      }
      auto fix = LspQuickFixDecoder::decode(element, uri);
      if (core->resolvesCodeActions && !element.contains("edit") && !element.contains("disabled") &&
          !element.contains("command")) {
        const std::string resolveMethod = "codeAction/resolve";
        Json resolveParams = element;
        const auto resolvedReply =
            co_await core->connection->request(resolveMethod, std::move(resolveParams), kQuickFixTimeout);
        const auto& resolved = resultOf(resolvedReply, resolveMethod);
        if (!resolved.is_object() || !resolved.contains("title") || resolved["title"] != element["title"]) {
          throw platform::FormatError("Invalid resolved CodeAction.");
        }
        Json merged = element;
        for (const auto& [name, value] : resolved.items()) merged[name] = value;
        fix = LspQuickFixDecoder::decode(merged, uri);
      }
      fixes.push_back(std::make_shared<const LspQuickFix>(std::move(fix)));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_return failed("Quick Fix request failed: " + failureText(failure));
  co_return LspQuickFixResult{LspQuickFixStatus::success, std::move(fixes), std::nullopt};
}

awaitable<void> TarvikLspClient::dispose() { return Core::dispose(core_); }

awaitable<void> TarvikLspClient::Core::dispose(std::shared_ptr<Core> core) {
  if (core->disposed) co_return;
  core->disposed = true;
  core->ready = false;
  core->changesSubscription.cancel();
  core->closedSubscription.cancel();
  for (const auto& [uri, version] : core->open) core->tokens.clearTokens(uri);
  // What an ended server reported goes with it: no one would ever replace these lists.
  for (const auto& uri : std::exchange(core->publishedFiles, {})) core->diagnostics.publish(uri, {});
  core->origins.clear();
  core->open.clear();
  core->tokenGenerations.clear();
  co_await core->connection->close(std::make_exception_ptr(LspConnectionClosed(kClosedByDispose)));
}

}  // namespace tarvik
