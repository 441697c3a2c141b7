#include "devcloud/devcloud_workspace.hpp"

#include "devcloud/devcloud_ide_workspaces.hpp"
#include "devcloud/devcloud_preview_page.hpp"
#include "devcloud/devcloud_replies.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <vector>

namespace tarvik::devcloud {

using platform::HttpServerResponse;

namespace {

constexpr std::string_view kBaseLabel = "기본 앱";
constexpr std::int64_t kShareLifetime = 7 * 24 * 3600;
constexpr std::size_t kMaxInstruction = 8000;
constexpr std::size_t kMaxKey = 200;

const std::map<std::string, std::string>& baseFiles() {
  static const std::map<std::string, std::string> files{
      {"pubspec.yaml", "name: store_app\ndescription: 가게 앱\nenvironment:\n  sdk: '>=3.0.0 <4.0.0'\n"
                       "dependencies:\n  flutter:\n    sdk: flutter\n"},
      {"lib/main.dart",
       "import 'package:flutter/material.dart';\n\nvoid main() => runApp(const StoreApp());\n\n"
       "class StoreApp extends StatelessWidget {\n  const StoreApp({super.key});\n\n  @override\n"
       "  Widget build(BuildContext context) =>\n"
       "      const MaterialApp(home: Scaffold(body: Center(child: Text('우리 가게'))));\n}\n"},
  };
  return files;
}

bool isBlank(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isspace(c); });
}

bool isFinal(const std::string& state) { return state == "succeeded" || state == "failed" || state == "cancelled"; }

struct Job {
  std::string id;
  std::string projectId;
  std::optional<std::string> conversationId;
  std::string kind;
  std::string instruction;
  std::string state;
  std::optional<std::string> errorCode;
};

using Transaction = SqliteTransaction;

}  // namespace

bool customerCanUseProject(SqliteDatabase& database, const std::string& projectId, const std::string& accountId) {
  auto query = database.prepare(
      "SELECT 1 FROM projects p WHERE p.id = ?1 AND ((p.workspace_id IS NULL AND p.account_id = ?2) OR EXISTS ("
      "SELECT 1 FROM ide_memberships m WHERE m.workspace_id = p.workspace_id AND m.account_id = ?2 AND m.enabled = 1))");
  query.bind(1, projectId).bind(2, accountId);
  return query.step();
}

struct DevCloudWorkspace::Impl {
  SqliteDatabase& database;
  WallClock now;
  std::shared_ptr<Builder> builder;
  DevCloudIdeWorkspaces& workspaces;
  std::function<std::string()> webOrigin;

