#include "app/builder/workspace_chat.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

using ChatJson = nlohmann::ordered_json;

bool isStringOrNull(const ChatJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && (it->is_string() || it->is_null());
}
bool isString(const ChatJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string();
}
std::optional<std::string> optionalString(const ChatJson& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}
ChatJson orNull(const std::optional<std::string>& value) { return value ? ChatJson(*value) : ChatJson(nullptr); }

std::optional<WorkspaceChatPhase> phaseNamed(const std::string& name) {
  const auto& names = platform::EnumNames<WorkspaceChatPhase>::values;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<WorkspaceChatPhase>(i);
  }
  return std::nullopt;
}

WorkspaceEditFiles textMap(const ChatJson& value) {
  // The stored object keeps the order the files were written in. A value that is not
  // text fails with the conversion's own type error.
  WorkspaceEditFiles files;
  for (const auto& [path, text] : value.items()) files.emplace_back(path, text.get<std::string>());
  return files;
}

ChatJson mapJson(const WorkspaceEditFiles& files) {
  ChatJson out = ChatJson::object();
  for (const auto& [path, text] : files) out[path] = text;
  return out;
}

}  // namespace

WorkspaceChatFeedbackItem WorkspaceChatFeedbackItem::fromJson(const ChatJson& value) {
  const auto number = value.find("number");
  if (!value.is_object() || number == value.end() || !number->is_number_integer() || !isString(value, "intent") ||
      !isString(value, "kind") || !isString(value, "request") || !isStringOrNull(value, "label") ||
      !isStringOrNull(value, "source")) {
    throw platform::FormatError("Invalid local feedback item");
  }
  return WorkspaceChatFeedbackItem{number->get<int>(),          value["intent"], value["kind"],
                                   optionalString(value["label"]), value["request"], optionalString(value["source"])};
}

ChatJson WorkspaceChatFeedbackItem::toJson() const {
  return ChatJson{{"number", number}, {"intent", intent}, {"kind", kind},
                  {"label", orNull(label)}, {"request", request}, {"source", orNull(source)}};
}

WorkspaceChatFeedback WorkspaceChatFeedback::fromJson(const ChatJson& value) {
  const auto items = value.find("items");
  if (!value.is_object() || items == value.end() || !items->is_array() || !isString(value, "text") ||
      !isStringOrNull(value, "headline")) {
    throw platform::FormatError("Invalid local feedback");
  }
  WorkspaceChatFeedback out{optionalString(value["headline"]), value["text"], {}};
  for (const auto& item : *items) {
    if (!item.is_object()) throw platform::FormatError("Invalid local feedback item");
    out.items.push_back(WorkspaceChatFeedbackItem::fromJson(item));
  }
  return out;
}

WorkspaceChatFeedback WorkspaceChatFeedback::fromMessage(const ScreenFeedbackMessage& message) {
  const ChatJson json = message.toJson();
  WorkspaceChatFeedback out;
  out.text = message.text();
  const std::string firstLine = out.text.substr(0, out.text.find('\n'));
  static constexpr std::string_view kHead = "화면 피드백 · ";
  if (firstLine.rfind(kHead, 0) == 0) out.headline = firstLine.substr(kHead.size());
  for (const auto& s : json["selections"]) {
    WorkspaceChatFeedbackItem item;
    item.number = s["number"];
    item.intent = std::string(
        labelOf(s["intent"] == "question" ? BuilderSelectionIntent::question : BuilderSelectionIntent::change));
    item.kind = s["widgetType"];
    item.request = s.value("request", "");
    if (s.contains("text")) item.label = s["text"].get<std::string>();
    if (const auto source = s.find("source"); source != s.end() && source->is_object() && isString(*source, "path")) {
      std::string text = (*source)["path"];
      if (source->contains("line")) {
        text += ":" + std::to_string((*source)["line"].get<long long>());
        if (source->contains("column")) text += ":" + std::to_string((*source)["column"].get<long long>());
      }
      item.source = std::move(text);
    }
    out.items.push_back(std::move(item));
  }
  return out;
}

ChatJson WorkspaceChatFeedback::toJson() const {
  ChatJson list = ChatJson::array();
  for (const auto& item : items) list.push_back(item.toJson());
  return ChatJson{{"headline", orNull(headline)}, {"text", text}, {"items", std::move(list)}};
}

std::string WorkspaceChatFeedback::title() const { return "화면 피드백 · 요소 " + std::to_string(items.size()) + "개"; }

