#include "app/builder/workspace_chat.hpp"

#include "app/builder/ide_ai_copy.hpp"
#include "app/builder/workspace_editor.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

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

std::string_view trimChatText(std::string_view text) {
  const auto* ws = " \t\r\n\f\v";
  const auto begin = text.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

/// The request text of a feedback item on one line: white space runs as one space,
/// trimmed, at most 160 characters and then "…".
std::string clippedRequest(const std::string& request) {
  std::string out;
  bool space = false;
  for (char c : request) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  if (platform::utf16Length(out) <= 160) return out;
  return out.substr(0, platform::byteOffsetOfUtf16(out, 160)) + "…";
}

/// Answers false once the controller is disposed, else asks `canApply`.
CanApply guardedCanApplyOf(std::function<bool()> disposed, CanApply canApply) {
  return [disposed = std::move(disposed), canApply = std::move(canApply)] { return !disposed() && canApply(); };
}

std::string sendFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const WorkspaceEditFailure& e) {
    return e.message();
  } catch (...) {
    if (auto text = IdeAiCopy::maybeOf(failure)) return *text;
    return "요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요.";
  }
}

std::string restoreFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const WorkspaceEditFailure& e) {
    return e.message();
  } catch (...) {
    return "변경을 되돌리지 못했어요. 파일 상태를 확인해 주세요.";
  }
}

bool putEveryFileBack(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const WorkspaceEditFailure& e) {
    return e.restoredEveryFile();
  } catch (...) {
    return false;
  }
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

std::string WorkspaceChatFeedback::summary() const {
  std::string out = title();
  for (const auto& item : items) {
    out += "\n#" + std::to_string(item.number) + " [" + item.intent + "] " + item.kind;
    if (item.label && !item.label->empty()) out += " \"" + *item.label + "\"";
    out += ": " + clippedRequest(item.request);
  }
  return out;
}

std::string WorkspaceChatTurn::historyText() const {
  if (!feedback) return prompt;
  if (!hasNote()) return feedback->summary();
  return prompt + "\n" + feedback->summary();
}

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

/// The state operations share; a running operation keeps it, so it outlives the controller.
struct WorkspaceChatController::Core {
  WorkspaceChatController* owner = nullptr;
  std::vector<WorkspaceChatTurn> turns;
  WorkspaceChatPhase phase = WorkspaceChatPhase::idle;
  std::optional<std::string> error;
  std::string draft;
  bool disposed = false;
  std::optional<PendingScreenFeedback> pendingFeedback;
  std::optional<BuilderRequest> lastRequest;
  std::optional<WorkspaceChatFeedback> lastFeedback;
  /// The editor, when the controller owns it; operations hold the core and so the editor.
  std::shared_ptr<WorkspaceEditor> ownedEditor;
  /// Counts every change but those of the draft alone.
  std::uint64_t revision = 0;

  bool busy() const {
    return phase == WorkspaceChatPhase::preparing || phase == WorkspaceChatPhase::planning ||
           phase == WorkspaceChatPhase::editing;
  }
  void notify() {
    ++revision;
    if (!disposed && owner) owner->notifyListeners();
  }
};

WorkspaceChatController::WorkspaceChatController(std::shared_ptr<WorkspaceEditor> editor,
                                                 const std::optional<ChatJson>& snapshot)
    : WorkspaceChatController(editor.get(), snapshot) {
  core_->ownedEditor = std::move(editor);
}

WorkspaceChatController::WorkspaceChatController(WorkspaceEditor* editor, const std::optional<ChatJson>& snapshot)
    : editor_(editor), core_(std::make_shared<Core>()) {
  core_->owner = this;
  if (!snapshot) return;
  validateSnapshot(*snapshot);
  const ChatJson& s = *snapshot;
  auto& core = *core_;
  core.draft = s["draft"].is_null() ? std::string() : s["draft"].get<std::string>();
  core.error = optionalString(s["error"]);
  core.phase = *phaseNamed(s["phase"]);
  // Work the end of the program interrupted comes back as a failure the user can see.
  if (core.phase == WorkspaceChatPhase::preparing || core.phase == WorkspaceChatPhase::planning) {
    core.phase = WorkspaceChatPhase::failed;
    core.error = "앱이 종료되어 요청이 중단됐어요. 다시 보내 주세요.";
  } else if (core.phase == WorkspaceChatPhase::editing) {
    core.phase = WorkspaceChatPhase::failed;
    core.error = "앱이 종료되어 작업이 중단됐어요. 파일과 변경 기록을 확인해 주세요.";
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
    core.turns.push_back(std::move(turn));
  }
}

