// The endpoint operations of the cloud client: thin typed wrappers around `call`, plus the
// build submission and its wait, build cancellation, the identity-guarded team-workspace
// calls and the abortable IDE-AI turn.

#include "app/cloud/customer_server_service.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_sign_in.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {

using namespace std::chrono_literals;
using platform::FormatError;
using platform::StateError;

namespace {

constexpr auto kBuildPoll = 1s;
constexpr auto kBuildDeadline = 1800s;
constexpr int kBuildPollRetries = 5;
constexpr auto kBuildRetryStep = 2s;

bool isBuildPollTransient(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FormatError&) {
    return true;  // a malformed reply
  } catch (...) {
    return isCustomerTransientFailure(error);
  }
}

// Every request body of the API is a JSON object.
Json requiredObject(Json value) {
  if (!value.is_object()) throw platform::ArgumentError("body", "must be a JSON object");
  return value;
}

}  // namespace

// --- Conversations ----------------------------------------------------------------------

awaitable<std::vector<CustomerConversation>> CustomerServerService::conversations(std::string projectId) {
  Json body{{"projectId", projectId}};
  co_return customerConversationsFromJson(co_await call("customerConversation", "list", std::move(body)));
}

awaitable<CustomerConversation> CustomerServerService::conversation(std::string projectId, std::string id) {
  Json body{{"projectId", projectId}, {"id", id}};
  auto reply = co_await call("customerConversation", "read", std::move(body));
  co_return CustomerConversation::fromJson(reply);
}

awaitable<CustomerConversation> CustomerServerService::createConversation(std::string projectId, std::string id) {
  Json body{{"projectId", projectId}, {"id", id}};
  auto reply = co_await call("customerConversation", "create", std::move(body));
  co_return CustomerConversation::fromJson(reply);
}

awaitable<void> CustomerServerService::deleteConversation(std::string projectId, std::string id) {
  Json body{{"projectId", projectId}, {"id", id}};
  co_await call("customerConversation", "delete", std::move(body));
}

awaitable<void> CustomerServerService::pinConversation(std::string projectId, std::string id, bool pinned) {
  Json body{{"projectId", projectId}, {"id", id}, {"pinned", pinned}};
  co_await call("customerConversation", "pin", std::move(body));
}

awaitable<void> CustomerServerService::renameConversation(std::string projectId, std::string id, std::string title) {
  Json body{{"projectId", projectId}, {"id", id}, {"title", title}};
  co_await call("customerConversation", "rename", std::move(body));
}

// --- Builds -----------------------------------------------------------------------------

awaitable<CustomerSnapshot> CustomerServerService::edit(std::string projectId, std::string instruction) {
  return submitBuild("edit", Json{{"projectId", projectId}, {"instruction", instruction}});
}

awaitable<CustomerSnapshot> CustomerServerService::editConversation(std::string projectId, std::string conversationId,
                                                                    std::string instruction) {
  return submitBuild("edit",
                     Json{{"projectId", projectId}, {"instruction", instruction}, {"conversationId", conversationId}});
}

awaitable<CustomerSnapshot> CustomerServerService::customize(std::string projectId, std::string description) {
  return submitBuild("customize", Json{{"projectId", projectId}, {"description", description}});
}

awaitable<CustomerSnapshot> CustomerServerService::customizeConversation(std::string projectId,
                                                                         std::string conversationId,
                                                                         std::string description) {
  return submitBuild("customize",
                     Json{{"projectId", projectId}, {"description", description}, {"conversationId", conversationId}});
}

void CustomerServerService::forgetBuild() {
  buildJobId_.reset();
  operationSignature_.reset();
  operationKey_.reset();
}

awaitable<CustomerSnapshot> CustomerServerService::submitBuild(std::string method, Json body) {
  // The same submission keeps its key until the build ends, so a repeat is recognised by
  // the server as the same request.
  auto key = requestKey(method, body);
  const auto signIn = signIn_->generation();
  const auto cancels = buildCancels_;
  body["requestKey"] = std::move(key);
  auto reply = co_await call("customerWorkspace", method, std::move(body));
  auto jobId = jsonText(reply, "id");
  if (!jobId) throw FormatError("Invalid API response");
  if (signIn_->generation() == signIn && buildCancels_ == cancels) co_return co_await waitForBuild(*jobId);
  if (signIn_->generation() == signIn) {
    // Stopped while the submission was on its way: the job the server made is cancelled.
    Json cancel{{"jobId", *jobId}};
    co_await call("customerWorkspace", "cancelBuild", std::move(cancel));
  }
  throw CustomerBuildCancelled();
}

