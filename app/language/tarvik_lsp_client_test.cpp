#include "app/language/tarvik_lsp_client.hpp"

#include "app/contracts/testing/contract_fakes.hpp"
#include "app/editor/tarvik_semantic_token_sink.hpp"
#include "app/language/lsp_errors.hpp"
#include "app/language/lsp_message_decoder.hpp"
#include "app/language/lsp_semantic_token_decoder.hpp"
#include "app/language/process_lsp_transport.hpp"
#include "app/language/testing/language_test_support.hpp"
#include "app/language/testing/memory_lsp_transport.hpp"
#include "app/language/testing/token_reply_fixture.hpp"
#include "app/toolchain/launched_process.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>

namespace tarvik {
namespace {

using testing::launch;
using testing::MemoryLspTransport;

constexpr const char* kRoot = "file:///w";
constexpr const char* kMain = "file:///w/lib/main.dart";

Json capabilities(Json extra = Json::object()) {
  Json caps{{"semanticTokensProvider", {{"legend", {{"tokenTypes", {"class", "method"}}, {"tokenModifiers", {"deprecated"}}}}}},
               {"codeActionProvider", {{"resolveProvider", true}}}};
  for (auto& [k, v] : extra.items()) caps[k] = v;
  return caps;
}

Json diagnosticJson(int line, const std::string& message, Json extra = Json::object()) {
  Json d{{"range", {{"start", {{"line", line}, {"character", 2}}}, {"end", {{"line", line}, {"character", 5}}}}},
            {"severity", 1},
            {"message", message}};
  for (auto& [k, v] : extra.items()) d[k] = v;
  return d;
}

class LspClientTest : public ::testing::Test {
 protected:
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  tarvik::testing::RecordingDiagnosticsSink diagnostics;
  tarvik::testing::RecordingSemanticTokenSink tokens;
  tarvik::testing::FakeTextDocumentSource documents;
  std::shared_ptr<MemoryLspTransport> transport = std::make_shared<MemoryLspTransport>();
  std::unique_ptr<TarvikLspClient> client =
      std::make_unique<TarvikLspClient>(loop.executor(), clock, diagnostics, documents, tokens, transport);

  ~LspClientTest() override {
    if (client) {
      auto done = launch(loop, client->dispose());
      clock.flush();
    }
  }

  /// Runs the handshake with the server answering `result` to "initialize".
  void handshake(Json result = Json{{"capabilities", capabilities()}}) {
    auto started = launch(loop, client->start(kRoot));
    clock.flush();
    const auto initialize = transport->sentWith("initialize").at(0);
    transport->reply(initialize, std::move(result));
    clock.flush();
    ASSERT_TRUE(started->done);
    if (started->error) std::rethrow_exception(started->error);
  }

  void publish(const std::string& uri, Json list) {
    transport->deliver(Json{{"jsonrpc", "2.0"},
                               {"method", "textDocument/publishDiagnostics"},
                               {"params", {{"uri", uri}, {"diagnostics", std::move(list)}}}});
    clock.flush();
  }