WorkspaceChatController::~WorkspaceChatController() {
  core_->owner = nullptr;
  core_->disposed = true;
}

ChatJson WorkspaceChatController::snapshot() const {
  ChatJson turns = ChatJson::array();
  for (const auto& turn : core_->turns) {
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
  return ChatJson{{"draft", core_->draft},
                  {"phase", std::string(platform::enumValueName(core_->phase))},
                  {"error", orNull(core_->error)},
                  {"turns", std::move(turns)}};
}

WorkspaceChatPhase WorkspaceChatController::phase() const { return core_->phase; }
bool WorkspaceChatController::isBusy() const { return core_->busy(); }
const std::optional<std::string>& WorkspaceChatController::error() const { return core_->error; }
const std::string& WorkspaceChatController::draft() const { return core_->draft; }
std::vector<WorkspaceChatTurn> WorkspaceChatController::turns() const { return core_->turns; }
const std::optional<PendingScreenFeedback>& WorkspaceChatController::pendingFeedback() const {
  return core_->pendingFeedback;
}
bool WorkspaceChatController::isDisposed() const { return core_->disposed; }

void WorkspaceChatController::setDraft(std::string draft) {
  if (core_->disposed || draft == core_->draft) return;
  core_->draft = std::move(draft);
  notifyListeners();
}

std::uint64_t WorkspaceChatController::revision() const { return core_->revision; }

std::optional<std::string> WorkspaceChatController::title() const {
  if (core_->turns.empty()) return std::nullopt;
  return core_->turns.front().title();
}

std::optional<std::string> WorkspaceChatController::status() const {
  if (!title()) return std::nullopt;
  switch (core_->phase) {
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
  auto& pending = core_->pendingFeedback;
  if (core_->disposed || selections.empty()) return;
  pending = pending ? pending->append(selections, context) : PendingScreenFeedback(context, selections);
  ++core_->revision;
  notifyListeners();
}

void WorkspaceChatController::clearFeedback() {
  if (core_->disposed || !core_->pendingFeedback) return;
  core_->pendingFeedback.reset();
  ++core_->revision;
  notifyListeners();
}

void WorkspaceChatController::removeFeedbackItem(int number) {
  if (core_->disposed || !core_->pendingFeedback) return;
  core_->pendingFeedback = core_->pendingFeedback->without(number);
  ++core_->revision;
  notifyListeners();
}

void WorkspaceChatController::setFeedbackOptions(std::optional<bool> includeContext) {
  if (core_->disposed || !core_->pendingFeedback) return;
  core_->pendingFeedback = core_->pendingFeedback->copyWith(includeContext, std::nullopt);
  ++core_->revision;
  notifyListeners();
}

std::optional<std::size_t> WorkspaceChatController::undoable() const {
  const auto& turns = core_->turns;
  for (std::size_t i = turns.size(); i-- > 0;) {
    if (turns[i].edit && !turns[i].undone) return i;
  }
  return std::nullopt;
}

bool WorkspaceChatController::hasRetainedRequest() const { return core_->lastRequest.has_value(); }

std::optional<std::size_t> WorkspaceChatController::redoable() const {
  const auto& turns = core_->turns;
  for (std::size_t i = turns.size(); i-- > 0;) {
    if (turns[i].edit) return turns[i].undone ? std::optional<std::size_t>(i) : std::nullopt;
  }
  return std::nullopt;
}

awaitable<void> WorkspaceChatController::submit(BuilderRequest request, CanApply canApply) {
  auto core = core_;
  if (core->busy() || core->disposed) co_return;
  std::string text(trimChatText(request.request));
  if (!core->pendingFeedback) {
    // Named first: a temporary record inside `co_await` is destroyed twice under g++ 12.
    auto trimmed = request.copyWith(std::move(text));
    co_await send(std::move(trimmed), std::move(canApply));
    co_return;
  }
  const auto pending = *core->pendingFeedback;
  const auto& message = pending.message();
  if (message.isTooLarge()) co_return;
  core->pendingFeedback.reset();
  if (text.empty()) text = std::string(WorkspaceChatTurn::kFeedbackOnlyPrompt);
  std::optional<ScreenFeedbackContext> context;
  if (pending.includeContext()) context = pending.context();
  auto feedback = WorkspaceChatFeedback::fromMessage(message);
  auto withFeedback = request.copyWith(std::move(text), pending.selections(), context);
  co_await send(std::move(withFeedback), std::move(canApply), std::move(feedback));
}

awaitable<void> WorkspaceChatController::send(BuilderRequest request, CanApply canApply,
                                              std::optional<WorkspaceChatFeedback> feedback) {
  auto core = core_;
  WorkspaceEditor* editor = editor_;
  if (core->busy() || core->disposed || trimChatText(request.request).empty() || !editor) co_return;
  core->lastRequest = request;
  core->lastFeedback = feedback;
  core->error.reset();
  std::vector<std::string> history;
  const auto& turns = core->turns;
  for (std::size_t i = turns.size() > 6 ? turns.size() - 6 : 0; i < turns.size(); ++i) {
    history.push_back("사용자: " + turns[i].historyText());
    history.push_back("응답: " + turns[i].reply);
  }
  core->turns.push_back(WorkspaceChatTurn{request.request, feedback, "", std::nullopt, false});
  const std::size_t index = core->turns.size() - 1;
  core->phase = WorkspaceChatPhase::preparing;
  core->notify();

  auto guarded = guardedCanApplyOf([core] { return core->disposed; }, std::move(canApply));
  std::function<void()> onPlanning = [core] {
    if (core->disposed) return;
    core->phase = WorkspaceChatPhase::planning;
    core->notify();
  };
  bool proposed = false;
  std::exception_ptr failure;
  try {
    auto edit = co_await editor->propose(request, std::move(history), std::move(onPlanning));
    proposed = true;
    if (core->disposed) co_return;
    core->turns[index].reply = edit.reply;
    if (!edit.hasChanges()) {
      core->phase = WorkspaceChatPhase::idle;
    } else {
      core->turns[index].edit = edit;
      core->phase = WorkspaceChatPhase::editing;
      core->notify();
      co_await editor->apply(request.projectPath, std::move(edit), std::move(guarded));
      core->phase = WorkspaceChatPhase::applied;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!proposed && core->disposed) co_return;
    core->error = sendFailureText(failure);
    core->phase = WorkspaceChatPhase::failed;
    if (putEveryFileBack(failure)) core->turns[index].undone = true;
  }
  core->notify();
}

awaitable<void> WorkspaceChatController::retry(CanApply canApply, std::optional<BuilderRequest> request) {
  auto core = core_;
  const bool given = request.has_value();
  auto chosen = given ? std::move(request) : core->lastRequest;
  if (!chosen || core->busy()) co_return;
  std::optional<WorkspaceChatFeedback> feedback;
  if (!given) feedback = core->lastFeedback;
  co_await send(std::move(*chosen), std::move(canApply), std::move(feedback));
}

awaitable<void> WorkspaceChatController::restore(std::size_t turnIndex, CanApply canApply, std::string projectPath) {
  auto core = core_;
  WorkspaceEditor* editor = editor_;
  if (core->busy() || core->disposed || !editor || turnIndex >= core->turns.size() || !core->turns[turnIndex].edit) {
    co_return;
  }
  if (undoable() != turnIndex && redoable() != turnIndex) co_return;
  core->phase = WorkspaceChatPhase::editing;
  core->notify();
  const bool undo = !core->turns[turnIndex].undone;
  auto edit = *core->turns[turnIndex].edit;
  auto guarded = guardedCanApplyOf([core] { return core->disposed; }, std::move(canApply));
  std::exception_ptr failure;
  try {
    co_await editor->apply(std::move(projectPath), std::move(edit), std::move(guarded), undo);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core->error = restoreFailureText(failure);
    core->phase = WorkspaceChatPhase::failed;
  } else {
    auto& turn = core->turns[turnIndex];
    turn.undone = !turn.undone;
    core->error.reset();
    core->phase = turn.undone ? WorkspaceChatPhase::restored : WorkspaceChatPhase::applied;
  }
  core->notify();
}

void WorkspaceChatController::dispose() {
  if (core_->disposed) return;
  core_->disposed = true;
  engine::ChangeNotifier::dispose();
}

}  // namespace tarvik