awaitable<CustomerSnapshot> CustomerServerService::waitForBuild(std::string jobId) {
  buildJobId_ = jobId;
  const auto signIn = signIn_->generation();
  const auto cancels = buildCancels_;
  auto unchanged = [&] { return signIn_->generation() == signIn && buildCancels_ == cancels; };
  const auto deadline = clock_.now() + kBuildDeadline;
  int failures = 0;
  std::optional<std::string> state;
  Json reply;
  while (unchanged() && clock_.now() < deadline) {
    std::exception_ptr failure;
    Json body{{"jobId", jobId}};
    try {
      reply = co_await call("customerWorkspace", "buildStatus", std::move(body));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!unchanged()) throw CustomerBuildCancelled();
      if (!isBuildPollTransient(failure) || ++failures > kBuildPollRetries) std::rethrow_exception(failure);
      co_await clock_.sleepFor(kBuildRetryStep * failures);
      continue;
    }
    if (!unchanged()) break;
    auto current = jsonText(reply, "state");
    if (current == "queued" || current == "running") {
      failures = 0;
      co_await clock_.sleepFor(kBuildPoll);
      continue;
    }
    if (current == "succeeded" || current == "failed" || current == "cancelled") {
      state = std::move(current);
      break;
    }
    throw FormatError("Invalid build state");
  }
  // A stop, a change of sign-in, or a build still unfinished after the deadline.
  if (!state) throw CustomerBuildCancelled();

  forgetBuild();
  if (state == "cancelled") throw CustomerBuildCancelled();
  if (state == "succeeded") co_return co_await snapshot();
  const auto code = jsonText(reply, "errorCode");
  if (code == "ai_token_limit") {
    api_->reportAiLimit();
    throw CustomerAiTokenLimit();
  }
  if (code == "ai_credit_limit" || code == "ai_company_limit") api_->reportAiLimit();
  throw CustomerBuildFailed(code);
}

awaitable<void> CustomerServerService::cancelBuild() {
  const auto key = operationKey_;
  const auto signIn = signIn_->generation();
  const auto cancels = buildCancels_;
  const auto job = buildJobId_;
  if (job) {
    Json body{{"jobId", *job}};
    co_await call("customerWorkspace", "cancelBuild", std::move(body));
  }
  if (signIn_->generation() == signIn && buildCancels_ == cancels && buildJobId_ == job && operationKey_ == key) {
    ++buildCancels_;
    forgetBuild();
  }
}

awaitable<CustomerSnapshot> CustomerServerService::restoreRevision(std::string projectId, std::string revisionId) {
  Json body{{"projectId", projectId}, {"revisionId", revisionId}};
  auto reply = co_await call("customerWorkspace", "restoreRevision", std::move(body));
  co_return customerSnapshotFromWorkspace(reply);
}

awaitable<CustomerSnapshot> CustomerServerService::startFromBase() {
  // A repeat after a failure sends the same key; once an app was started the next start is
  // a new request.
  Json body = Json::object();
  const auto key = requestKey("startFromBase", body);
  body["requestKey"] = key;
  auto reply = co_await call("customerWorkspace", "startFromBase", std::move(body));
  if (operationKey_ == key) {
    operationSignature_.reset();
    operationKey_.reset();
  }
  co_return customerSnapshotFromWorkspace(reply);
}

awaitable<CustomerSnapshot> CustomerServerService::share(std::string projectId, bool enabled) {
  Json body{{"projectId", projectId}, {"enabled", enabled}};
  auto reply = co_await call("customerWorkspace", "share", std::move(body));
  co_return customerSnapshotFromWorkspace(reply);
}

awaitable<CustomerSnapshot> CustomerServerService::deleteProject(std::string projectId, std::string confirmationName) {
  Json body{{"projectId", projectId}, {"confirmationName", confirmationName}};
  auto reply = co_await call("customerWorkspace", "deleteProject", std::move(body));
  co_return customerSnapshotFromWorkspace(reply);
}