  /// Answers every token request with `data` at once.
  void answerTokens(Json data) {
    transport->onMessage = [this, data](const Json& m) {
      if (m.value("method", "") == "textDocument/semanticTokens/full") transport->reply(m, Json{{"data", data}});
    };
  }
};

TEST_F(LspClientTest, HandshakeSendsTheCapabilitiesAndOpensEveryDocument) {
  documents.open[kMain] = TextDocumentSnapshot{kMain, 3, "class A {}", "dart"};
  answerTokens({0, 0, 5, 0, 1});
  handshake();

  const auto& initialize = transport->sent.at(0);
  EXPECT_EQ(initialize["id"], 1);
  EXPECT_EQ(initialize["params"].dump(),
            R"({"processId":null,"rootUri":"file:///w","capabilities":{"general":{"positionEncodings":["utf-16"]},)"
            R"("workspace":{"workspaceEdit":{"documentChanges":true}},"textDocument":{"publishDiagnostics":{"dataSupport":true},)"
            R"("codeAction":{"dynamicRegistration":false,"codeActionLiteralSupport":{"codeActionKind":{"valueSet":["quickfix"]}},)"
            R"("disabledSupport":true,"dataSupport":true,"resolveSupport":{"properties":["edit"]}},)"
            R"("semanticTokens":{"requests":{"full":true},"tokenTypes":["namespace","type","class","enum","interface",)"
            R"("struct","typeParameter","parameter","variable","property","enumMember","event","function","method",)"
            R"("macro","keyword","modifier","comment","string","number","regexp","operator","decorator"],)"
            R"("tokenModifiers":["deprecated"],"formats":["relative"],"augmentsSyntaxTokens":true}}}})");
  EXPECT_EQ(transport->sent.at(1).dump(), R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  EXPECT_EQ(transport->sent.at(2)["params"].dump(),
            R"({"textDocument":{"uri":"file:///w/lib/main.dart","languageId":"dart","version":3,"text":"class A {}"}})");
  EXPECT_EQ(transport->sent.at(3)["method"], "textDocument/semanticTokens/full");
  EXPECT_EQ(transport->sent.at(3)["id"], 2);
  EXPECT_EQ(diagnostics.statuses, std::vector<LanguageServerStatus>{LanguageServerRunning{}});
  EXPECT_TRUE(client->isReady());

  const auto& batch = tokens.documents.at(kMain);
  EXPECT_EQ(batch.version, 3);
  ASSERT_EQ(batch.tokens.size(), 1u);
  EXPECT_EQ(batch.tokens[0], (SemanticToken{0, 0, 5, 0, 1}));
  EXPECT_EQ(batch.typeNameOf(batch.tokens[0]), "class");
  EXPECT_TRUE(batch.hasModifier(batch.tokens[0], "deprecated"));
}

TEST_F(LspClientTest, ChangesOpenUnknownDocumentsAndClosesOnlyOpenOnes) {
  handshake(Json{{"capabilities", Json::object()}});
  documents.change({kMain, 1, "a", "dart"});
  documents.change({kMain, 2, "ab", "dart"});
  documents.close("file:///w/never.dart");
  tokens.documents["file:///w/never.dart"] = {};
  documents.close(kMain);
  clock.flush();

  std::vector<std::string> methods;
  for (const auto& m : transport->sent) methods.push_back(m["method"]);
  EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "initialized", "textDocument/didOpen",
                                               "textDocument/didChange", "textDocument/didClose"}));
  EXPECT_EQ(transport->sent.at(3)["params"].dump(),
            R"({"textDocument":{"uri":"file:///w/lib/main.dart","version":2},"contentChanges":[{"text":"ab"}]})");
  // Without a legend no tokens are asked for; the unknown close left the sink alone.
  EXPECT_TRUE(tokens.documents.contains("file:///w/never.dart"));
}

TEST_F(LspClientTest, OnlyTheNewestTokenResponseOfTheCurrentVersionIsPublished) {
  handshake();
  documents.change({kMain, 1, "a", "dart"});
  auto second = launch(loop, client->refreshSemanticTokens(kMain));
  clock.flush();
  auto requests = transport->sentWith("textDocument/semanticTokens/full");
  ASSERT_EQ(requests.size(), 2u);
  transport->reply(requests[1], Json{{"data", {0, 1, 1, 1, 0}}});
  transport->reply(requests[0], Json{{"data", {0, 0, 1, 0, 0}}});
  clock.flush();
  ASSERT_TRUE(second->done);
  const auto& newest = tokens.documents.at(kMain);
  EXPECT_EQ(newest.typeNameOf(newest.tokens.at(0)), "method");

  // A reply for a version the document has left, and one after the close, are dropped.
  documents.change({kMain, 2, "ab", "dart"});
  clock.flush();
  const auto forVersion2 = transport->sentWith("textDocument/semanticTokens/full").back();
  documents.change({kMain, 3, "abc", "dart"});
  clock.flush();
  const auto forVersion3 = transport->sentWith("textDocument/semanticTokens/full").back();
  transport->reply(forVersion2, Json{{"data", {0, 0, 2, 0, 0}}});
  clock.flush();
  EXPECT_EQ(tokens.documents.at(kMain).version, 1);
  documents.close(kMain);
  transport->reply(forVersion3, Json{{"data", {0, 0, 3, 0, 0}}});
  clock.flush();
  EXPECT_FALSE(tokens.documents.contains(kMain));
}

TEST_F(LspClientTest, PublishedDiagnosticsAreConverted) {
  handshake();
  publish(kMain, Json::array({
                     diagnosticJson(0, "error", {{"code", 123}}),
                     diagnosticJson(1, "warning", {{"severity", 2}, {"code", "unused"}}),
                     diagnosticJson(2, "info", {{"severity", 3}}),
                     diagnosticJson(3, "hint", {{"severity", 4}, {"code", {{"value", 1}}}}),
                     [] {
                       auto d = diagnosticJson(4, "none");
                       d.erase("severity");
                       return d;
                     }(),
                     diagnosticJson(5, "odd", {{"severity", "high"}}),
                     Json{{"message", "no range"}},
                     diagnosticJson(6, "bad positions",
                                    {{"range", {{"start", {{"line", "x"}}}, {"end", {{"line", 7}, {"character", 1.5}}}}}}),
                     "not an object",
                 }));
  publish(kMain + std::string("x"), "not a list");
  transport->deliver(Json{{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", 3}});
  clock.flush();
  ASSERT_EQ(diagnostics.files.size(), 1u);
  const auto& list = diagnostics.files.at(kMain);
  std::vector<std::string> printed;
  for (const auto& d : list) printed.push_back(d.toString());
  EXPECT_EQ(printed, (std::vector<std::string>{
                         "Diagnostic(DiagnosticSeverity.error DiagnosticRange(0:2-0:5) 123 error)",
                         "Diagnostic(DiagnosticSeverity.warning DiagnosticRange(1:2-1:5) unused warning)",
                         "Diagnostic(DiagnosticSeverity.info DiagnosticRange(2:2-2:5)  info)",
                         "Diagnostic(DiagnosticSeverity.hint DiagnosticRange(3:2-3:5)  hint)",
                         "Diagnostic(DiagnosticSeverity.info DiagnosticRange(4:2-4:5)  none)",
                         "Diagnostic(DiagnosticSeverity.info DiagnosticRange(5:2-5:5)  odd)",
                         "Diagnostic(DiagnosticSeverity.error DiagnosticRange(0:0-7:0)  bad positions)",
                     }));
  publish(kMain, Json::array());
  EXPECT_TRUE(diagnostics.files.empty());
}

TEST_F(LspClientTest, QuickFixesDecodeQuickFixKindsAndResolveBareActions) {
  handshake();
  publish(kMain, Json::array({diagnosticJson(0, "missing semicolon", {{"data", {{"id", 7}}}})}));
  const auto diagnostic = diagnostics.files.at(kMain).at(0);
  const Json editJson{{"changes",
                          {{kMain, {{{"range", {{"start", {{"line", 0}, {"character", 5}}}, {"end", {{"line", 0}, {"character", 5}}}}},
                                     {"newText", ";"}}}}}}};
  transport->onMessage = [&](const Json& m) {
    const std::string method = m.value("method", "");
    if (method == "textDocument/codeAction") {
      EXPECT_EQ(m["params"]["context"]["diagnostics"][0]["data"]["id"], 7);
      EXPECT_EQ(m["params"]["range"], m["params"]["context"]["diagnostics"][0]["range"]);
      transport->reply(m, Json::array({
                              Json{{"title", "Add ';'"}, {"kind", "quickfix"}, {"data", 1}},
                              Json{{"title", "Extract"}, {"kind", "refactor.extract"}, {"edit", editJson}},
                              Json{{"title", "Also"}, {"kind", "quickfix.dart.x"}, {"edit", editJson}},
                              Json{{"title", "No kind"}, {"edit", editJson}},
                          }));
    } else if (method == "codeAction/resolve") {
      EXPECT_EQ(m["params"]["data"], 1);
      transport->reply(m, Json{{"title", "Add ';'"}, {"edit", editJson}});
    }
  };
  auto result = launch(loop, client->requestQuickFixes(kMain, diagnostic));
  clock.flush();
  ASSERT_TRUE(result->done);
  EXPECT_EQ(result->value->status, LspQuickFixStatus::success);
  std::vector<std::string> titles;
  for (const auto& fix : result->value->fixes) {
    titles.push_back(fix->title);
    EXPECT_TRUE(fix->isEnabled()) << fix->title;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Add ';'", "Also", "No kind"}));
  EXPECT_EQ(result->value->fixes[0]->edits, (std::vector<LspTextEdit>{{";", {0, 5, 0, 5}}}));
}

TEST_F(LspClientTest, QuickFixFailuresBecomeResults) {
  handshake();
  publish(kMain, Json::array({diagnosticJson(0, "boom")}));
  const auto diagnostic = diagnostics.files.at(kMain).at(0);
  const struct {
    const char* name;
    Json reply;
    LspQuickFixStatus status;
    std::optional<std::string> message;
  } cases[] = {
      {"null", Json{{"result", nullptr}}, LspQuickFixStatus::success, std::nullopt},
      {"empty", Json{{"result", Json::array()}}, LspQuickFixStatus::success, std::nullopt},
      {"error", Json{{"error", {{"code", -32603}, {"message", "x"}}}}, LspQuickFixStatus::failure,
       R"(Quick Fix request failed: LspResponseError: textDocument/codeAction: {"code":-32603,"message":"x"})"},
      {"no result", Json::object(), LspQuickFixStatus::failure,
       "Quick Fix request failed: LspResponseError: textDocument/codeAction response has no result."},
      {"object", Json{{"result", Json::object()}}, LspQuickFixStatus::failure,
       "Quick Fix request failed: FormatError: CodeAction result must be a list or null."},
      {"bad item", Json{{"result", {1}}}, LspQuickFixStatus::failure,
       "Quick Fix request failed: FormatError: Invalid CodeAction result item."},
      {"bad kind", Json{{"result", {{{"title", "T"}, {"kind", 3}}}}}, LspQuickFixStatus::failure,
       "Quick Fix request failed: FormatError: Invalid CodeAction kind."},
      {"bad title", Json{{"result", {{{"title", ""}}}}}, LspQuickFixStatus::failure,
       "Quick Fix request failed: FormatError: CodeAction requires a non-empty title."},
  };
  for (const auto& c : cases) {
    transport->onMessage = [&](const Json& m) {
      if (m.value("method", "") != "textDocument/codeAction") return;
      Json reply{{"jsonrpc", "2.0"}, {"id", m["id"]}};
      for (auto& [k, v] : c.reply.items()) reply[k] = v;
      transport->deliver(reply);
    };
    auto result = launch(loop, client->requestQuickFixes(kMain, diagnostic));
    clock.flush();
    ASSERT_TRUE(result->done) << c.name;
    EXPECT_EQ(result->value->status, c.status) << c.name;
    EXPECT_EQ(result->value->message, c.message) << c.name;
    EXPECT_TRUE(result->value->fixes.empty()) << c.name;
  }

  // A diagnostic this client never published.
  auto stranger = launch(loop, client->requestQuickFixes(kMain, Diagnostic{{9, 9, 9, 9}, DiagnosticSeverity::error, "x"}));
  clock.flush();
  EXPECT_EQ(stranger->value->message, "The selected server diagnostic is no longer available.");
  auto elsewhere = launch(loop, client->requestQuickFixes("file:///w/other.dart", diagnostic));
  clock.flush();
  EXPECT_EQ(elsewhere->value->message, "The selected server diagnostic is no longer available.");
}

TEST_F(LspClientTest, AQuickFixRequestTimesOutAndItsIdIsNeverReused) {
  handshake();
  publish(kMain, Json::array({diagnosticJson(0, "boom")}));
  auto result = launch(loop, client->requestQuickFixes(kMain, diagnostics.files.at(kMain).at(0)));
  clock.advance(std::chrono::milliseconds(9999));
  EXPECT_FALSE(result->done);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(result->done);
  EXPECT_EQ(result->value->message,
            "Quick Fix request failed: LspRequestTimeout: textDocument/codeAction got no response within 10 s");
  const auto timedOut = transport->sentWith("textDocument/codeAction").at(0);
  EXPECT_EQ(timedOut["id"], 2);

  // The late answer is ignored; the next request takes the next id.
  transport->reply(timedOut, Json::array({Json{{"title", "late"}}}));
  auto next = launch(loop, client->requestQuickFixes(kMain, diagnostics.files.at(kMain).at(0)));
  clock.flush();
  EXPECT_EQ(transport->sentWith("textDocument/codeAction").at(1)["id"], 3);
  transport->reply(transport->sentWith("textDocument/codeAction").at(1), nullptr);
  clock.flush();
  EXPECT_EQ(next->value->status, LspQuickFixStatus::success);
}

TEST_F(LspClientTest, ServerCapabilitiesDecideWhatQuickFixesDo) {
  const struct {
    const char* name;
    Json extra;
    LspQuickFixStatus status;
    std::optional<std::string> message;
    bool resolves;
  } cases[] = {
      {"no provider", Json{{"codeActionProvider", false}}, LspQuickFixStatus::unsupported, std::nullopt, false},
      {"plain provider", Json{{"codeActionProvider", true}}, LspQuickFixStatus::success, std::nullopt, false},
      {"resolving provider", Json::object(), LspQuickFixStatus::success, std::nullopt, true},
      {"utf-8 positions", Json{{"positionEncoding", "utf-8"}}, LspQuickFixStatus::failure,
       "The server does not use UTF-16 positions.", false},
      {"explicit utf-16", Json{{"positionEncoding", "utf-16"}}, LspQuickFixStatus::success, std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto t = std::make_shared<MemoryLspTransport>();
    tarvik::testing::RecordingDiagnosticsSink sink;
    TarvikLspClient c2(loop.executor(), clock, sink, documents, tokens, t);
    auto started = launch(loop, c2.start(kRoot));
    clock.flush();
    t->reply(t->sentWith("initialize").at(0), Json{{"capabilities", capabilities(c.extra)}});
    clock.flush();
    t->deliver(Json{{"jsonrpc", "2.0"},
                       {"method", "textDocument/publishDiagnostics"},
                       {"params", {{"uri", kMain}, {"diagnostics", {diagnosticJson(0, "x")}}}}});
    clock.flush();
    t->onMessage = [&](const Json& m) {
      const std::string method = m.value("method", "");
      if (method == "textDocument/codeAction") t->reply(m, Json::array({Json{{"title", "T"}, {"kind", "quickfix"}}}));
      if (method == "codeAction/resolve") t->reply(m, Json{{"title", "T"}});
    };
    auto result = launch(loop, c2.requestQuickFixes(kMain, sink.files.at(kMain).at(0)));
    clock.flush();
    ASSERT_TRUE(result->done) << c.name;
    EXPECT_EQ(result->value->status, c.status) << c.name;
    EXPECT_EQ(result->value->message, c.message) << c.name;
    EXPECT_EQ(t->sentWith("codeAction/resolve").size(), c.resolves ? 1u : 0u) << c.name;
    // Diagnostics work whatever the encoding.
    EXPECT_EQ(sink.files.at(kMain).size(), 1u);
    auto disposed = launch(loop, c2.dispose());
    clock.flush();
  }
}

TEST_F(LspClientTest, AnInitializeErrorKeepsTheDefaultsButAResultOfTheWrongShapeFailsTheStart) {
  auto started = launch(loop, client->start(kRoot));
  clock.flush();
  transport->deliver(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", -32603}, {"message", "no"}}}});
  clock.flush();
  ASSERT_TRUE(started->done);
  EXPECT_FALSE(started->error);
  EXPECT_EQ(diagnostics.statuses, std::vector<LanguageServerStatus>{LanguageServerRunning{}});
  publish(kMain, Json::array({diagnosticJson(0, "x")}));
  auto result = launch(loop, client->requestQuickFixes(kMain, diagnostics.files.at(kMain).at(0)));
  clock.flush();
  EXPECT_EQ(result->value->status, LspQuickFixStatus::unsupported);

  auto t = std::make_shared<MemoryLspTransport>();
  TarvikLspClient other(loop.executor(), clock, diagnostics, documents, tokens, t);
  auto failed = launch(loop, other.start(kRoot));
  clock.flush();
  t->reply(t->sent.at(0), 3);
  clock.flush();
  ASSERT_TRUE(failed->done);
  EXPECT_THROW(std::rethrow_exception(failed->error), LspResponseError);
  EXPECT_EQ(t->sent.size(), 1u);
}

TEST_F(LspClientTest, AServerRequestIsAnsweredAndNeverTakenForOurResponse) {
  auto started = launch(loop, client->start(kRoot));
  clock.flush();
  // The server asks something with the id of our pending "initialize" (1) before replying.
  transport->deliver(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "window/workDoneProgress/create"}, {"params", {}}});
  transport->deliver(Json{{"jsonrpc", "2.0"}, {"id", "r"}, {"method", "workspace/semanticTokens/refresh"}});
  clock.flush();
  EXPECT_FALSE(started->done);
  ASSERT_EQ(transport->sent.size(), 3u);
  EXPECT_EQ(transport->sent[1].dump(),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: window/workDoneProgress/create"}})");
  EXPECT_EQ(transport->sent[2].dump(), R"({"jsonrpc":"2.0","id":"r","result":null})");

  transport->reply(transport->sent[0], Json{{"capabilities", capabilities()}});
  clock.flush();
  ASSERT_TRUE(started->done);
  EXPECT_FALSE(started->error);
  EXPECT_TRUE(client->isReady());
}

TEST_F(LspClientTest, TheEndOfTheStreamFailsPendingRequestsAndLeavesReady) {
  handshake();
  documents.change({kMain, 1, "a", "dart"});
  auto pending = launch(loop, client->refreshSemanticTokens(kMain));
  clock.flush();
  transport->end();
  clock.flush();
  const auto closedText = [](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const LspConnectionClosed& e) {
      return e.message();
    } catch (...) {
    }
    return std::string("not LspConnectionClosed");
  };
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(closedText(pending->error), "The language server closed its response stream.");
  EXPECT_FALSE(client->isReady());
  // Nothing can answer a later request: it fails at once instead of waiting for good, and
  // says the same.
  auto later = launch(loop, client->refreshSemanticTokens(kMain));
  clock.flush();
  ASSERT_TRUE(later->done);
  EXPECT_EQ(closedText(later->error), "The language server closed its response stream.");
  publish(kMain, Json::array({diagnosticJson(0, "x")}));
  auto result = launch(loop, client->requestQuickFixes(kMain, Diagnostic{}));
  clock.flush();
  EXPECT_EQ(result->value->message, "The language server is not ready.");
}

TEST_F(LspClientTest, AQuickFixInFlightWhenTheServerEndsFailsWithTheEnd) {
  handshake();
  publish(kMain, Json::array({diagnosticJson(0, "boom")}));
  // The server ends before it answers the code actions, and while it resolves one.
  for (const bool duringResolve : {false, true}) {
    SCOPED_TRACE(duringResolve ? "while resolving" : "before answering");
    if (duringResolve) {
      transport = std::make_shared<MemoryLspTransport>();
      client = std::make_unique<TarvikLspClient>(loop.executor(), clock, diagnostics, documents, tokens, transport);
      handshake();
      publish(kMain, Json::array({diagnosticJson(0, "boom")}));
    }
    transport->onMessage = [&](const Json& m) {
      if (duringResolve && m.value("method", "") == "textDocument/codeAction") {
        transport->reply(m, Json::array({Json{{"title", "Bare"}, {"kind", "quickfix"}}}));
      }
    };
    auto result = launch(loop, client->requestQuickFixes(kMain, diagnostics.files.at(kMain).at(0)));
    clock.flush();
    EXPECT_FALSE(result->done);
    transport->end();
    clock.flush();
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value->status, LspQuickFixStatus::failure);
    EXPECT_EQ(result->value->message,
              "Quick Fix request failed: LspConnectionClosed: The language server closed its response stream.");
    EXPECT_TRUE(result->value->fixes.empty());
  }
}

TEST_F(LspClientTest, DisposeTakesBackTheDiagnosticsTheServerPublished) {
  handshake();
  publish(kMain, Json::array({diagnosticJson(0, "boom")}));
  publish("file:///w/lib/other.dart", Json::array({diagnosticJson(1, "other")}));
  publish("file:///w/lib/other.dart", Json::array());
  diagnostics.files["file:///w/lib/someone_else.dart"] = {Diagnostic{{0, 0, 0, 1}, DiagnosticSeverity::error, "kept"}};
  transport->end();
  clock.flush();
  auto disposed = launch(loop, client->dispose());
  clock.flush();
  ASSERT_TRUE(disposed->done);
  // Only what this client published goes; nothing else of the sink is touched.
  EXPECT_EQ(diagnostics.files.size(), 1u);
  EXPECT_TRUE(diagnostics.files.contains("file:///w/lib/someone_else.dart"));
  client.reset();
}

TEST_F(LspClientTest, ABrokenFrameEndsTheConnection) {
  handshake();
  documents.change({kMain, 1, "a", "dart"});
  auto pending = launch(loop, client->refreshSemanticTokens(kMain));
  clock.flush();
  transport->deliverBytes("Content-Length: 999999999999\r\n\r\n");
  clock.flush();
  ASSERT_TRUE(pending->done);
  EXPECT_THROW(std::rethrow_exception(pending->error), LspProtocolError);
  EXPECT_FALSE(client->isReady());
  EXPECT_EQ(transport->closeCount, 1);
}

TEST_F(LspClientTest, DisposeClearsTokensFailsPendingAndClosesTheTransport) {
  handshake(Json{{"capabilities", capabilities()}});
  documents.change({kMain, 1, "a", "dart"});
  auto pending = launch(loop, client->refreshSemanticTokens(kMain));
  clock.flush();
  tokens.documents[kMain] = {};
  auto disposed = launch(loop, client->dispose());
  clock.flush();
  ASSERT_TRUE(disposed->done);
  EXPECT_FALSE(tokens.documents.contains(kMain));
  ASSERT_TRUE(pending->done);
  try {
    std::rethrow_exception(pending->error);
  } catch (const LspConnectionClosed& e) {
    EXPECT_EQ(e.message(), "LSP 통로가 닫혀 응답을 받지 못했다");
  }
  EXPECT_EQ(transport->closeCount, 1);
  const auto sentBefore = transport->sent.size();
  documents.change({kMain, 2, "b", "dart"});
  EXPECT_EQ(transport->sent.size(), sentBefore);

  auto again = launch(loop, client->start(kRoot));
  clock.flush();
  EXPECT_THROW(std::rethrow_exception(again->error), platform::StateError);
  auto twice = launch(loop, client->dispose());
  clock.flush();
  EXPECT_EQ(transport->closeCount, 1);
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

/// Ticks on the loop every 2 ms until stopped and counts the ticks that came late because
/// the loop itself was busy: more than 150 ms of the loop thread's own CPU time since the
/// tick before. (Time the thread spent descheduled on a busy machine does not count.)
/// Decoding or encoding a 5 MB message on the loop takes seconds in this sanitized build,
/// while the page faults of a growing buffer alone can take tens of milliseconds on a
/// virtual machine, so the bound tells the two apart; the language benchmark measures the
/// loop's longest block in a release build.
class LoopStallCounter {
 public:
  explicit LoopStallCounter(platform::Clock& clock) : clock_(clock) {}

  awaitable<void> run(std::function<bool()> until, std::chrono::seconds limit) {
    const auto deadline = clock_.now() + limit;
    auto previous = threadCpuTime();
    while (!until() && clock_.now() < deadline) {
      co_await clock_.sleepFor(std::chrono::milliseconds(2));
      const auto now = threadCpuTime();
      const auto busy = now - previous;
      previous = now;
      ++ticks;
      longest = std::max(longest, busy);
      if (busy > std::chrono::milliseconds(150)) ++lateTicks;
    }
  }

  int ticks = 0;
  int lateTicks = 0;
  std::chrono::nanoseconds longest{0};

 private:
  static std::chrono::nanoseconds threadCpuTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
  platform::Clock& clock_;
};

TEST(LspClientLargeDocument, TheTokenReplyOfAFiveMegabyteFileNeverStallsTheLoop) {
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  testing::ScratchDir scratch;
  const auto data = testing::largeFileTokenData();
  // The reply goes out as written bytes (the token request is the client's second), which
  // spares the fake server from reading 1.6 million numbers out of its script.
  const auto body = testing::largeFileTokenReply(2, data);
  const auto reply = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  Json script{{"methods",
               {{"initialize", {{"result", {{"capabilities", {{"semanticTokensProvider", {{"legend", testing::clangdLegend()}}}}}}}}},
                {"textDocument/semanticTokens/full", {{"raw", reply}, {"noReply", true}}}}}};
  testing::FakeServerLauncher launcher(loop.executor(), {scratch.write("script.json", script.dump())});
  std::shared_ptr<LaunchedProcess> process = loop.runUntilComplete(launcher.start(ProcessLaunchRequest{}));

  tarvik::testing::RecordingDiagnosticsSink diagnostics;
  tarvik::testing::FakeTextDocumentSource documents;
  documents.open["file:///w/big.cpp"] = {"file:///w/big.cpp", 1, "int main() {}\n", "cpp"};
  TarvikSemanticTokenSink tokens;
  TarvikLspClient client(loop.executor(), clock, diagnostics, documents, tokens,
                         std::make_shared<ProcessLspTransport>(loop.executor(), process));

  bool arrived = false;
  auto listener = tokens.addListener([&] { arrived = true; });
  LoopStallCounter counter(clock);
  auto started = launch(loop, client.start("file:///w"));
  loop.runUntilComplete(counter.run([&] { return arrived; }, std::chrono::seconds(120)));
  ASSERT_TRUE(started->done);
  // Every token of the reply arrives; the clangd types without a role ("unknown",
  // "concept") are the only ones left out.
  const auto expected = LspSemanticTokenDecoder::decode(
      data, LspSemanticTokenLegend::fromJson(testing::clangdLegend()), "file:///w/big.cpp", 1);
  ASSERT_EQ(expected.tokens.size(), testing::kLargeFileTokens);
  std::size_t withRole = 0;
  for (const auto& t : expected.tokens) {
    const auto name = expected.typeNameOf(t);
    if (name != "unknown" && name != "concept") ++withRole;
  }
  EXPECT_EQ(tokens.tokensOf("file:///w/big.cpp").size(), withRole);
  EXPECT_GT(counter.ticks, 0);
  EXPECT_EQ(counter.lateTicks, 0) << "the loop was busy for up to "
                                  << std::chrono::duration_cast<std::chrono::milliseconds>(counter.longest).count()
                                  << " ms at a time";
  loop.runUntilComplete(client.dispose());
  loop.runUntilComplete(process->exitCode());
}

TEST(LspClientLargeDocument, AFiveMegabyteTextGoesOutInOrderWithoutStallingTheLoop) {
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  tarvik::testing::RecordingDiagnosticsSink diagnostics;
  tarvik::testing::RecordingSemanticTokenSink tokens;
  tarvik::testing::FakeTextDocumentSource documents;
  auto transport = std::make_shared<MemoryLspTransport>();
  transport->onMessage = [&](const Json& m) {
    if (m.value("method", "") == "initialize") transport->reply(m, Json{{"capabilities", Json::object()}});
  };
  TarvikLspClient client(loop.executor(), clock, diagnostics, documents, tokens, transport);
  loop.runUntilComplete(client.start(kRoot));
  transport->decodeSent = false;
  const auto sentBefore = transport->frames.size();

  std::string big;
  while (big.size() < 5'000'000) big += "  final value = compute('text', 42);  // 한글 \"quoted\"\n";
  const std::string small = "file:///w/lib/small.dart";
  documents.change({kMain, 1, big, "dart"});
  documents.change({small, 1, "x", "dart"});
  documents.change({kMain, 2, big + "\n", "dart"});
  LoopStallCounter counter(clock);
  loop.runUntilComplete(counter.run([&] { return transport->frames.size() >= sentBefore + 3; }, std::chrono::seconds(60)));

  // The small document waited for the large one before it: the server sees them in the
  // order they changed, each exactly as it would have been written on the loop.
  ASSERT_EQ(transport->frames.size(), sentBefore + 3);
  const std::vector<Json> expected{
      Json{{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params", {{"textDocument", {{"uri", kMain}, {"languageId", "dart"}, {"version", 1}, {"text", big}}}}}},
      Json{{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params", {{"textDocument", {{"uri", small}, {"languageId", "dart"}, {"version", 1}, {"text", "x"}}}}}},
      Json{{"jsonrpc", "2.0"},
           {"method", "textDocument/didChange"},
           {"params",
            {{"textDocument", {{"uri", kMain}, {"version", 2}}},
             {"contentChanges", Json::array({Json{{"text", big + "\n"}}})}}}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(transport->frames[sentBefore + i] == LspMessageDecoder::encode(expected[i])) << "frame " << i;
  }
  EXPECT_GT(counter.ticks, 0);
  EXPECT_EQ(counter.lateTicks, 0) << "the loop was busy for up to "
                                  << std::chrono::duration_cast<std::chrono::milliseconds>(counter.longest).count()
                                  << " ms at a time";
  loop.runUntilComplete(client.dispose());
}

}  // namespace
}  // namespace tarvik
