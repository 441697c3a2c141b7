#pragma once

#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_workspace_records.hpp"
#include "app/cloud/login_challenge.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/stream.hpp"
#include "platform/async/task_set.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Options of one call of the cloud API.
struct CustomerCallOptions {
  /// Aborts the request when cancelled (the IDE-AI turn).
  std::optional<platform::CancelSignal> abort;
  /// Sends the session's bearer token and allows one token refresh after a 401.
  bool authenticated = true;
  /// The call is refused before anything is sent unless this is the signed-in user.
  std::optional<std::string> expectedUserId;
};

/// The interface of the cloud client. This base stands for a program without a
/// configured cloud service: every operation fails with `CustomerServiceUnavailable`.
class UnconfiguredCustomerService {
 public:
  virtual ~UnconfiguredCustomerService();

  /// POST `endpoint`/`method` with `body`; the decoded reply object.
  virtual awaitable<Json> call(std::string endpoint, std::string method, Json body, CustomerCallOptions options = {});

  virtual std::optional<std::string> authenticatedUserId() const;
  virtual std::optional<std::string> basePreviewUrl() const;

  /// The stored session's snapshot, or none when nobody is signed in.
  virtual awaitable<std::optional<CustomerSnapshot>> restore();
  /// Resumes an e-mail sign-in that was pending when the program last ended.
  virtual awaitable<std::optional<LoginChallenge>> restorePendingLogin();
  virtual awaitable<LoginChallenge> beginLogin(LoginProvider provider, std::string email);
  /// The sign-in's result: one snapshot on success, or an error; ends with the sign-in.
  virtual platform::Stream<CustomerSnapshot> watchLogin(const LoginChallenge& challenge);
  virtual awaitable<void> cancelLogin(LoginChallenge challenge);
  virtual awaitable<std::optional<CustomerSnapshot>> completeLoginFromLink(std::string uri);
  virtual awaitable<void> signOut();
  virtual awaitable<void> deleteAccount(std::string confirmationEmail);
  /// Waits for running calls, stores the session, then runs `action` with every new call
  /// held back (the update installer's restart).
  virtual awaitable<void> restartWithSession(std::function<awaitable<void>()> action);

  virtual void analyticsActivity();
  virtual void analyticsForeground(bool active);

  virtual awaitable<void> dispose();

  // --- Conversations of an app ---------------------------------------------------------
  virtual awaitable<std::vector<CustomerConversation>> conversations(std::string projectId);
  virtual awaitable<CustomerConversation> conversation(std::string projectId, std::string id);
  /// `id` is made by the caller.
  virtual awaitable<CustomerConversation> createConversation(std::string projectId, std::string id);
  virtual awaitable<void> deleteConversation(std::string projectId, std::string id);
  virtual awaitable<void> pinConversation(std::string projectId, std::string id, bool pinned);
  virtual awaitable<void> renameConversation(std::string projectId, std::string id, std::string title);

  // --- Builds and revisions --------------------------------------------------------------
  // The four submissions send a request key that stays the same for a repeated identical
  // submission, then follow the job with `waitForBuild`. They end with the snapshot after
  // the build, `CustomerBuildFailed`, `CustomerAiTokenLimit`, or `CustomerBuildCancelled`
  // (cancelled, overtaken by a sign-in change, or still unfinished after 30 minutes).
  virtual awaitable<CustomerSnapshot> edit(std::string projectId, std::string instruction);
  virtual awaitable<CustomerSnapshot> editConversation(std::string projectId, std::string conversationId,
                                                       std::string instruction);
  virtual awaitable<CustomerSnapshot> customize(std::string projectId, std::string description);
  virtual awaitable<CustomerSnapshot> customizeConversation(std::string projectId, std::string conversationId,
                                                            std::string description);
  /// Polls the job every second until it ends; transient poll failures are retried with a
  /// growing pause (2 to 10 s), the sixth in a row is passed on.
  virtual awaitable<CustomerSnapshot> waitForBuild(std::string jobId);
  /// Cancels the followed build. During a submission (no job id yet) nothing is sent and
  /// the submission cancels its job once the server names it.
  virtual awaitable<void> cancelBuild();
  virtual awaitable<CustomerSnapshot> restoreRevision(std::string projectId, std::string revisionId);
  virtual awaitable<CustomerSnapshot> startFromBase();
  virtual awaitable<CustomerSnapshot> share(std::string projectId, bool enabled);
  virtual awaitable<CustomerSnapshot> deleteProject(std::string projectId, std::string confirmationName);
  /// The files of a revision, by path.
  virtual awaitable<std::map<std::string, std::string>> sourceFiles(std::string projectId, std::string revisionId);

  // --- Account ---------------------------------------------------------------------------
  /// Saves the account's data where the user chooses; the saved file's URI, or none when
  /// the user cancelled.
  virtual awaitable<std::optional<std::string>> exportData();
  virtual awaitable<void> saveNotifications(bool enabled);
  /// A fresh snapshot after the profile was saved.
  virtual awaitable<CustomerSnapshot> saveProfile(std::string displayName, std::string businessName);
  /// None unless the service has a company budget configured.
  virtual awaitable<std::optional<CustomerCompanyUsage>> companyUsage();
  virtual awaitable<std::optional<CustomerCompanyUsageReport>> companyUsageReport();
  /// One call of the feedback board; the reply unchanged.
  virtual awaitable<Json> feedback(std::string method, Json body);

