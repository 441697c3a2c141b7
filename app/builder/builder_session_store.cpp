#include "app/builder/builder_session_store.hpp"

#include "app/builder/workspace_edit_completion.hpp"
#include "app/builder/workspace_editor.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace tarvik {
namespace {

using StoreJson = nlohmann::ordered_json;

StoreJson defaultLegacyBuilder() {
  return StoreJson{{"entries", StoreJson::array()}, {"streaming", ""}, {"interrupted", false}, {"error", nullptr}};
}

std::string newSessionId() {
  if (sodium_init() < 0) throw platform::StateError("SECURE_RANDOM_UNAVAILABLE");
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return platform::toHex(bytes.data(), bytes.size());
}

bool isBlankText(const std::string& text) { return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

}  // namespace

BuilderSession::BuilderSession(std::string id, std::optional<LocalTime> createdAt,
                               std::optional<StoreJson> legacyBuilder)
    : id_(std::move(id)),
      createdAt_(createdAt.value_or(std::chrono::system_clock::now())),
      legacyBuilder_(legacyBuilder ? std::move(*legacyBuilder) : defaultLegacyBuilder()) {}

std::string BuilderSession::draft() const {
  if (controller_) return controller_->draft();
  if (storedSnapshot_ && storedSnapshot_->contains("draft") && (*storedSnapshot_)["draft"].is_string()) {
    return (*storedSnapshot_)["draft"];
  }
  return {};
}

bool BuilderSession::isEmpty() const {
  if (controller_) return controller_->turns().empty();
  if (!storedSnapshot_ || !storedSnapshot_->contains("turns")) return true;
  const auto& turns = (*storedSnapshot_)["turns"];
  return !turns.is_array() || turns.empty();
}

std::optional<std::string> BuilderSession::workspaceTitle() const {
  if (controller_) {
    if (auto title = controller_->title()) return title;
  } else if (storedSnapshot_ && storedSnapshot_->contains("turns") && (*storedSnapshot_)["turns"].is_array() &&
             !(*storedSnapshot_)["turns"].empty()) {
    return (*storedSnapshot_)["turns"][0]["prompt"].get<std::string>();
  }
  const auto text = draft();
  if (isBlankText(text)) return std::nullopt;
  return "작성 중: " + text;
}

std::optional<std::string> BuilderSession::workspaceStatus() const {
  if (!workspaceTitle()) return std::nullopt;
  if (controller_) return controller_->status().value_or("작성 중");
  const std::string phase =
      storedSnapshot_ && storedSnapshot_->contains("phase") && (*storedSnapshot_)["phase"].is_string()
          ? (*storedSnapshot_)["phase"].get<std::string>()
          : "";
  if (phase == "applied") return "반영됨";
  if (phase == "restored") return "되돌림";
  if (phase == "idle") return "대기";
  return "멈춤";
}

std::string BuilderSessionStore::formatLocalTime(BuilderSession::LocalTime time) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros >= 0 ? micros / 1'000'000 : (micros - 999'999) / 1'000'000);
  const long long fraction = micros - static_cast<long long>(seconds) * 1'000'000;
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
  char tail[32];
  if (fraction % 1000 == 0) {
    std::snprintf(tail, sizeof tail, ".%03lld", fraction / 1000);
  } else {
    std::snprintf(tail, sizeof tail, ".%06lld", fraction);
  }
  return std::string(buffer) + tail;
}

BuilderSession::LocalTime BuilderSessionStore::parseLocalTime(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%*1[T ]%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                  &consumed) != 6 ||
      month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    throw platform::FormatError("Invalid date format: " + text);
  }
  long long micros = 0;
  std::size_t i = static_cast<std::size_t>(consumed);
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    long long scale = 100'000;
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (scale > 0) micros += (text[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) throw platform::FormatError("Invalid date format: " + text);
  }
  if (i != text.size()) throw platform::FormatError("Invalid date format: " + text);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  return std::chrono::system_clock::from_time_t(seconds) + std::chrono::microseconds(micros);
}

