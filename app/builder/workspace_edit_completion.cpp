#include "app/builder/workspace_edit_completion.hpp"

#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

namespace tarvik {
namespace {

std::string_view trimWorkspaceText(std::string_view text) {
  const auto* ws = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

}  // namespace

awaitable<void> ServerCompleter::complete(std::string userText, std::string systemText, platform::CancelSignal cancel,
                                          PieceSink onPiece) {
  IdeAiTurn turn;
  turn.purpose = IdeAiPurpose::workspaceEdit;
  turn.system = std::move(systemText);
  turn.messages.push_back(IdeAiMessage{false, {IdeAiTextPart{std::move(userText)}}});
  IdeAiReply reply;
  try {
    reply = co_await client_.turn(std::move(turn), cancel);
  } catch (...) {
    if (cancel.isCancelled()) co_return;
    throw;
  }
  if (cancel.isCancelled()) co_return;
  if (reply.text.empty()) throw IdeAiFailure(IdeAiFailureKind::failed);
  if (reply.cutOff()) throw IdeAiFailure(IdeAiFailureKind::truncated);
  if (!reply.finished()) throw IdeAiFailure(IdeAiFailureKind::failed);
  onPiece(std::move(reply.text));
}

awaitable<std::string> completeWorkspaceReply(WorkspaceTextCompleter& completer, nlohmann::ordered_json user,
                                              std::string systemText) {
  platform::CancelSignal cancel;
  std::string buffer;
  std::size_t characters = 0;
  bool overLimit = false;
  auto collect = [&](std::string piece) {
    if (overLimit || piece.empty()) return;
    characters += platform::codePointLength(piece);
    buffer += piece;
    if (characters > kWorkspaceReplyLimit) {
      overLimit = true;
      cancel.cancel();
    }
  };
  std::exception_ptr error;
  try {
    co_await completer.complete(user.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                                std::move(systemText), cancel, collect);
  } catch (...) {
    error = std::current_exception();
  }
  cancel.cancel();
  if (overLimit) throw IdeAiFailure(IdeAiFailureKind::truncated);
  if (error) std::rethrow_exception(error);
  co_return buffer;
}

awaitable<std::string> completeWorkspaceProposal(WorkspaceTextCompleter& completer, nlohmann::ordered_json user,
                                                 std::string systemText) {
  bool tooLarge = false;
  std::string text;
  try {
    text = co_await completeWorkspaceReply(completer, std::move(user), std::move(systemText));
  } catch (const IdeAiFailure& failure) {
    if (failure.kind() != IdeAiFailureKind::truncated) throw;
    tooLarge = true;
  }
  if (tooLarge) throw WorkspaceEditFailure("변경안이 너무 커요. 한 화면씩 나누어 요청해 주세요.");
  co_return text;
}

std::pair<std::string, nlohmann::ordered_json> decodeWorkspaceReply(const std::string& text) {
  auto body = trimWorkspaceText(text);
  if (body.starts_with("```")) {
    body.remove_prefix(3);
    if (body.starts_with("json")) body.remove_prefix(4);
    body = trimWorkspaceText(body);
  }
  if (body.ends_with("```")) {
    body.remove_suffix(3);
    body = trimWorkspaceText(body);
  }
  auto value = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!value.is_object()) throw platform::FormatError("Invalid workspace reply");
  auto reply = value.find("reply");
  if (reply == value.end() || !reply->is_string()) throw platform::FormatError("Invalid workspace reply");
  auto replyText = reply->get<std::string>();
  if (trimWorkspaceText(replyText).empty() || platform::codePointLength(replyText) > kWorkspaceReplyTextLimit) {
    throw platform::FormatError("Invalid workspace reply");
  }
  return {std::move(replyText), std::move(value)};
}

}  // namespace tarvik