  // --- Full-stack remote apps ------------------------------------------------------------
  virtual awaitable<CustomerRemoteSnapshot> remoteSnapshot();
  virtual awaitable<CustomerRemoteTurn> createRemoteProject(std::string name, std::string requestKey);
  virtual awaitable<CustomerRemoteSnapshot> deleteRemoteProject(std::string projectId, std::string confirmationName);
  virtual awaitable<CustomerRemoteSession> openRemoteSession(std::string projectId, std::string requestKey);
  virtual awaitable<CustomerRemoteSession> remoteSessionStatus(std::string sessionId);
  virtual awaitable<CustomerRemoteSession> closeRemoteSession(std::string sessionId);
  virtual awaitable<CustomerRemoteTurn> sendRemoteTurn(std::string projectId, std::string instruction,
                                                       std::string requestKey,
                                                       std::optional<std::string> conversationId);
  virtual awaitable<CustomerRemoteTurn> remoteTurnStatus(std::string turnId, long long afterSeq);
  virtual awaitable<CustomerRemoteTurn> cancelRemoteTurn(std::string turnId);
  virtual awaitable<CustomerRemoteTurn> revertRemoteProject(std::string projectId, std::string commit,
                                                            std::string requestKey);
  virtual awaitable<CustomerRemoteHistory> remoteHistory(std::string projectId);

  // --- Knowledge documents of an app -----------------------------------------------------
  virtual awaitable<CustomerKnowledge> loadKnowledge(std::string projectId);
  virtual awaitable<CustomerKnowledge> saveKnowledge(std::string projectId, std::string documentId, std::string summary,
                                                     std::string content, long long version,
                                                     std::optional<std::string> sourceRevisionId);
  virtual awaitable<CustomerKnowledge> publishKnowledge(std::string projectId, std::vector<std::string> documentIds,
                                                        long long version);

  // --- Team workspaces -------------------------------------------------------------------
  // Need a signed-in user ("AUTHENTICATION_REQUIRED" otherwise, without a request) and fail
  // with "WORKSPACE_IDENTITY_CHANGED" when the user changed meanwhile or the reply is about
  // another user or workspace.
  virtual awaitable<CustomerIdeWorkspaces> listIdeWorkspaces();
  virtual awaitable<CustomerIdeWorkspaces> createIdeWorkspace(std::string name, std::string requestKey);
  virtual awaitable<CustomerIdeWorkspaces> selectIdeWorkspace(std::string workspaceKey, long long expectedRevision);
  virtual awaitable<CustomerIdeMembers> ideMembers(std::string workspaceKey);
  virtual awaitable<CustomerIdeMembers> inviteIdeMembers(std::string workspaceKey, std::vector<std::string> emails,
                                                         std::string role, std::string requestKey);
  virtual awaitable<CustomerIdeMembers> resendIdeInvitation(std::string workspaceKey, std::string invitationKey,
                                                            long long expectedVersion);
  virtual awaitable<void> cancelIdeInvitation(std::string workspaceKey, std::string invitationKey,
                                              long long expectedVersion);
  virtual awaitable<void> setIdeMember(std::string workspaceKey, std::string userId, long long expectedVersion,
                                       std::string role, bool enabled);
  virtual awaitable<CustomerIdeInvitations> ideInvitations();
  virtual awaitable<void> acceptIdeInvitation(std::string invitationKey);

  // --- Workspace knowledge publication ---------------------------------------------------
  // Refused without a request unless `expectedUserId` is the signed-in user; the reply must
  // name the same user, workspace and project ("WORKSPACE_IDENTITY_CHANGED" otherwise).
  virtual awaitable<Json> ideKnowledgeState(std::string workspaceKey, std::string projectKey,
                                            std::string expectedUserId);
  /// `documents` are text-to-text maps.
  virtual awaitable<Json> prepareIdeKnowledge(std::string workspaceKey, std::string projectKey, std::string projectName,
                                              std::vector<std::map<std::string, std::string>> documents,
                                              long long expectedVersion, std::string requestKey,
                                              std::string expectedUserId);
  virtual awaitable<Json> publishIdeKnowledge(std::string workspaceKey, std::string projectKey,
                                              long long expectedVersion, std::string draftKey,
                                              std::string expectedUserId);
  virtual awaitable<Json> revokeIdeKnowledge(std::string workspaceKey, std::string projectKey,
                                             long long expectedVersion, std::string expectedUserId);

  // --- IDE-AI ----------------------------------------------------------------------------
  /// One IDE-AI turn. When `cancel` fires the request is aborted (its connection closed)
  /// and the call fails with `CustomerIdeAiException("IDE_AI_CANCELLED")`; a time-out
  /// abandons the request and is passed on.
  virtual awaitable<Json> ideAiTurn(std::string requestKey, Json request, platform::CancelSignal cancel);

  // --- Its users' ends -------------------------------------------------------------------
  /// Runs `work` that winds a user of this service down after that user has gone, such as
  /// the close of a gate removed from the screen. The service outlives its users' ends;
  /// its own end stops what is left.
  void startWindDown(const boost::asio::any_io_executor& executor, awaitable<void> work);

 private:
  std::unique_ptr<platform::TaskSet> windDowns_;
};

}  // namespace tarvik