void BuilderSessionStore::validateRow(const StoreJson& row) {
  if (!row.is_object() || !row.contains("version") || !row["version"].is_number() || row["version"] != 1) {
    throw platform::FormatError("Unknown session version");
  }
  if (!row.contains("id") || !row["id"].is_string() || !row.contains("project") || !row["project"].is_string()) {
    throw platform::FormatError("Invalid local session");
  }
  if (!row.contains("createdAt") || !row["createdAt"].is_string()) throw platform::FormatError("Invalid local session");
  parseLocalTime(row["createdAt"]);
  if (row.contains("builder") && !row["builder"].is_null() && !row["builder"].is_object()) {
    throw platform::FormatError("Invalid local session");
  }
  if (row.contains("chat") && !row["chat"].is_null()) {
    if (!row["chat"].is_object()) throw platform::FormatError("Invalid local chat");
    WorkspaceChatController::validateSnapshot(row["chat"]);
  }
}

BuilderSessionStore::BuilderSessionStore(std::unique_ptr<BuilderSessionRows> rows,
                                         std::shared_ptr<WorkspaceTextCompleter> completer, Later later)
    : rows_(std::move(rows)), completer_(std::move(completer)), later_(std::move(later)) {
  for (const auto& row : rows_->readSessions()) {
    validateRow(row);
    std::optional<StoreJson> builder;
    if (row.contains("builder") && row["builder"].is_object()) builder = row["builder"];
    auto session = std::make_unique<BuilderSession>(row["id"], parseLocalTime(row["createdAt"]), builder);
    if (row.contains("chat") && row["chat"].is_object()) session->storedSnapshot_ = row["chat"];
    const std::string project = row["project"];
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](auto& entry) { return entry.first == project; });
    if (it == sessions_.end()) {
      sessions_.emplace_back(project, std::vector<std::unique_ptr<BuilderSession>>{});
      it = sessions_.end() - 1;
    }
    if (row.value("active", false)) active_[project] = session->id();
    it->second.push_back(std::move(session));
  }
}

BuilderSessionStore::~BuilderSessionStore() { dispose(); }

void BuilderSessionStore::bump() {
  ++revision_;
  notifyListeners();
}

template <class Action>
void BuilderSessionStore::persist(Action action) {
  try {
    action();
  } catch (const std::exception&) {
    if (saveError_ != kSaveErrorText) {
      saveError_ = std::string(kSaveErrorText);
      notifyListeners();
    }
  }
}

void BuilderSessionStore::changed(BuilderSession& session) {
  if (later_ && session.controller_ && session.controller_->revision() == session.savedRevision_) {
    session.draftUnsaved_ = true;
    ++draftChanges_;
    if (!draftsScheduled_) {
      draftsScheduled_ = true;
      scheduleDrafts();
    }
    // Nothing that observers of the store show depends on a draft.
    return;
  }
  save(session);
  bump();
}

void BuilderSessionStore::scheduleDrafts() {
  // Written once the typing paused: a key since the last call waits another round.
  later_(platform::bindWeak(weak_.weak(), [seen = draftChanges_](BuilderSessionStore& self) {
    if (self.draftChanges_ != seen) return self.scheduleDrafts();
    self.draftsScheduled_ = false;
    self.writeDrafts();
  }));
}

void BuilderSessionStore::writeDrafts() {
  for (const auto& [project, list] : sessions_) {
    for (const auto& s : list) {
      if (s->draftUnsaved_) save(*s);
    }
  }
}

void BuilderSessionStore::save(BuilderSession& session) {
  if (disposed_) return;
  session.draftUnsaved_ = false;
  if (session.controller_) session.savedRevision_ = session.controller_->revision();
  for (const auto& [project, list] : sessions_) {
    const bool holds = std::any_of(list.begin(), list.end(), [&](auto& s) { return s.get() == &session; });
    if (!holds) continue;
    StoreJson chat = nullptr;
    if (session.controller_) {
      chat = session.controller_->snapshot();
    } else if (session.storedSnapshot_) {
      chat = *session.storedSnapshot_;
    }
    StoreJson row{{"version", 1},
                  {"id", session.id()},
                  {"project", project},
                  {"createdAt", formatLocalTime(session.createdAt())},
                  {"builder", session.legacyBuilder()},
                  {"chat", std::move(chat)}};
    persist([&] { rows_->writeSession(row); });
    return;
  }
}

