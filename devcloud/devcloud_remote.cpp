#include "devcloud/devcloud_remote.hpp"

#include "devcloud/devcloud_replies.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

constexpr std::size_t kRemoteMaxId = 64;
constexpr std::size_t kRemoteMaxInstruction = 8000;
constexpr std::size_t kRemoteMaxNameUnits = 60;
constexpr std::size_t kRemoteMaxTitleBytes = 120;
constexpr std::int64_t kRemoteKoreanOffset = 9 * 3600;
constexpr const char* kRemoteDoneAnswer = "요청한 내용을 반영했어요.";

// Ids and request keys are plain tokens: checked before they reach any query.
bool isRemoteToken(const std::string& text) {
  return !text.empty() && text.size() <= kRemoteMaxId && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
         });
}

std::optional<std::string> remoteToken(const Json& body, const char* key) {
  auto value = text(body, key);
  if (!value || !isRemoteToken(*value)) return std::nullopt;
  return value;
}

bool isRemoteBlank(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string remoteTrimmed(const std::string& value) {
  const auto first = value.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = value.find_last_not_of(" \t\r\n\f\v");
  return value.substr(first, last - first + 1);
}

// UTF-16 code units of UTF-8 text: four-byte sequences need two.
std::size_t utf16Units(const std::string& text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// A title from the first line of an instruction, cut at a character boundary.
std::string remoteTitleOf(const std::string& instruction) {
  auto title = remoteTrimmed(instruction.substr(0, instruction.find('\n')));
  if (title.size() > kRemoteMaxTitleBytes) {
    std::size_t cut = kRemoteMaxTitleBytes;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    title.resize(cut);
  }
  return title;
}

std::string newRemoteId(const char* prefix) { return prefix + randomToken().substr(0, 22); }

std::string newCommitId() {
  auto id = randomUuid();
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id;
}

Json optionalJson(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

bool isActiveTurnState(const std::string& state) { return state == "queued" || state == "running"; }

struct RemoteTurnRow {
  std::string id;
  std::string accountId;
  std::string projectId;
  std::optional<std::string> conversationId;
  std::string kind;
  std::string state;
  std::string instruction;
  bool cancelRequested = false;
  std::optional<std::string> errorCode;
  std::optional<std::string> resultCommit;
  std::optional<std::string> resultText;
  std::optional<std::string> jobId;
  std::int64_t linesSeen = 0;
  std::int64_t createdAt = 0;
};

struct RemoteSessionRow {
  std::string id;
  std::string accountId;
  std::string projectId;
  std::string state;
  std::optional<std::string> waitCode;
  std::optional<std::string> errorCode;
  std::int64_t stateSince = 0;
  std::int64_t lastActiveAt = 0;
  std::int64_t requestedAt = 0;
};

constexpr const char* kRemoteTurnColumns =
    "SELECT id, account_id, project_id, conversation_id, kind, state, instruction, cancel_requested, error_code, "
    "result_commit, result_text, job_id, lines_seen, created_at FROM remote_turns ";
constexpr const char* kRemoteSessionColumns =
    "SELECT id, account_id, project_id, state, wait_code, error_code, state_since, last_active_at, requested_at "
    "FROM remote_sessions ";

}  // namespace

struct DevCloudRemote::Impl {
  SqliteDatabase& database;
  WallClock now;
  std::shared_ptr<Builder> builder;
  std::function<std::string()> webOrigin;
  DevCloudRemoteSettings settings;

  std::int64_t seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  }

  void createSchema() {
    database.execute(R"sql(
      CREATE TABLE IF NOT EXISTS remote_projects (
        id TEXT PRIMARY KEY,
        account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        state TEXT NOT NULL,
        head_commit TEXT,
        created_at INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS remote_commit_files (
        project_id TEXT NOT NULL REFERENCES remote_projects(id) ON DELETE CASCADE,
        commit_id TEXT NOT NULL,
        path TEXT NOT NULL,
        content TEXT NOT NULL,
        PRIMARY KEY (project_id, commit_id, path));
      CREATE TABLE IF NOT EXISTS remote_sessions (
        id TEXT PRIMARY KEY,
        account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        project_id TEXT NOT NULL REFERENCES remote_projects(id) ON DELETE CASCADE,
        state TEXT NOT NULL,
        wait_code TEXT,
        error_code TEXT,
        state_since INTEGER NOT NULL,
        last_active_at INTEGER NOT NULL,
        requested_at INTEGER NOT NULL,
        request_key TEXT,
        UNIQUE (account_id, request_key));
      CREATE TABLE IF NOT EXISTS remote_conversations (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES remote_projects(id) ON DELETE CASCADE,
        title TEXT NOT NULL,
        updated_at INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS remote_turns (
        id TEXT PRIMARY KEY,
        account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        project_id TEXT NOT NULL REFERENCES remote_projects(id) ON DELETE CASCADE,
        conversation_id TEXT,
        kind TEXT NOT NULL,
        state TEXT NOT NULL,
        instruction TEXT NOT NULL,
        cancel_requested INTEGER NOT NULL DEFAULT 0,
        error_code TEXT,
        result_commit TEXT,
        result_text TEXT,
        job_id TEXT,
        lines_seen INTEGER NOT NULL DEFAULT 0,
        request_key TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        UNIQUE (account_id, request_key));
      CREATE TABLE IF NOT EXISTS remote_turn_events (
        turn_id TEXT NOT NULL REFERENCES remote_turns(id) ON DELETE CASCADE,
        seq INTEGER NOT NULL,
        kind TEXT NOT NULL,
        payload TEXT NOT NULL,
        PRIMARY KEY (turn_id, seq));
    )sql");
  }

  // --- Rows ------------------------------------------------------------------------------

  static RemoteTurnRow turnOf(const SqliteStatement& q) {
    return RemoteTurnRow{q.text(0),         q.text(1),         q.text(2),          q.optionalText(3),
                         q.text(4),         q.text(5),         q.text(6),          q.integer(7) != 0,
                         q.optionalText(8), q.optionalText(9), q.optionalText(10), q.optionalText(11),
                         q.integer(12),     q.integer(13)};
  }

  static RemoteSessionRow sessionOf(const SqliteStatement& q) {
    return RemoteSessionRow{q.text(0),         q.text(1),    q.text(2),    q.text(3),   q.optionalText(4),
                            q.optionalText(5), q.integer(6), q.integer(7), q.integer(8)};
  }

  std::optional<RemoteTurnRow> turnWhere(const std::string& where, const std::string& a, const std::string& b) {
    auto q = database.prepare(std::string(kRemoteTurnColumns) + where);
    q.bind(1, a).bind(2, b);
    if (!q.step()) return std::nullopt;
    return turnOf(q);
  }

  std::optional<RemoteTurnRow> turnById(const Account& account, const std::string& id) {
    return turnWhere("WHERE id = ?1 AND account_id = ?2", id, account.id);
  }

  std::optional<RemoteTurnRow> activeTurn(const Account& account) {
    auto q = database.prepare(std::string(kRemoteTurnColumns) +
                              "WHERE account_id = ?1 AND state IN ('queued', 'running') ORDER BY rowid LIMIT 1");
    q.bind(1, account.id);
    if (!q.step()) return std::nullopt;
    return turnOf(q);
  }

  std::optional<RemoteSessionRow> sessionWhere(const std::string& where, const std::string& a, const std::string& b) {
    auto q = database.prepare(std::string(kRemoteSessionColumns) + where);
    q.bind(1, a).bind(2, b);
    if (!q.step()) return std::nullopt;
    return sessionOf(q);
  }

  std::optional<RemoteSessionRow> sessionById(const Account& account, const std::string& id) {
    return sessionWhere("WHERE id = ?1 AND account_id = ?2", id, account.id);
  }

  /// The project's newest session.
  std::optional<RemoteSessionRow> sessionOfProject(const std::string& projectId) {
    auto q = database.prepare(std::string(kRemoteSessionColumns) + "WHERE project_id = ?1 ORDER BY rowid DESC LIMIT 1");
    q.bind(1, projectId);
    if (!q.step()) return std::nullopt;
    return sessionOf(q);
  }

  struct ProjectRow {
    std::string id;
    std::string name;
    std::string state;
    std::optional<std::string> headCommit;
    std::int64_t createdAt = 0;
  };

  std::optional<ProjectRow> project(const Account& account, const std::string& id) {
    auto q = database.prepare(
        "SELECT id, name, state, head_commit, created_at FROM remote_projects WHERE id = ?1 AND account_id = ?2");
    q.bind(1, id).bind(2, account.id);
    if (!q.step()) return std::nullopt;
    return ProjectRow{q.text(0), q.text(1), q.text(2), q.optionalText(3), q.integer(4)};
  }

  std::map<std::string, std::string> filesOf(const std::string& projectId, const std::optional<std::string>& commit) {
    std::map<std::string, std::string> files;
    if (!commit) return files;
    auto q = database.prepare("SELECT path, content FROM remote_commit_files WHERE project_id = ?1 AND commit_id = ?2");
    q.bind(1, projectId).bind(2, *commit);
    while (q.step()) files.emplace(q.text(0), q.text(1));
    return files;
  }

  bool hasCommit(const std::string& projectId, const std::string& commit) {
    auto q = database.prepare(
        "SELECT 1 FROM remote_turns WHERE project_id = ?1 AND result_commit = ?2 AND state = 'succeeded'");
    q.bind(1, projectId).bind(2, commit);
    return q.step();
  }

  std::int64_t koreanDayStart() const {
    const auto local = seconds() + kRemoteKoreanOffset;
    return local - (local % 86400) - kRemoteKoreanOffset;
  }

  std::int64_t turnsUsedToday(const Account& account) {
    auto q = database.prepare(
        "SELECT COUNT(*) FROM remote_turns WHERE account_id = ?1 AND kind = 'instruction' AND created_at >= ?2");
    q.bind(1, account.id).bind(2, koreanDayStart());
    return q.step() ? q.integer(0) : 0;
  }

  void addEvent(const std::string& turnId, const std::string& kind, const std::string& payload) {
    database
        .prepare("INSERT INTO remote_turn_events (turn_id, seq, kind, payload) VALUES (?1, "
                 "(SELECT COALESCE(MAX(seq), 0) + 1 FROM remote_turn_events WHERE turn_id = ?1), ?2, ?3)")
        .bind(1, turnId)
        .bind(2, kind)
        .bind(3, payload)
        .run();
  }

  void setSessionState(const std::string& id, const std::string& state, const std::optional<std::string>& waitCode,
                       std::optional<std::int64_t> since = std::nullopt) {
    database.prepare("UPDATE remote_sessions SET state = ?1, wait_code = ?2, state_since = ?3 WHERE id = ?4")
        .bind(1, state)
        .bind(2, waitCode)
        .bind(3, since.value_or(seconds()))
        .bind(4, id)
        .run();
  }

  void touchSession(const std::string& id) {
    database.prepare("UPDATE remote_sessions SET last_active_at = ?1 WHERE id = ?2").bind(1, seconds()).bind(2, id).run();
  }

  void finishTurn(const RemoteTurnRow& turn, const std::string& state, const std::optional<std::string>& errorCode,
                  const std::optional<std::string>& commit, const std::optional<std::string>& resultText) {
    database
        .prepare("UPDATE remote_turns SET state = ?1, error_code = ?2, result_commit = ?3, result_text = ?4 "
                 "WHERE id = ?5")
        .bind(1, state)
        .bind(2, errorCode)
        .bind(3, commit)
        .bind(4, resultText)
        .bind(5, turn.id)
        .run();
    if (turn.kind == "create") {
      database.prepare("UPDATE remote_projects SET state = ?1, head_commit = COALESCE(?2, head_commit) WHERE id = ?3")
          .bind(1, state == "succeeded" ? "ready" : "failed")
          .bind(2, commit)
          .bind(3, turn.projectId)
          .run();
    } else if (commit) {
      database.prepare("UPDATE remote_projects SET head_commit = ?1 WHERE id = ?2")
          .bind(1, *commit)
          .bind(2, turn.projectId)
          .run();
    }
  }

  // --- The clock moves things on ---------------------------------------------------------

  int occupiedPlaces(const std::string& exceptId) {
    auto q = database.prepare(
        "SELECT COUNT(*) FROM remote_sessions WHERE state IN ('provisioning', 'ready') AND id != ?1");
    q.bind(1, exceptId);
    return q.step() ? static_cast<int>(q.integer(0)) : 0;
  }

  std::int64_t queuePlace(const RemoteSessionRow& session) {
    auto q = database.prepare(
        "SELECT COUNT(*) FROM remote_sessions WHERE state = 'requested' AND wait_code = 'CAPACITY_FULL' "
        "AND (requested_at < ?1 OR (requested_at = ?1 AND rowid < (SELECT rowid FROM remote_sessions WHERE id = ?2)))");
    q.bind(1, session.requestedAt).bind(2, session.id);
    return (q.step() ? q.integer(0) : 0) + 1;
  }

  bool hasActiveTurnOn(const std::string& projectId) {
    auto q = database.prepare("SELECT 1 FROM remote_turns WHERE project_id = ?1 AND state IN ('queued', 'running') "
                              "AND kind != 'create'");
    q.bind(1, projectId);
    return q.step();
  }

  void advanceSession(RemoteSessionRow session) {
    const auto t = seconds();
    if (session.state == "requested") {
      std::optional<std::string> wait;
      if (!settings.hostAvailable) {
        wait = "HOST_UNAVAILABLE";
      } else if (occupiedPlaces(session.id) >= settings.capacity) {
        wait = "CAPACITY_FULL";
      }
      if (wait) {
        // The wait holds the request: provisioning starts its course once a place is free.
        if (wait != session.waitCode) setSessionState(session.id, "requested", wait);
        return;
      }
      if (session.waitCode) {
        setSessionState(session.id, "requested", std::nullopt);
        return;
      }
      if (t - session.stateSince < settings.requestedFor.count()) return;
      // Each step starts when the one before it ended, not when someone next asks.
      session.state = "provisioning";
      session.stateSince += settings.requestedFor.count();
      setSessionState(session.id, "provisioning", std::nullopt, session.stateSince);
    }
    if (session.state == "provisioning") {
      if (t - session.stateSince < settings.provisioningFor.count()) return;
      const auto readyAt = session.stateSince + settings.provisioningFor.count();
      setSessionState(session.id, "ready", std::nullopt, readyAt);
      database.prepare("UPDATE remote_sessions SET last_active_at = ?1 WHERE id = ?2")
          .bind(1, readyAt)
          .bind(2, session.id)
          .run();
      return;
    }
    if (session.state == "ready" && t - session.lastActiveAt >= settings.idleTimeout.count() &&
        !hasActiveTurnOn(session.projectId)) {
      setSessionState(session.id, "suspended", std::nullopt);
    }
  }

  void advanceTurn(const RemoteTurnRow& turn) {
    if (turn.state == "queued" && !turn.jobId) {
      auto session = sessionOfProject(turn.projectId);
      if (!session || session->state == "stopped" || session->state == "failed" || session->state == "stopping") {
        addEvent(turn.id, "status", "작업 공간이 꺼져 멈췄어요.");
        finishTurn(turn, "failed", "REMOTE_SESSION_LOST", std::nullopt, std::nullopt);
        return;
      }
      if (session->state != "ready") return;
      startJob(turn);
      return;
    }
    if (!turn.jobId) return;
    const auto progress = builder->progress(*turn.jobId);
    if (progress.unavailableStatus) return;
    SqliteTransaction transaction(database);
    for (auto i = static_cast<std::size_t>(turn.linesSeen); i < progress.statusLines.size(); ++i) {
      addEvent(turn.id, "status", progress.statusLines[i]);
    }
    if (progress.statusLines.size() > static_cast<std::size_t>(turn.linesSeen)) {
      database.prepare("UPDATE remote_turns SET lines_seen = ?1 WHERE id = ?2")
          .bind(1, static_cast<std::int64_t>(progress.statusLines.size()))
          .bind(2, turn.id)
          .run();
    }
    switch (progress.state) {
      case BuildState::queued: break;
      case BuildState::running:
        if (turn.state == "queued") {
          database.prepare("UPDATE remote_turns SET state = 'running' WHERE id = ?1").bind(1, turn.id).run();
        }
        break;
      case BuildState::succeeded: {
        const auto commit = newCommitId();
        for (const auto& [path, content] : progress.files) {
          database
              .prepare("INSERT INTO remote_commit_files (project_id, commit_id, path, content) VALUES (?1, ?2, ?3, ?4)")
              .bind(1, turn.projectId)
              .bind(2, commit)
              .bind(3, path)
              .bind(4, content)
              .run();
        }
        const auto answer = progress.answer.value_or(kRemoteDoneAnswer);
        addEvent(turn.id, "text", answer);
        finishTurn(turn, "succeeded", std::nullopt, commit, answer);
        break;
      }
      case BuildState::failed: finishTurn(turn, "failed", progress.errorCode.value_or("TURN_FAILED"), {}, {}); break;
      case BuildState::cancelled: finishTurn(turn, "cancelled", std::nullopt, std::nullopt, std::nullopt); break;
    }
    if (turn.kind != "create") {
      if (auto session = sessionOfProject(turn.projectId)) touchSession(session->id);
    }
    transaction.commit();
  }

  void startJob(const RemoteTurnRow& turn) {
    BuildRequest request;
    request.jobId = newRemoteId("rj_");
    request.projectId = turn.projectId;
    request.kind = turn.kind;
    request.instruction = turn.instruction;
    auto head = database.prepare("SELECT head_commit FROM remote_projects WHERE id = ?1");
    head.bind(1, turn.projectId);
    if (head.step()) request.files = filesOf(turn.projectId, head.optionalText(0));
    database.prepare("UPDATE remote_turns SET job_id = ?1 WHERE id = ?2").bind(1, request.jobId).bind(2, turn.id).run();
    addEvent(turn.id, "status", turn.kind == "create" ? "앱을 만들기 시작했어요." : "요청을 시작했어요.");
    builder->start(request);
  }

  /// Moves the account's sessions and its active turn on to where the clock says they are.
  void advance(const Account& account) {
    std::vector<RemoteSessionRow> sessions;
    {
      auto q = database.prepare(std::string(kRemoteSessionColumns) +
                                "WHERE account_id = ?1 AND state IN ('requested', 'provisioning', 'ready')");
      q.bind(1, account.id);
      while (q.step()) sessions.push_back(sessionOf(q));
    }
    for (const auto& session : sessions) advanceSession(session);
    if (auto turn = activeTurn(account)) advanceTurn(*turn);
  }

  // --- Replies ---------------------------------------------------------------------------

  Json sessionJson(const RemoteSessionRow& session) {
    Json queue = nullptr;
    if (session.waitCode == "CAPACITY_FULL") queue = queuePlace(session);
    return Json{{"id", session.id},
                {"projectId", session.projectId},
                {"state", session.state},
                {"waitCode", optionalJson(session.waitCode)},
                {"queuePosition", std::move(queue)},
                {"previewUrl", session.state == "ready" ? Json(webOrigin() + "remote/" + session.id + "/") : Json(nullptr)},
                {"errorCode", optionalJson(session.errorCode)}};
  }

  Json turnJson(const RemoteTurnRow& turn, std::int64_t afterSeq = 0) {
    Json events = Json::array();
    std::int64_t lastSeq = 0;
    auto q = database.prepare("SELECT seq, kind, payload FROM remote_turn_events WHERE turn_id = ?1 ORDER BY seq");
    q.bind(1, turn.id);
    while (q.step()) {
      lastSeq = q.integer(0);
      if (lastSeq <= afterSeq) continue;
      events.push_back(Json{{"seq", lastSeq}, {"kind", q.text(1)}, {"payload", q.text(2)}});
    }
    return Json{{"id", turn.id},
                {"projectId", turn.projectId},
                {"conversationId", optionalJson(turn.conversationId)},
                {"kind", turn.kind},
                {"state", turn.state},
                {"instruction", turn.instruction},
                {"cancelRequested", turn.cancelRequested},
                {"errorCode", optionalJson(turn.errorCode)},
                {"resultCommit", optionalJson(turn.resultCommit)},
                {"resultText", optionalJson(turn.resultText)},
                {"lastSeq", lastSeq},
                {"events", std::move(events)},
                {"createdAt", isoTime(turn.createdAt)}};
  }

  Json snapshot(const Account& account) {
    Json projects = Json::array();
    std::vector<ProjectRow> rows;
    {
      auto q = database.prepare(
          "SELECT id, name, state, head_commit, created_at FROM remote_projects WHERE account_id = ?1 ORDER BY rowid");
      q.bind(1, account.id);
      while (q.step()) rows.push_back(ProjectRow{q.text(0), q.text(1), q.text(2), q.optionalText(3), q.integer(4)});
    }
    for (const auto& row : rows) {
      auto session = sessionOfProject(row.id);
      projects.push_back(Json{{"id", row.id},
                              {"name", row.name},
                              {"state", row.state},
                              {"headCommit", optionalJson(row.headCommit)},
                              {"createdAt", isoTime(row.createdAt)},
                              {"session", session ? sessionJson(*session) : Json(nullptr)}});
    }
    auto active = activeTurn(account);
    return Json{{"projects", std::move(projects)},
                {"activeTurn", active ? turnJson(*active) : Json(nullptr)},
                {"dailyTurnLimit", settings.dailyTurnLimit},
                {"dailyTurnsUsed", turnsUsedToday(account)},
                {"projectLimit", settings.projectLimit},
                {"hostAvailable", settings.hostAvailable},
                {"unavailableCode", settings.enabled ? Json(nullptr) : Json("REMOTE_UNAVAILABLE")}};
  }

  RemoteTurnRow insertTurn(const Account& account, const std::string& projectId,
                           const std::optional<std::string>& conversationId, const std::string& kind,
                           const std::string& instruction, const std::string& key) {
    RemoteTurnRow turn;
    turn.id = newRemoteId("rt_");
    turn.accountId = account.id;
    turn.projectId = projectId;
    turn.conversationId = conversationId;
    turn.kind = kind;
    turn.state = "queued";
    turn.instruction = instruction;
    turn.createdAt = seconds();
    database
        .prepare("INSERT INTO remote_turns (id, account_id, project_id, conversation_id, kind, state, instruction, "
                 "request_key, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'queued', ?6, ?7, ?8)")
        .bind(1, turn.id)
        .bind(2, account.id)
        .bind(3, projectId)
        .bind(4, conversationId)
        .bind(5, kind)
        .bind(6, instruction)
        .bind(7, key)
        .bind(8, turn.createdAt)
        .run();
    if (kind != "revert") {
      // The company's usage report counts every AI turn.
      database.prepare("INSERT INTO ai_usage (account_id, at, job_id) VALUES (?1, ?2, ?3)")
          .bind(1, account.id)
          .bind(2, turn.createdAt)
          .bind(3, turn.id)
          .run();
    }
    addEvent(turn.id, "status", "요청을 받았어요.");
    return turn;
  }

  // --- Methods ---------------------------------------------------------------------------

  HttpServerResponse createProject(const Account& account, const Json& body) {
    const auto key = remoteToken(body, "requestKey");
    const auto rawName = text(body, "name");
    if (!key || !rawName) return workspaceError(400, "invalid_request");
    if (auto earlier = turnWhere("WHERE request_key = ?1 AND account_id = ?2", *key, account.id)) {
      return jsonResponse(200, turnJson(*earlier));
    }
    const auto name = remoteTrimmed(*rawName);
    if (name.empty() || utf16Units(name) > kRemoteMaxNameUnits) return workspaceError(400, "invalid_request");
    auto count = database.prepare("SELECT COUNT(*) FROM remote_projects WHERE account_id = ?1");
    count.bind(1, account.id);
    if ((count.step() ? count.integer(0) : 0) >= settings.projectLimit) {
      return workspaceError(409, "REMOTE_PROJECT_LIMIT");
    }
    if (activeTurn(account)) return workspaceError(409, "TURN_IN_PROGRESS");
    SqliteTransaction transaction(database);
    const auto projectId = newRemoteId("rp_");
    database
        .prepare("INSERT INTO remote_projects (id, account_id, name, state, created_at) "
                 "VALUES (?1, ?2, ?3, 'creating', ?4)")
        .bind(1, projectId)
        .bind(2, account.id)
        .bind(3, name)
        .bind(4, seconds())
        .run();
    auto turn = insertTurn(account, projectId, std::nullopt, "create", name, *key);
    startJob(turn);
    transaction.commit();
    return jsonResponse(200, turnJson(*turnById(account, turn.id)));
  }

  HttpServerResponse deleteProject(const Account& account, const Json& body) {
    const auto projectId = remoteToken(body, "projectId");
    const auto confirmation = text(body, "confirmationName");
    if (!projectId || !confirmation) return workspaceError(400, "invalid_request");
    auto row = project(account, *projectId);
    if (!row) return workspaceError(404, "REMOTE_PROJECT_NOT_FOUND");
    if (*confirmation != row->name) return workspaceError(400, "PROJECT_NAME_MISMATCH");
    if (auto active = activeTurn(account); active && active->projectId == *projectId) {
      return workspaceError(409, "TURN_IN_PROGRESS");
    }
    database.prepare("DELETE FROM remote_projects WHERE id = ?1").bind(1, *projectId).run();
    return jsonResponse(200, snapshot(account));
  }

  HttpServerResponse openSession(const Account& account, const Json& body) {
    const auto projectId = remoteToken(body, "projectId");
    const auto key = remoteToken(body, "requestKey");
    if (!projectId || !key) return workspaceError(400, "invalid_request");
    if (auto earlier = sessionWhere("WHERE request_key = ?1 AND account_id = ?2", *key, account.id)) {
      return jsonResponse(200, sessionJson(*earlier));
    }
    auto row = project(account, *projectId);
    if (!row) return workspaceError(404, "REMOTE_PROJECT_NOT_FOUND");
    if (row->state != "ready") return workspaceError(409, "REMOTE_PROJECT_NOT_READY");
    auto other = sessionWhere(
        "WHERE account_id = ?1 AND project_id != ?2 AND state IN ('requested', 'provisioning', 'ready')", account.id,
        *projectId);
    if (other) return workspaceError(409, "REMOTE_SESSION_LIMIT");
    const auto t = seconds();
    auto current = sessionOfProject(*projectId);
    if (current && (current->state == "requested" || current->state == "provisioning" || current->state == "ready")) {
      return jsonResponse(200, sessionJson(*current));
    }
    if (current && current->state == "suspended") {
      // Waking keeps the session: its files and conversation stay where they were.
      database
          .prepare("UPDATE remote_sessions SET state = 'requested', wait_code = NULL, state_since = ?1, "
                   "requested_at = ?1, last_active_at = ?1, request_key = ?2 WHERE id = ?3")
          .bind(1, t)
          .bind(2, *key)
          .bind(3, current->id)
          .run();
      advanceSession(*sessionById(account, current->id));
      return jsonResponse(200, sessionJson(*sessionById(account, current->id)));
    }
    const auto id = newRemoteId("rs_");
    database
        .prepare("INSERT INTO remote_sessions (id, account_id, project_id, state, state_since, last_active_at, "
                 "requested_at, request_key) VALUES (?1, ?2, ?3, 'requested', ?4, ?4, ?4, ?5)")
        .bind(1, id)
        .bind(2, account.id)
        .bind(3, *projectId)
        .bind(4, t)
        .bind(5, *key)
        .run();
    advanceSession(*sessionById(account, id));
    return jsonResponse(200, sessionJson(*sessionById(account, id)));
  }

  HttpServerResponse sessionStatus(const Account& account, const Json& body) {
    const auto id = remoteToken(body, "sessionId");
    if (!id) return workspaceError(400, "invalid_request");
    auto session = sessionById(account, *id);
    if (!session) return workspaceError(404, "REMOTE_SESSION_NOT_FOUND");
    return jsonResponse(200, sessionJson(*session));
  }

  HttpServerResponse closeSession(const Account& account, const Json& body) {
    const auto id = remoteToken(body, "sessionId");
    if (!id) return workspaceError(400, "invalid_request");
    auto session = sessionById(account, *id);
    if (!session) return workspaceError(404, "REMOTE_SESSION_NOT_FOUND");
    if (session->state != "stopped" && session->state != "failed") {
      SqliteTransaction transaction(database);
      setSessionState(session->id, "stopped", std::nullopt);
      // A turn that was running in the session cannot finish without it.
      if (auto turn = activeTurn(account); turn && turn->projectId == session->projectId && turn->kind != "create") {
        if (turn->jobId) builder->cancel(*turn->jobId);
        addEvent(turn->id, "status", "작업 공간이 꺼져 멈췄어요.");
        finishTurn(*turn, "failed", "REMOTE_SESSION_LOST", std::nullopt, std::nullopt);
      }
      transaction.commit();
    }
    return jsonResponse(200, sessionJson(*sessionById(account, *id)));
  }

  HttpServerResponse sendTurn(const Account& account, const Json& body) {
    const auto projectId = remoteToken(body, "projectId");
    const auto key = remoteToken(body, "requestKey");
    const auto instruction = text(body, "instruction");
    auto conversationMember = body.find("conversationId");
    const bool conversationGiven = conversationMember != body.end() && !conversationMember->is_null();
    const auto conversationId = conversationGiven ? remoteToken(body, "conversationId") : std::nullopt;
    if (!projectId || !key || !instruction || (conversationGiven && !conversationId) || isRemoteBlank(*instruction) ||
        instruction->size() > kRemoteMaxInstruction) {
      return workspaceError(400, "invalid_request");
    }
    if (auto earlier = turnWhere("WHERE request_key = ?1 AND account_id = ?2", *key, account.id)) {
      return jsonResponse(200, turnJson(*earlier));
    }
    auto row = project(account, *projectId);
    if (!row) return workspaceError(404, "REMOTE_PROJECT_NOT_FOUND");
    if (row->state != "ready") return workspaceError(409, "REMOTE_PROJECT_NOT_READY");
    if (conversationId) {
      auto q = database.prepare("SELECT 1 FROM remote_conversations WHERE id = ?1 AND project_id = ?2");
      q.bind(1, *conversationId).bind(2, *projectId);
      if (!q.step()) return workspaceError(404, "REMOTE_CONVERSATION_NOT_FOUND");
    }
    if (activeTurn(account)) return workspaceError(409, "TURN_IN_PROGRESS");
    auto session = sessionOfProject(*projectId);
    if (!session || session->state == "stopped" || session->state == "stopping" || session->state == "failed") {
      return workspaceError(409, "REMOTE_SESSION_REQUIRED");
    }
    if (turnsUsedToday(account) >= settings.dailyTurnLimit) return workspaceError(409, "REMOTE_DAILY_LIMIT");
    SqliteTransaction transaction(database);
    auto conversation = conversationId;
    if (!conversation) {
      conversation = newRemoteId("rc_");
      database.prepare("INSERT INTO remote_conversations (id, project_id, title, updated_at) VALUES (?1, ?2, ?3, ?4)")
          .bind(1, *conversation)
          .bind(2, *projectId)
          .bind(3, remoteTitleOf(*instruction))
          .bind(4, seconds())
          .run();
    } else {
      database.prepare("UPDATE remote_conversations SET updated_at = ?1 WHERE id = ?2")
          .bind(1, seconds())
          .bind(2, *conversation)
          .run();
    }
    if (session->state == "suspended") {
      database
          .prepare("UPDATE remote_sessions SET state = 'requested', wait_code = NULL, state_since = ?1, "
                   "requested_at = ?1 WHERE id = ?2")
          .bind(1, seconds())
          .bind(2, session->id)
          .run();
    }
    touchSession(session->id);
    auto turn = insertTurn(account, *projectId, conversation, "instruction", *instruction, *key);
    transaction.commit();
    advance(account);
    return jsonResponse(200, turnJson(*turnById(account, turn.id)));
  }

  HttpServerResponse turnStatus(const Account& account, const Json& body) {
    const auto id = remoteToken(body, "turnId");
    auto after = body.find("afterSeq");
    const bool afterOk = after == body.end() || after->is_null() || after->is_number_integer();
    if (!id || !afterOk) return workspaceError(400, "invalid_request");
    const std::int64_t afterSeq = after != body.end() && after->is_number_integer() ? after->get<std::int64_t>() : 0;
    auto turn = turnById(account, *id);
    if (!turn) return workspaceError(404, "REMOTE_TURN_NOT_FOUND");
    return jsonResponse(200, turnJson(*turn, afterSeq));
  }

  HttpServerResponse cancelTurn(const Account& account, const Json& body) {
    const auto id = remoteToken(body, "turnId");
    if (!id) return workspaceError(400, "invalid_request");
    auto turn = turnById(account, *id);
    if (!turn) return workspaceError(404, "REMOTE_TURN_NOT_FOUND");
    if (isActiveTurnState(turn->state)) {
      SqliteTransaction transaction(database);
      database.prepare("UPDATE remote_turns SET cancel_requested = 1 WHERE id = ?1").bind(1, turn->id).run();
      if (turn->jobId) builder->cancel(*turn->jobId);
      addEvent(turn->id, "status", "요청을 멈췄어요.");
      finishTurn(*turn, "cancelled", std::nullopt, std::nullopt, std::nullopt);
      transaction.commit();
    }
    return jsonResponse(200, turnJson(*turnById(account, *id)));
  }

  HttpServerResponse revert(const Account& account, const Json& body) {
    const auto projectId = remoteToken(body, "projectId");
    const auto key = remoteToken(body, "requestKey");
    const auto commit = remoteToken(body, "commit");
    if (!projectId || !key || !commit) return workspaceError(400, "invalid_request");
    if (auto earlier = turnWhere("WHERE request_key = ?1 AND account_id = ?2", *key, account.id)) {
      return jsonResponse(200, turnJson(*earlier));
    }
    auto row = project(account, *projectId);
    if (!row) return workspaceError(404, "REMOTE_PROJECT_NOT_FOUND");
    if (row->state != "ready") return workspaceError(409, "REMOTE_PROJECT_NOT_READY");
    if (!hasCommit(*projectId, *commit)) return workspaceError(404, "REMOTE_COMMIT_NOT_FOUND");
    if (activeTurn(account)) return workspaceError(409, "TURN_IN_PROGRESS");
    SqliteTransaction transaction(database);
    auto turn = insertTurn(account, *projectId, std::nullopt, "revert", *commit, *key);
    addEvent(turn.id, "status", "저장된 시점으로 되돌렸어요.");
    finishTurn(turn, "succeeded", std::nullopt, *commit, std::nullopt);
    transaction.commit();
    return jsonResponse(200, turnJson(*turnById(account, turn.id)));
  }

  HttpServerResponse history(const Account& account, const Json& body) {
    const auto projectId = remoteToken(body, "projectId");
    if (!projectId) return workspaceError(400, "invalid_request");
    if (!project(account, *projectId)) return workspaceError(404, "REMOTE_PROJECT_NOT_FOUND");
    Json conversations = Json::array();
    auto c = database.prepare(
        "SELECT id, title, updated_at FROM remote_conversations WHERE project_id = ?1 ORDER BY updated_at DESC, rowid");
    c.bind(1, *projectId);
    while (c.step()) {
      conversations.push_back(Json{{"id", c.text(0)}, {"title", c.text(1)}, {"updatedAt", isoTime(c.integer(2))}});
    }
    std::vector<RemoteTurnRow> turns;
    auto t = database.prepare(std::string(kRemoteTurnColumns) + "WHERE project_id = ?1 ORDER BY created_at, rowid");
    t.bind(1, *projectId);
    while (t.step()) turns.push_back(turnOf(t));
    Json list = Json::array();
    for (const auto& turn : turns) list.push_back(turnJson(turn));
    return jsonResponse(200, Json{{"conversations", std::move(conversations)}, {"turns", std::move(list)}});
  }
};

DevCloudRemote::DevCloudRemote(SqliteDatabase& database, WallClock now, std::shared_ptr<Builder> builder,
                               std::function<std::string()> webOrigin)
    : impl_(std::make_unique<Impl>(
          Impl{database, std::move(now), std::move(builder), std::move(webOrigin), DevCloudRemoteSettings{}})) {
  impl_->createSchema();
}

DevCloudRemote::~DevCloudRemote() = default;

const DevCloudRemoteSettings& DevCloudRemote::settings() const { return impl_->settings; }
void DevCloudRemote::setSettings(DevCloudRemoteSettings settings) { impl_->settings = std::move(settings); }

std::optional<std::string> DevCloudRemote::previewAppName(const std::string& sessionId) {
  if (!isRemoteToken(sessionId)) return std::nullopt;
  auto q = impl_->database.prepare(
      "SELECT p.name FROM remote_sessions s JOIN remote_projects p ON p.id = s.project_id "
      "WHERE s.id = ?1 AND s.state = 'ready'");
  q.bind(1, sessionId);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

std::optional<HttpServerResponse> DevCloudRemote::handle(const std::string& method, const Account& account,
                                                         const Json& body) {
  static const char* const kMethods[] = {"snapshot",    "createProject", "deleteProject", "openSession",
                                         "sessionStatus", "closeSession", "sendTurn",      "turnStatus",
                                         "cancelTurn",  "revert",        "history"};
  if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods)) return std::nullopt;
  auto& r = *impl_;
  r.advance(account);
  if (method == "snapshot") return jsonResponse(200, r.snapshot(account));
  if (method == "deleteProject") return r.deleteProject(account, body);
  if (method == "history") return r.history(account, body);
  // Without the feature the apps stay readable and deletable, nothing else.
  if (!r.settings.enabled) return workspaceError(503, "REMOTE_UNAVAILABLE");
  if (method == "createProject") return r.createProject(account, body);
  if (method == "openSession") return r.openSession(account, body);
  if (method == "sessionStatus") return r.sessionStatus(account, body);
  if (method == "closeSession") return r.closeSession(account, body);
  if (method == "sendTurn") return r.sendTurn(account, body);
  if (method == "turnStatus") return r.turnStatus(account, body);
  if (method == "cancelTurn") return r.cancelTurn(account, body);
  if (method == "revert") return r.revert(account, body);
  return r.history(account, body);
}

}  // namespace tarvik::devcloud