  std::int64_t seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  }

  void createSchema() {
    database.execute(R"sql(
      CREATE TABLE IF NOT EXISTS projects (
        id TEXT PRIMARY KEY,
        account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        workspace_id TEXT,
        name TEXT NOT NULL,
        current_revision_id TEXT NOT NULL,
        share_token TEXT,
        share_expires_at INTEGER,
        created_at INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS revisions (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        label TEXT NOT NULL,
        created_at INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS revision_files (
        revision_id TEXT NOT NULL REFERENCES revisions(id) ON DELETE CASCADE,
        path TEXT NOT NULL,
        content TEXT NOT NULL,
        PRIMARY KEY (revision_id, path));
      CREATE TABLE IF NOT EXISTS build_jobs (
        id TEXT PRIMARY KEY,
        account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
        conversation_id TEXT,
        kind TEXT NOT NULL,
        instruction TEXT NOT NULL,
        request_key TEXT NOT NULL,
        state TEXT NOT NULL,
        error_code TEXT,
        created_at INTEGER NOT NULL,
        UNIQUE (account_id, request_key));
      CREATE TABLE IF NOT EXISTS build_job_revisions (
        job_id TEXT PRIMARY KEY REFERENCES build_jobs(id) ON DELETE CASCADE,
        revision_id TEXT NOT NULL);
      CREATE TABLE IF NOT EXISTS start_requests (
        account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        request_key TEXT NOT NULL,
        project_id TEXT NOT NULL,
        PRIMARY KEY (account_id, request_key));
    )sql");
    // A store from before apps belonged to team workspaces.
    auto column = database.prepare("SELECT 1 FROM pragma_table_info('projects') WHERE name = 'workspace_id'");
    if (!column.step()) database.execute("ALTER TABLE projects ADD COLUMN workspace_id TEXT");
  }

  /// The workspace whose apps `account` sees now. Its own apps from before apps belonged to
  /// workspaces move into its default workspace first.
  std::string workspaceOf(const Account& account) {
    const auto current = workspaces.currentWorkspace(account);
    database.prepare("UPDATE projects SET workspace_id = ?1 WHERE account_id = ?2 AND workspace_id IS NULL")
        .bind(1, workspaces.defaultWorkspace(account))
        .bind(2, account.id)
        .run();
    return current;
  }

  // --- Reading ---------------------------------------------------------------------------

  bool canUse(const Account& account, const std::string& projectId) {
    return customerCanUseProject(database, projectId, account.id);
  }

  bool hasRevision(const std::string& projectId, const std::string& revisionId) {
    auto query = database.prepare("SELECT 1 FROM revisions WHERE id = ?1 AND project_id = ?2");
    query.bind(1, revisionId).bind(2, projectId);
    return query.step();
  }

  std::map<std::string, std::string> filesOf(const std::string& revisionId) {
    std::map<std::string, std::string> files;
    auto query = database.prepare("SELECT path, content FROM revision_files WHERE revision_id = ?1");
    query.bind(1, revisionId);
    while (query.step()) files.emplace(query.text(0), query.text(1));
    return files;
  }

  std::vector<std::pair<std::string, std::string>> revisionsOf(const std::string& projectId) {
    std::vector<std::pair<std::string, std::string>> revisions;  // id, label
    auto query = database.prepare("SELECT id, label FROM revisions WHERE project_id = ?1 ORDER BY rowid");
    query.bind(1, projectId);
    while (query.step()) revisions.emplace_back(query.text(0), query.text(1));
    return revisions;
  }

  std::optional<Job> readJob(SqliteStatement& query) {
    if (!query.step()) return std::nullopt;
    return Job{query.text(0), query.text(1), query.optionalText(2), query.text(3),
               query.text(4), query.text(5), query.optionalText(6)};
  }

  static constexpr const char* kJobColumns =
      "SELECT id, project_id, conversation_id, kind, instruction, state, error_code FROM build_jobs ";

  std::optional<Job> jobById(const Account& account, const std::string& id) {
    auto query = database.prepare(std::string(kJobColumns) + "WHERE id = ?1 AND account_id = ?2");
    query.bind(1, id).bind(2, account.id);
    return readJob(query);
  }

  std::optional<Job> jobByKey(const Account& account, const std::string& key) {
    auto query = database.prepare(std::string(kJobColumns) + "WHERE request_key = ?1 AND account_id = ?2");
    query.bind(1, key).bind(2, account.id);
    return readJob(query);
  }

  std::optional<Job> activeJob(const Account& account) {
    auto query = database.prepare(std::string(kJobColumns) +
                                  "WHERE account_id = ?1 AND state IN ('queued', 'running') ORDER BY rowid LIMIT 1");
    query.bind(1, account.id);
    return readJob(query);
  }

  bool projectBuilding(const Account& account, const std::string& projectId) {
    auto active = activeJob(account);
    return active && active->projectId == projectId;
  }

  /// Whether the builder made the revision (the base app's first revision it did not).
  bool built(const std::string& revisionId) {
    auto query = database.prepare("SELECT 1 FROM build_job_revisions WHERE revision_id = ?1");
    query.bind(1, revisionId);
    return query.step();
  }

  std::optional<std::string> previewPage(const std::string& revisionId) {
    if (!built(revisionId)) return std::nullopt;
    auto query = database.prepare(
        "SELECT projects.name, revisions.label FROM revisions JOIN projects ON projects.id = revisions.project_id "
        "WHERE revisions.id = ?1");
    query.bind(1, revisionId);
    if (!query.step()) return std::nullopt;
    return revisionPreviewPage(query.text(0), query.text(1), filesOf(revisionId));
  }

  SharedPage sharedPage(const std::string& token) {
    if (token.empty() || token.size() > kMaxKey) return ShareNotFound{};
    auto query = database.prepare("SELECT current_revision_id, share_expires_at FROM projects WHERE share_token = ?1");
    query.bind(1, token);
    if (!query.step()) return ShareNotFound{};
    if (query.integer(1) <= seconds()) return ShareExpired{};
    const auto revision = query.text(0);
    if (auto page = previewPage(revision)) return SharedRevision{std::move(*page)};
    return SharedBaseApp{};
  }

  bool inWorkspace(const std::string& projectId, const std::string& workspace) {
    auto query = database.prepare("SELECT 1 FROM projects WHERE id = ?1 AND workspace_id = ?2");
    query.bind(1, projectId).bind(2, workspace);
    return query.step();
  }

  std::string projectName(const std::string& projectId) {
    auto query = database.prepare("SELECT name FROM projects WHERE id = ?1");
    query.bind(1, projectId);
    return query.step() ? query.text(0) : std::string();
  }

  Json snapshot(const Account& account) {
    const auto workspace = workspaceOf(account);
    Json projects = Json::array();
    auto query = database.prepare(
        "SELECT id, name, current_revision_id, share_token, share_expires_at FROM projects WHERE workspace_id = ?1 "
        "ORDER BY rowid");
    query.bind(1, workspace);
    while (query.step()) {
      const auto id = query.text(0);
      const auto current = query.text(2);
      // A revision the builder made has its page; the base app's has the base app page.
      Json project{{"id", id},
                   {"name", query.text(1)},
                   {"currentRevisionId", current},
                   {"previewUrl", built(current) ? Json(webOrigin() + kPreviewPath + current + "/") : Json(nullptr)}};
      const auto token = query.optionalText(3);
      project["shareUrl"] = token ? Json(webOrigin() + kSharePath + *token) : Json(nullptr);
      project["shareExpiresAt"] = token ? Json(isoTime(query.integer(4))) : Json(nullptr);
      Json revisions = Json::array();
      auto revisionQuery =
          database.prepare("SELECT id, label, created_at FROM revisions WHERE project_id = ?1 ORDER BY rowid");
      revisionQuery.bind(1, id);
      while (revisionQuery.step()) {
        revisions.push_back(Json{{"id", revisionQuery.text(0)},
                                 {"label", revisionQuery.text(1)},
                                 {"createdAt", isoTime(revisionQuery.integer(2))}});
      }
      project["revisions"] = std::move(revisions);
      projects.push_back(std::move(project));
    }
    Json active = nullptr;
    // A build of an app of another workspace goes on, but this workspace does not show it.
    auto job = activeJob(account);
    if (job && !inWorkspace(job->projectId, workspace)) job.reset();
    if (job) {
      active = Json{{"id", job->id},
                    {"projectId", job->projectId},
                    {"conversationId", job->conversationId ? Json(*job->conversationId) : Json(nullptr)},
                    {"kind", job->kind},
                    {"plan",
                     {{"id", job->id},
                      {"name", projectName(job->projectId)},
                      {"screens", Json::array()},
                      {"features", Json::array({job->instruction})}}}};
    }
    return Json{{"account", profileOf(account)}, {"projects", std::move(projects)}, {"activeBuild", std::move(active)}};
  }

  // --- Changing --------------------------------------------------------------------------

  std::string addRevision(const std::string& projectId, const std::string& label,
                          const std::map<std::string, std::string>& files) {
    const auto id = "r_" + randomToken().substr(0, 22);
    database.prepare("INSERT INTO revisions (id, project_id, label, created_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, id)
        .bind(2, projectId)
        .bind(3, label)
        .bind(4, seconds())
        .run();
    for (const auto& [path, content] : files) {
      database.prepare("INSERT INTO revision_files (revision_id, path, content) VALUES (?1, ?2, ?3)")
          .bind(1, id)
          .bind(2, path)
          .bind(3, content)
          .run();
    }
    return id;
  }

  void setJobState(const std::string& jobId, const std::string& state, const std::optional<std::string>& code) {
    database.prepare("UPDATE build_jobs SET state = ?1, error_code = ?2 WHERE id = ?3")
        .bind(1, state)
        .bind(2, code)
        .bind(3, jobId)
        .run();
  }

  // Records what the builder reported; a success becomes the project's new revision.
  void apply(const Job& job, const BuildProgress& progress) {
    const std::string state = buildStateName(progress.state);
    if (state == job.state) return;
    Transaction transaction(database);
    if (progress.state == BuildState::succeeded) {
      const auto label = progress.label.empty() ? job.instruction : progress.label;
      const auto revision = addRevision(job.projectId, label, progress.files);
      database.prepare("INSERT INTO build_job_revisions (job_id, revision_id) VALUES (?1, ?2)")
          .bind(1, job.id)
          .bind(2, revision)
          .run();
      database.prepare("UPDATE projects SET current_revision_id = ?1 WHERE id = ?2")
          .bind(1, revision)
          .bind(2, job.projectId)
          .run();
    }
    setJobState(job.id, state, progress.state == BuildState::failed ? progress.errorCode : std::nullopt);
    transaction.commit();
  }

  // --- Endpoints -------------------------------------------------------------------------

  HttpServerResponse submit(const std::string& kind, const Account& account, const Json& body) {
    const auto projectId = text(body, "projectId");
    const auto instruction = text(body, kind == "edit" ? "instruction" : "description");
    const auto key = text(body, "requestKey");
    auto conversation = body.find("conversationId");
    const bool conversationOk = conversation == body.end() || conversation->is_string() || conversation->is_null();
    if (!projectId || !instruction || !key || !conversationOk || key->empty() || key->size() > kMaxKey ||
        isBlank(*instruction) || instruction->size() > kMaxInstruction) {
      return workspaceError(400, "invalid_request");
    }
    if (auto existing = jobByKey(account, *key)) {
      return jsonResponse(200, Json{{"id", existing->id}, {"state", existing->state}});
    }
    if (!canUse(account, *projectId)) return workspaceError(404, "project_not_found");
    const auto revisions = revisionsOf(*projectId);
    if (kind == "customize" && !(revisions.size() == 1 && revisions.front().second == kBaseLabel)) {
      return workspaceError(409, "already_customized");
    }
    if (activeJob(account)) return workspaceError(409, "build_in_progress");
    if (!builder->available()) return workspaceError(503, "builder_unavailable");

    BuildRequest request;
    request.jobId = "j_" + randomToken().substr(0, 22);
    request.projectId = *projectId;
    request.kind = kind;
    request.instruction = *instruction;
    auto current = database.prepare("SELECT current_revision_id FROM projects WHERE id = ?1");
    current.bind(1, *projectId);
    if (current.step()) request.files = filesOf(current.text(0));
    database
        .prepare("INSERT INTO build_jobs (id, account_id, project_id, conversation_id, kind, instruction, request_key, "
                 "state, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'queued', ?8)")
        .bind(1, request.jobId)
        .bind(2, account.id)
        .bind(3, *projectId)
        .bind(4, text(body, "conversationId"))
        .bind(5, kind)
        .bind(6, *instruction)
        .bind(7, *key)
        .bind(8, seconds())
        .run();
    builder->start(request);
    return jsonResponse(200, Json{{"id", request.jobId}, {"state", "queued"}});
  }

  HttpServerResponse buildStatus(const Account& account, const Json& body) {
    auto job = jobById(account, text(body, "jobId").value_or(""));
    if (!job) return workspaceError(404, "job_not_found");
    if (!isFinal(job->state)) {
      const auto progress = builder->progress(job->id);
      if (progress.unavailableStatus) {
        return jsonResponse(*progress.unavailableStatus, Json{{"message", "build status unavailable"}});
      }
      apply(*job, progress);
      job = jobById(account, job->id);
    }
    return jsonResponse(200, Json{{"id", job->id},
                                  {"state", job->state},
                                  {"errorCode", job->errorCode ? Json(*job->errorCode) : Json(nullptr)}});
  }

  HttpServerResponse cancelBuild(const Account& account, const Json& body) {
    auto job = jobById(account, text(body, "jobId").value_or(""));
    if (!job) return workspaceError(404, "job_not_found");
    if (!isFinal(job->state)) {
      builder->cancel(job->id);
      setJobState(job->id, "cancelled", std::nullopt);
    }
    return jsonResponse(200, Json::object());
  }

  HttpServerResponse restoreRevision(const Account& account, const Json& body) {
    const auto projectId = text(body, "projectId").value_or("");
    const auto revisionId = text(body, "revisionId").value_or("");
    if (!canUse(account, projectId)) return workspaceError(404, "project_not_found");
    if (!hasRevision(projectId, revisionId)) return workspaceError(404, "revision_not_found");
    if (projectBuilding(account, projectId)) return workspaceError(409, "build_in_progress");
    database.prepare("UPDATE projects SET current_revision_id = ?1 WHERE id = ?2")
        .bind(1, revisionId)
        .bind(2, projectId)
        .run();
    return jsonResponse(200, snapshot(account));
  }

  HttpServerResponse startFromBase(const Account& account, const Json& body) {
    const auto key = text(body, "requestKey");
    if (!key || key->empty() || key->size() > kMaxKey) return workspaceError(400, "invalid_request");
    auto earlier = database.prepare("SELECT 1 FROM start_requests WHERE account_id = ?1 AND request_key = ?2");
    earlier.bind(1, account.id).bind(2, *key);
    if (earlier.step()) return jsonResponse(200, snapshot(account));

    const auto workspace = workspaceOf(account);
    auto count = database.prepare("SELECT COUNT(*) FROM projects WHERE workspace_id = ?1");
    count.bind(1, workspace);
    const auto existing = count.step() ? count.integer(0) : 0;
    const auto name = existing == 0 ? std::string("내 가게 앱") : "내 가게 앱 " + std::to_string(existing + 1);
    const auto projectId = "p_" + randomToken().substr(0, 22);

    Transaction transaction(database);
    database
        .prepare("INSERT INTO projects (id, account_id, workspace_id, name, current_revision_id, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, '', ?5)")
        .bind(1, projectId)
        .bind(2, account.id)
        .bind(3, workspace)
        .bind(4, name)
        .bind(5, seconds())
        .run();
    const auto revision = addRevision(projectId, std::string(kBaseLabel), baseFiles());
    database.prepare("UPDATE projects SET current_revision_id = ?1 WHERE id = ?2")
        .bind(1, revision)
        .bind(2, projectId)
        .run();
    database.prepare("INSERT INTO start_requests (account_id, request_key, project_id) VALUES (?1, ?2, ?3)")
        .bind(1, account.id)
        .bind(2, *key)
        .bind(3, projectId)
        .run();
    transaction.commit();
    return jsonResponse(200, snapshot(account));
  }

  HttpServerResponse share(const Account& account, const Json& body) {
    const auto projectId = text(body, "projectId").value_or("");
    auto enabled = body.find("enabled");
    if (enabled == body.end() || !enabled->is_boolean()) return workspaceError(400, "invalid_request");
    if (!canUse(account, projectId)) return workspaceError(404, "project_not_found");
    if (enabled->get<bool>()) {
      database
          .prepare("UPDATE projects SET share_token = COALESCE(share_token, ?1), share_expires_at = ?2 WHERE id = ?3")
          .bind(1, randomToken())
          .bind(2, seconds() + kShareLifetime)
          .bind(3, projectId)
          .run();
    } else {
      database.prepare("UPDATE projects SET share_token = NULL, share_expires_at = NULL WHERE id = ?1")
          .bind(1, projectId)
          .run();
    }
    return jsonResponse(200, snapshot(account));
  }

  HttpServerResponse deleteProject(const Account& account, const Json& body) {
    const auto projectId = text(body, "projectId").value_or("");
    const auto confirmation = text(body, "confirmationName");
    if (!canUse(account, projectId)) return workspaceError(404, "project_not_found");
    auto query = database.prepare("SELECT name FROM projects WHERE id = ?1");
    query.bind(1, projectId);
    if (!query.step()) return workspaceError(404, "project_not_found");
    if (confirmation != query.text(0)) return workspaceError(400, "confirmation_mismatch");
    if (projectBuilding(account, projectId)) return workspaceError(409, "build_in_progress");
    database.prepare("DELETE FROM projects WHERE id = ?1").bind(1, projectId).run();
    return jsonResponse(200, snapshot(account));
  }

  HttpServerResponse sourceFiles(const Account& account, const Json& body) {
    const auto projectId = text(body, "projectId").value_or("");
    const auto revisionId = text(body, "revisionId").value_or("");
    if (!canUse(account, projectId)) return workspaceError(404, "project_not_found");
    if (!hasRevision(projectId, revisionId)) return workspaceError(404, "revision_not_found");
    Json files = Json::object();
    for (const auto& [path, content] : filesOf(revisionId)) files[path] = content;
    return jsonResponse(200, files);
  }
};

DevCloudWorkspace::DevCloudWorkspace(SqliteDatabase& database, WallClock now, std::shared_ptr<Builder> builder,
                                     DevCloudIdeWorkspaces& workspaces, std::function<std::string()> webOrigin)
    : impl_(std::make_unique<Impl>(Impl{database, std::move(now), std::move(builder), workspaces, std::move(webOrigin)})) {
  impl_->createSchema();
}

DevCloudWorkspace::~DevCloudWorkspace() = default;

DevCloudWorkspace::SharedPage DevCloudWorkspace::sharedPage(const std::string& token) {
  return impl_->sharedPage(token);
}

std::optional<std::string> DevCloudWorkspace::previewPage(const std::string& revisionId) {
  return impl_->previewPage(revisionId);
}

std::optional<HttpServerResponse> DevCloudWorkspace::handle(const std::string& method, const Account& account,
                                                            const Json& body) {
  auto& w = *impl_;
  if (method == "snapshot") return jsonResponse(200, w.snapshot(account));
  if (method == "edit" || method == "customize") return w.submit(method, account, body);
  if (method == "buildStatus") return w.buildStatus(account, body);
  if (method == "cancelBuild") return w.cancelBuild(account, body);
  if (method == "restoreRevision") return w.restoreRevision(account, body);
  if (method == "startFromBase") return w.startFromBase(account, body);
  if (method == "share") return w.share(account, body);
  if (method == "deleteProject") return w.deleteProject(account, body);
  if (method == "sourceFiles") return w.sourceFiles(account, body);
  return std::nullopt;
}

}  // namespace tarvik::devcloud