BuilderSession& BuilderSessionStore::add(const std::string& project, bool notify) {
  auto session = std::make_unique<BuilderSession>(newSessionId());
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](auto& entry) { return entry.first == project; });
  if (it == sessions_.end()) {
    sessions_.emplace_back(project, std::vector<std::unique_ptr<BuilderSession>>{});
    it = sessions_.end() - 1;
  }
  BuilderSession& added = *session;
  it->second.push_back(std::move(session));
  active_[project] = added.id();
  save(added);
  persist([&] { rows_->activate(project, added.id()); });
  if (notify) bump();
  return added;
}

BuilderSession& BuilderSessionStore::activeFor(const std::string& project) {
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](auto& entry) { return entry.first == project; });
  if (it != sessions_.end() && !it->second.empty()) {
    const auto active = active_.find(project);
    if (active != active_.end()) {
      for (auto& s : it->second) {
        if (s->id() == active->second) return *s;
      }
    }
    return *it->second.back();
  }
  return add(project, false);
}

void BuilderSessionStore::activate(const std::string& project, const std::string& sessionId) {
  const auto it = active_.find(project);
  if (it != active_.end() && it->second == sessionId) return;
  active_[project] = sessionId;
  persist([&] { rows_->activate(project, sessionId); });
  bump();
}

std::vector<const BuilderSession*> BuilderSessionStore::sessionsFor(const std::string& project) const {
  std::vector<const BuilderSession*> out;
  for (const auto& [key, list] : sessions_) {
    if (key != project) continue;
    for (const auto& s : list) out.push_back(s.get());
  }
  return out;
}

BuilderSession& BuilderSessionStore::startNew(const std::string& project) {
  BuilderSession& current = activeFor(project);
  if (current.isEmpty() && current.draft().empty()) return current;
  return add(project, true);
}

WorkspaceChatController& BuilderSessionStore::workspaceChatFor(BuilderSession& session, ProcessLauncher* launcher) {
  if (session.controller_) return *session.controller_;
  std::shared_ptr<WorkspaceEditor> editor;
  if (completer_ && launcher) {
    // The editor keeps the completer it works with, so a request still running when the
    // store goes away finds both.
    struct Owned {
      Owned(std::shared_ptr<WorkspaceTextCompleter> c, ProcessLauncher& l) : completer(std::move(c)), editor(*completer, l) {}
      std::shared_ptr<WorkspaceTextCompleter> completer;
      WorkspaceEditor editor;
    };
    auto owned = std::make_shared<Owned>(completer_, *launcher);
    editor = std::shared_ptr<WorkspaceEditor>(owned, &owned->editor);
  }
  auto controller = std::make_unique<WorkspaceChatController>(std::move(editor), session.storedSnapshot_);
  session.savedRevision_ = controller->revision();
  session.controllerListener_ = controller->addListener([this, &session] { changed(session); });
  session.controller_ = std::move(controller);
  session.storedSnapshot_.reset();
  return *session.controller_;
}

void BuilderSessionStore::retrySave() {
  if (disposed_) return;
  saveError_.reset();
  for (const auto& [project, list] : sessions_) {
    for (const auto& s : list) save(*s);
  }
  for (const auto& entry : active_) persist([&] { rows_->activate(entry.first, entry.second); });
  notifyListeners();
}

void BuilderSessionStore::dispose() {
  if (disposed_) return;
  writeDrafts();
  disposed_ = true;
  weak_.invalidate();
  for (auto& [project, list] : sessions_) {
    for (auto& s : list) {
      if (!s->controller_) continue;
      s->controllerListener_ = {};
      s->controller_->dispose();
    }
  }
  sessions_.clear();
  rows_->close();
  engine::ChangeNotifier::dispose();
}

}  // namespace tarvik