void WorkspaceChatController::validateSnapshot(const ChatJson& snapshot) {
  const auto assembling = snapshot.find("assembling");
  const auto turns = snapshot.find("turns");
  const bool chatOk = snapshot.is_object() && (assembling == snapshot.end() || assembling->is_boolean()) &&
                      isString(snapshot, "phase") && phaseNamed(snapshot["phase"]) && isString(snapshot, "draft") &&
                      isStringOrNull(snapshot, "error") && turns != snapshot.end() && turns->is_array();
  if (!chatOk) throw platform::FormatError("Invalid local chat");
  for (const auto& turn : *turns) {
    const auto undone = turn.is_object() ? turn.find("undone") : turn.end();
    if (!turn.is_object() || !isString(turn, "prompt") || !isString(turn, "reply") || undone == turn.end() ||
        !undone->is_boolean()) {
      throw platform::FormatError("Invalid local turn");
    }
    const auto feedback = turn.find("feedback");
    if (feedback != turn.end() && !feedback->is_null()) {
      if (!feedback->is_object()) throw platform::FormatError("Invalid local feedback");
      WorkspaceChatFeedback::fromJson(*feedback);
    }
    const auto edit = turn.find("edit");
    if (edit != turn.end() && !edit->is_null()) {
      if (!edit->is_object() || !isString(*edit, "directory") || !edit->contains("before") ||
          !(*edit)["before"].is_object() || !edit->contains("after") || !(*edit)["after"].is_object()) {
        throw platform::FormatError("Invalid local edit");
      }
      textMap((*edit)["before"]);
      textMap((*edit)["after"]);
    }
  }
}

WorkspaceChatController::WorkspaceChatController(WorkspaceEditor* editor, const std::optional<ChatJson>& snapshot)
    : editor_(editor) {
  if (!snapshot) return;
  validateSnapshot(*snapshot);
  const ChatJson& s = *snapshot;
  draft_ = s["draft"].is_null() ? std::string() : s["draft"].get<std::string>();
  error_ = optionalString(s["error"]);
  phase_ = *phaseNamed(s["phase"]);
  // Work the end of the program interrupted comes back as a failure the user can see.
  if (phase_ == WorkspaceChatPhase::preparing || phase_ == WorkspaceChatPhase::planning) {
    phase_ = WorkspaceChatPhase::failed;
    error_ = "앱이 종료되어 요청이 중단됐어요. 다시 보내 주세요.";
  } else if (phase_ == WorkspaceChatPhase::editing) {
    phase_ = WorkspaceChatPhase::failed;
    error_ = "앱이 종료되어 작업이 중단됐어요. 파일과 변경 기록을 확인해 주세요.";
  }
  for (const auto& t : s["turns"]) {
    WorkspaceChatTurn turn;
    turn.prompt = t["prompt"];
    turn.reply = t["reply"];
    turn.undone = t["undone"];
    if (t.contains("feedback") && !t["feedback"].is_null()) turn.feedback = WorkspaceChatFeedback::fromJson(t["feedback"]);
    if (t.contains("edit") && !t["edit"].is_null()) {
      turn.edit = WorkspaceEdit{t["edit"]["directory"], textMap(t["edit"]["before"]), textMap(t["edit"]["after"]),
                                turn.reply};
    }
    turns_.push_back(std::move(turn));
  }
}

ChatJson WorkspaceChatController::snapshot() const {
  ChatJson turns = ChatJson::array();
  for (const auto& turn : turns_) {
    ChatJson edit = nullptr;
    if (turn.edit) {
      edit = ChatJson{{"directory", turn.edit->directory}, {"before", mapJson(turn.edit->before)},
                      {"after", mapJson(turn.edit->after)}};
    }
    turns.push_back(ChatJson{{"prompt", turn.prompt},
                             {"reply", turn.reply},
                             {"undone", turn.undone},
                             {"feedback", turn.feedback ? turn.feedback->toJson() : ChatJson(nullptr)},
                             {"edit", std::move(edit)}});
  }
  return ChatJson{{"draft", draft_},
                  {"phase", std::string(platform::enumValueName(phase_))},
                  {"error", orNull(error_)},
                  {"turns", std::move(turns)}};
}

void WorkspaceChatController::setDraft(std::string draft) {
  if (disposed_ || draft == draft_) return;
  draft_ = std::move(draft);
  notifyListeners();
}

std::optional<std::string> WorkspaceChatController::title() const {
  if (turns_.empty()) return std::nullopt;
  return turns_.front().title();
}

std::optional<std::string> WorkspaceChatController::status() const {
  if (!title()) return std::nullopt;
  switch (phase_) {
    case WorkspaceChatPhase::preparing:
    case WorkspaceChatPhase::planning:
    case WorkspaceChatPhase::editing:
      return "진행 중";
    case WorkspaceChatPhase::failed:
      return "멈춤";
    case WorkspaceChatPhase::applied:
      return "반영됨";
    case WorkspaceChatPhase::restored:
      return "되돌림";
    case WorkspaceChatPhase::idle:
      return "대기";
  }
  return std::nullopt;
}

void WorkspaceChatController::addFeedback(const std::vector<BuilderSelection>& selections,
                                          const ScreenFeedbackContext& context) {
  if (disposed_ || selections.empty()) return;
  pendingFeedback_ = pendingFeedback_ ? pendingFeedback_->append(selections, context)
                                      : PendingScreenFeedback(context, selections);
  notifyListeners();
}

void WorkspaceChatController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  engine::ChangeNotifier::dispose();
}

}  // namespace tarvik