awaitable<std::map<std::string, std::string>> CustomerServerService::sourceFiles(std::string projectId,
                                                                                 std::string revisionId) {
  Json body{{"projectId", projectId}, {"revisionId", revisionId}};
  auto reply = co_await call("customerWorkspace", "sourceFiles", std::move(body));
  std::map<std::string, std::string> files;
  for (auto it = reply.begin(); it != reply.end(); ++it) {
    if (!it.value().is_string()) throw FormatError("Invalid API response");
    files.emplace(it.key(), it.value().get<std::string>());
  }
  co_return files;
}

// --- Account ----------------------------------------------------------------------------

std::string CustomerServerService::accountExportText(const Json& reply) {
  Json document = Json::object();
  document["formatVersion"] = 1;
  document["account"] = reply;
  return document.dump(2);
}

awaitable<std::optional<std::string>> CustomerServerService::exportData() {
  if (!saveAccountExport_) throw CustomerServiceUnavailable();
  auto reply = co_await call("customerAccount", "exportData", Json::object());
  co_return co_await saveAccountExport_(accountExportText(reply));
}

awaitable<void> CustomerServerService::saveNotifications(bool enabled) {
  Json body{{"enabled", enabled}};
  co_await call("customerAccount", "saveNotifications", std::move(body));
}

awaitable<CustomerSnapshot> CustomerServerService::saveProfile(std::string displayName, std::string businessName) {
  Json body{{"displayName", displayName}, {"businessName", businessName}};
  co_await call("customerAccount", "saveProfile", std::move(body));
  co_return co_await snapshot();
}

// The two usage replies say "configured" differently: a text for the budget, a boolean for
// the report. Each is read only in its own form.
awaitable<std::optional<CustomerCompanyUsage>> CustomerServerService::companyUsage() {
  auto reply = co_await call("customerAccount", "companyUsage", Json::object());
  if (jsonText(reply, "configured") != "true") co_return std::nullopt;
  co_return CustomerCompanyUsage::fromJson(reply);
}

awaitable<std::optional<CustomerCompanyUsageReport>> CustomerServerService::companyUsageReport() {
  auto reply = co_await call("customerAccount", "usageReport", Json::object());
  auto configured = reply.find("configured");
  if (configured == reply.end() || !configured->is_boolean() || !configured->get<bool>()) co_return std::nullopt;
  co_return CustomerCompanyUsageReport::fromJson(reply);
}

awaitable<Json> CustomerServerService::feedback(std::string method, Json body) {
  co_return co_await call("customerFeedback", std::move(method), requiredObject(std::move(body)));
}

// --- Full-stack remote apps -------------------------------------------------------------

awaitable<CustomerRemoteSnapshot> CustomerServerService::remoteSnapshot() {
  co_return CustomerRemoteSnapshot::fromJson(co_await call("customerRemote", "snapshot", Json::object()));
}

awaitable<CustomerRemoteTurn> CustomerServerService::createRemoteProject(std::string name, std::string requestKey) {
  Json body{{"name", name}, {"requestKey", requestKey}};
  auto reply = co_await call("customerRemote", "createProject", std::move(body));
  co_return CustomerRemoteTurn::fromJson(reply);
}

awaitable<CustomerRemoteSnapshot> CustomerServerService::deleteRemoteProject(std::string projectId,
                                                                             std::string confirmationName) {
  Json body{{"projectId", projectId}, {"confirmationName", confirmationName}};
  auto reply = co_await call("customerRemote", "deleteProject", std::move(body));
  co_return CustomerRemoteSnapshot::fromJson(reply);
}

awaitable<CustomerRemoteSession> CustomerServerService::openRemoteSession(std::string projectId,
                                                                          std::string requestKey) {
  Json body{{"projectId", projectId}, {"requestKey", requestKey}};
  auto reply = co_await call("customerRemote", "openSession", std::move(body));
  co_return CustomerRemoteSession::fromJson(reply);
}

