#include "app/builder/workspace_edit_completion.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

/// Answers every turn with one reply, or waits for the cancel signal first.
class CompletionTestTransport final : public IdeAiTransport {
 public:
  Json reply;
  bool waitForCancel = false;
  std::function<void()> onTurn;
  std::vector<Json> requests;

  awaitable<Json> turn(platform::CancelSignal cancel, Json request, std::string) override {
    requests.push_back(std::move(request));
    if (onTurn) onTurn();
    if (waitForCancel) {
      co_await cancel.wait();
      throw IdeAiFailure(IdeAiFailureKind::offline);
    }
    co_return reply;
  }
};

/// Hands out the given pieces and notes whether the call was cancelled.
class PieceTestCompleter final : public WorkspaceTextCompleter {
 public:
  std::vector<std::string> pieces;
  bool sawCancel = false;
  std::string user;

  awaitable<void> complete(std::string userText, std::string, platform::CancelSignal cancel,
                           PieceSink onPiece) override {
    user = std::move(userText);
    for (auto& p : pieces) {
      if (cancel.isCancelled()) break;
      onPiece(p);
    }
    sawCancel = cancel.isCancelled();
    co_return;
  }
};

Json completionReply(std::string text, std::string stopReason) {
  return Json{{"text", std::move(text)}, {"toolCalls", Json::array()}, {"stopReason", std::move(stopReason)}};
}

TEST(ServerCompleter, SendsOneUserMessageAndChecksHowTheReplyEnded) {
  platform::EventLoop loop;
  CompletionTestTransport transport;
  IdeAiClient client(transport);
  ServerCompleter completer(client);
  struct Case {
    std::string text, stopReason;
    std::optional<IdeAiFailureKind> failure;
  };
  const std::vector<Case> cases{{"{\"reply\":\"ok\"}", "end_turn", std::nullopt},
                                {"", "end_turn", IdeAiFailureKind::failed},
                                {"part", "max_tokens", IdeAiFailureKind::truncated},
                                {"part", "other", IdeAiFailureKind::failed}};
  for (const auto& c : cases) {
    transport.reply = completionReply(c.text, c.stopReason);
    std::vector<std::string> pieces;
    std::optional<IdeAiFailureKind> failure;
    try {
      loop.runUntilComplete(completer.complete("{\"request\":\"x\"}", "system", {},
                                               [&](std::string p) { pieces.push_back(std::move(p)); }));
    } catch (const IdeAiFailure& e) {
      failure = e.kind();
    }
    EXPECT_EQ(failure, c.failure) << c.stopReason;
    EXPECT_EQ(pieces, failure ? std::vector<std::string>{} : std::vector<std::string>{c.text});
  }
  const auto& sent = transport.requests.front();
  EXPECT_EQ(sent["purpose"], "workspace_edit");
  EXPECT_EQ(sent["system"], "system");
  EXPECT_EQ(sent["tools"], Json::array());
  ASSERT_EQ(sent["messages"].size(), 1u);
  EXPECT_EQ(sent["messages"][0]["role"], "user");
  EXPECT_EQ(sent["messages"][0]["parts"][0]["text"], "{\"request\":\"x\"}");

  // Cancelled before the reply: nothing is delivered and nothing is thrown.
  transport.waitForCancel = true;
  platform::CancelSignal cancel;
  transport.onTurn = [&cancel] { cancel.cancel(); };
  bool delivered = false;
  loop.runUntilComplete(completer.complete("u", "s", cancel, [&delivered](std::string) { delivered = true; }));
  EXPECT_FALSE(delivered);
}

TEST(WorkspaceReplyCollection, CapsTheWholeAnswerAndStopsTheCall) {
  platform::EventLoop loop;
  PieceTestCompleter completer;
  completer.pieces = {std::string(30000, 'a'), "", std::string(33999, 'b'), "한"};
  EXPECT_EQ(platform::codePointLength(loop.runUntilComplete(completeWorkspaceReply(completer, {{"k", 1}}, "s"))),
            kWorkspaceReplyLimit);
  EXPECT_EQ(completer.user, "{\"k\":1}");

  completer.pieces.push_back("c");
  completer.pieces.push_back("never");
  try {
    loop.runUntilComplete(completeWorkspaceReply(completer, Json::object(), "s"));
    ADD_FAILURE();
  } catch (const IdeAiFailure& e) {
    EXPECT_EQ(e.kind(), IdeAiFailureKind::truncated);
  }
  EXPECT_TRUE(completer.sawCancel);
  try {
    loop.runUntilComplete(completeWorkspaceProposal(completer, Json::object(), "s"));
    ADD_FAILURE();
  } catch (const WorkspaceEditFailure& e) {
    EXPECT_EQ(e.message(), "변경안이 너무 커요. 한 화면씩 나누어 요청해 주세요.");
  }
}

TEST(WorkspaceReplyEnvelope, DecodesBareOrFencedObjectsWithAUsableReply) {
  const std::string longest(kWorkspaceReplyTextLimit, 'r');
  struct Case {
    std::string text;
    std::optional<std::string> reply;
  };
  const std::vector<Case> cases{
      {R"({"reply":" 고쳤어요 ","files":[]})", " 고쳤어요 "},
      {"  \n```json\n{\"reply\":\"ok\"}\n```  \n", "ok"},
      {"```{\"reply\":\"ok\"}```", "ok"},
      {"{\"reply\":\"" + longest + "\"}", longest},
      {"{\"reply\":\"" + longest + "r\"}", std::nullopt},
      {R"({"reply":"   "})", std::nullopt},
      {R"({"reply":3})", std::nullopt},
      {R"({"files":[]})", std::nullopt},
      {R"(["reply"])", std::nullopt},
      {"고쳤어요", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.reply) {
      auto [reply, object] = decodeWorkspaceReply(c.text);
      EXPECT_EQ(reply, *c.reply);
      EXPECT_TRUE(object.is_object());
    } else {
      EXPECT_THROW(decodeWorkspaceReply(c.text), platform::FormatError) << c.text.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace tarvik