awaitable<CustomerRemoteSession> CustomerServerService::remoteSessionStatus(std::string sessionId) {
  Json body{{"sessionId", sessionId}};
  auto reply = co_await call("customerRemote", "sessionStatus", std::move(body));
  co_return CustomerRemoteSession::fromJson(reply);
}

awaitable<CustomerRemoteSession> CustomerServerService::closeRemoteSession(std::string sessionId) {
  Json body{{"sessionId", sessionId}};
  auto reply = co_await call("customerRemote", "closeSession", std::move(body));
  co_return CustomerRemoteSession::fromJson(reply);
}

awaitable<CustomerRemoteTurn> CustomerServerService::sendRemoteTurn(std::string projectId, std::string instruction,
                                                                    std::string requestKey,
                                                                    std::optional<std::string> conversationId) {
  Json body{{"projectId", projectId}, {"instruction", instruction}, {"requestKey", requestKey}};
  if (conversationId) body["conversationId"] = *conversationId;
  co_return CustomerRemoteTurn::fromJson(co_await call("customerRemote", "sendTurn", std::move(body)));
}

awaitable<CustomerRemoteTurn> CustomerServerService::remoteTurnStatus(std::string turnId, long long afterSeq) {
  Json body{{"turnId", turnId}, {"afterSeq", afterSeq}};
  auto reply = co_await call("customerRemote", "turnStatus", std::move(body));
  co_return CustomerRemoteTurn::fromJson(reply);
}

awaitable<CustomerRemoteTurn> CustomerServerService::cancelRemoteTurn(std::string turnId) {
  Json body{{"turnId", turnId}};
  co_return CustomerRemoteTurn::fromJson(co_await call("customerRemote", "cancelTurn", std::move(body)));
}

awaitable<CustomerRemoteTurn> CustomerServerService::revertRemoteProject(std::string projectId, std::string commit,
                                                                         std::string requestKey) {
  Json body{{"projectId", projectId}, {"commit", commit}, {"requestKey", requestKey}};
  auto reply = co_await call("customerRemote", "revert", std::move(body));
  co_return CustomerRemoteTurn::fromJson(reply);
}

awaitable<CustomerRemoteHistory> CustomerServerService::remoteHistory(std::string projectId) {
  Json body{{"projectId", projectId}};
  co_return CustomerRemoteHistory::fromJson(co_await call("customerRemote", "history", std::move(body)));
}

// --- Knowledge documents ----------------------------------------------------------------

awaitable<CustomerKnowledge> CustomerServerService::loadKnowledge(std::string projectId) {
  Json body{{"projectId", projectId}};
  co_return CustomerKnowledge::fromJson(co_await call("customerKnowledge", "load", std::move(body)));
}

awaitable<CustomerKnowledge> CustomerServerService::saveKnowledge(std::string projectId, std::string documentId,
                                                                  std::string summary, std::string content,
                                                                  long long version,
                                                                  std::optional<std::string> sourceRevisionId) {
  Json body{{"projectId", projectId}, {"documentId", documentId}, {"summary", summary},
            {"content", content},     {"version", version},       {"sourceRevisionId", nullptr}};
  if (sourceRevisionId) body["sourceRevisionId"] = *sourceRevisionId;
  co_return CustomerKnowledge::fromJson(co_await call("customerKnowledge", "save", std::move(body)));
}

awaitable<CustomerKnowledge> CustomerServerService::publishKnowledge(std::string projectId,
                                                                     std::vector<std::string> documentIds,
                                                                     long long version) {
  Json body{{"projectId", projectId}, {"documentIds", documentIds}, {"version", version}};
  auto reply = co_await call("customerKnowledge", "publish", std::move(body));
  co_return CustomerKnowledge::fromJson(reply);
}

// --- Team workspaces --------------------------------------------------------------------

awaitable<Json> CustomerServerService::ideWorkspaceCall(std::string method, Json body) {
  const auto user = authenticatedUserId();
  if (!user) throw StateError("AUTHENTICATION_REQUIRED");
  CustomerCallOptions options;
  options.expectedUserId = user;
  auto reply = co_await call("customerIdeWorkspace", std::move(method), std::move(body), std::move(options));
  if (authenticatedUserId() != user || jsonText(reply, "userId") != user)
    throw StateError("WORKSPACE_IDENTITY_CHANGED");
  co_return reply;
}

awaitable<Json> CustomerServerService::ideMembersCall(std::string method, Json body) {
  const auto user = authenticatedUserId();
  if (!user) throw StateError("AUTHENTICATION_REQUIRED");
  const auto workspaceKey = jsonText(body, "workspaceKey");
  CustomerCallOptions options;
  options.expectedUserId = user;
  auto reply = co_await call("customerIdeMembers", std::move(method), std::move(body), std::move(options));
  const bool sameUser = !reply.contains("userId") || jsonText(reply, "userId") == user;
  const bool sameWorkspace =
      !workspaceKey || !reply.contains("workspaceId") || jsonText(reply, "workspaceId") == workspaceKey;
  if (authenticatedUserId() != user || !sameUser || !sameWorkspace) throw StateError("WORKSPACE_IDENTITY_CHANGED");
  co_return reply;
}

awaitable<CustomerIdeWorkspaces> CustomerServerService::listIdeWorkspaces() {
  if (auto early = takeEarly(earlyWorkspaces_)) co_return co_await early->get();
  co_return CustomerIdeWorkspaces::fromJson(co_await ideWorkspaceCall("listMine", Json::object()));
}

awaitable<CustomerIdeWorkspaces> CustomerServerService::createIdeWorkspace(std::string name, std::string requestKey) {
  Json body{{"name", name}, {"requestKey", requestKey}};
  auto reply = co_await ideWorkspaceCall("create", std::move(body));
  co_return CustomerIdeWorkspaces::fromJson(reply);
}

awaitable<CustomerIdeWorkspaces> CustomerServerService::selectIdeWorkspace(std::string workspaceKey,
                                                                           long long expectedRevision) {
  Json body{{"workspaceKey", workspaceKey}, {"expectedRevision", expectedRevision}};
  auto reply = co_await ideWorkspaceCall("switchWorkspace", std::move(body));
  auto catalogue = CustomerIdeWorkspaces::fromJson(reply);
  if (catalogue.selectedWorkspaceId) workspaceSwitches_.emit(*catalogue.selectedWorkspaceId);
  co_return catalogue;
}

awaitable<CustomerIdeMembers> CustomerServerService::ideMembers(std::string workspaceKey) {
  Json body{{"workspaceKey", workspaceKey}};
  co_return CustomerIdeMembers::fromJson(co_await ideMembersCall("members", std::move(body)));
}

awaitable<CustomerIdeMembers> CustomerServerService::inviteIdeMembers(std::string workspaceKey,
                                                                      std::vector<std::string> emails, std::string role,
                                                                      std::string requestKey) {
  Json body{{"workspaceKey", workspaceKey}, {"emails", emails}, {"role", role}, {"requestKey", requestKey}};
  auto reply = co_await ideMembersCall("invite", std::move(body));
  co_return CustomerIdeMembers::fromJson(reply);
}

awaitable<CustomerIdeMembers> CustomerServerService::resendIdeInvitation(std::string workspaceKey,
                                                                         std::string invitationKey,
                                                                         long long expectedVersion) {
  Json body{{"workspaceKey", workspaceKey}, {"invitationKey", invitationKey}, {"expectedVersion", expectedVersion}};
  auto reply = co_await ideMembersCall("resend", std::move(body));
  co_return CustomerIdeMembers::fromJson(reply);
}

awaitable<void> CustomerServerService::cancelIdeInvitation(std::string workspaceKey, std::string invitationKey,
                                                           long long expectedVersion) {
  Json body{{"workspaceKey", workspaceKey}, {"invitationKey", invitationKey}, {"expectedVersion", expectedVersion}};
  co_await ideMembersCall("cancelInvitation", std::move(body));
}

awaitable<void> CustomerServerService::setIdeMember(std::string workspaceKey, std::string userId,
                                                    long long expectedVersion, std::string role, bool enabled) {
  Json body{{"workspaceKey", workspaceKey},
            {"userId", userId},
            {"expectedVersion", expectedVersion},
            {"role", role},
            {"enabled", enabled}};
  co_await ideMembersCall("setMember", std::move(body));
}

awaitable<CustomerIdeInvitations> CustomerServerService::ideInvitations() {
  co_return CustomerIdeInvitations::fromJson(co_await ideMembersCall("invitationsForMe", Json::object()));
}

awaitable<void> CustomerServerService::acceptIdeInvitation(std::string invitationKey) {
  Json body{{"invitationKey", invitationKey}};
  co_await ideMembersCall("acceptInvitation", std::move(body));
}

// --- Workspace knowledge publication ----------------------------------------------------

awaitable<Json> CustomerServerService::ideKnowledgeCall(std::string method, std::string workspaceKey,
                                                        std::string projectKey, Json extra,
                                                        std::string expectedUserId) {
  if (authenticatedUserId() != expectedUserId) throw StateError("WORKSPACE_IDENTITY_CHANGED");
  Json body{{"workspaceKey", workspaceKey}, {"projectKey", projectKey}};
  for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = std::move(it.value());
  CustomerCallOptions options;
  options.expectedUserId = expectedUserId;
  auto reply = co_await call("customerIdeKnowledge", std::move(method), std::move(body), std::move(options));
  if (authenticatedUserId() != expectedUserId || jsonText(reply, "userId") != expectedUserId ||
      jsonText(reply, "workspaceId") != workspaceKey || jsonText(reply, "projectId") != projectKey) {
    throw StateError("WORKSPACE_IDENTITY_CHANGED");
  }
  co_return reply;
}

awaitable<Json> CustomerServerService::ideKnowledgeState(std::string workspaceKey, std::string projectKey,
                                                         std::string expectedUserId) {
  return ideKnowledgeCall("state", std::move(workspaceKey), std::move(projectKey), Json::object(),
                          std::move(expectedUserId));
}

awaitable<Json> CustomerServerService::prepareIdeKnowledge(std::string workspaceKey, std::string projectKey,
                                                           std::string projectName,
                                                           std::vector<std::map<std::string, std::string>> documents,
                                                           long long expectedVersion, std::string requestKey,
                                                           std::string expectedUserId) {
  Json list = Json::array();
  for (const auto& document : documents) {
    Json entry = Json::object();
    for (const auto& [key, value] : document) entry[key] = value;
    list.push_back(std::move(entry));
  }
  Json extra{{"projectName", projectName},
             {"documents", std::move(list)},
             {"expectedVersion", expectedVersion},
             {"requestKey", requestKey}};
  return ideKnowledgeCall("prepare", std::move(workspaceKey), std::move(projectKey), std::move(extra),
                          std::move(expectedUserId));
}

awaitable<Json> CustomerServerService::publishIdeKnowledge(std::string workspaceKey, std::string projectKey,
                                                           long long expectedVersion, std::string draftKey,
                                                           std::string expectedUserId) {
  return ideKnowledgeCall("publish", std::move(workspaceKey), std::move(projectKey),
                          Json{{"expectedVersion", expectedVersion}, {"draftKey", draftKey}},
                          std::move(expectedUserId));
}

awaitable<Json> CustomerServerService::revokeIdeKnowledge(std::string workspaceKey, std::string projectKey,
                                                          long long expectedVersion, std::string expectedUserId) {
  return ideKnowledgeCall("revoke", std::move(workspaceKey), std::move(projectKey),
                          Json{{"expectedVersion", expectedVersion}}, std::move(expectedUserId));
}

// --- IDE-AI -----------------------------------------------------------------------------

awaitable<Json> CustomerServerService::ideAiTurn(std::string requestKey, Json request, platform::CancelSignal cancel) {
  // The abort handle is also pulled by a restart with the session and by disposal.
  platform::CancelSignal abort;
  auto registration = registerIdeAiAbort(abort);
  auto forward = cancel.onCancel([abort]() mutable { abort.cancel(); });
  CustomerCallOptions options;
  options.abort = abort;
  // Built member by member: a braced list would copy the request, which can be a megabyte.
  Json body = Json::object();
  body["requestKey"] = requestKey;
  body["request"] = std::move(request);
  try {
    co_return co_await call("customerIdeAi", "turn", std::move(body), std::move(options));
  } catch (const platform::HttpTimeoutError&) {
    abort.cancel();  // nothing may still be waiting on the wire for this turn
    throw;
  }
}

}  // namespace tarvik
