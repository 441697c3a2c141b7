#pragma once

#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_api_client.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/live.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/net/http_client.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class TaskSet;
}  // namespace tarvik::platform

namespace tarvik {

class CustomerSessionKeeper;
class CustomerSignIn;
class DesktopProductAnalytics;

namespace detail {
/// Work begun ahead of its first caller, kept for the session it began in.
template <class T>
struct EarlyAnswer {
  std::uint64_t generation = 0;
  platform::SharedResult<T> result;
};
}  // namespace detail

/// The environment of the client beyond what the service itself is given.
struct CustomerServiceEnvironment {
  boost::asio::any_io_executor executor;
  platform::Clock* clock = nullptr;
  platform::HttpClientOptions http;
  /// The loopback port of browser sign-in (another free port when it is taken).
  std::uint16_t loginPort = 41873;
};

/// The one client of the cloud API. Every request passes through `call`, which adds the
/// session's bearer token and the one shared token refresh with a single retry after a
/// 401; the HTTP side is `CustomerApiClient`, the token session `CustomerSessionKeeper`,
/// browser and e-mail sign-in `CustomerSignIn`. It also owns product analytics.
///
/// Loop thread only. Call and await `dispose()` before destroying it: detached work
/// (sign-in callbacks, approval polls, analytics) is wound down there.
class CustomerServerService : public UnconfiguredCustomerService {
 public:
  static constexpr std::string_view kApplicationVersion = "0.1.26";

  CustomerServerService(CustomerServiceEnvironment environment,
                        std::unique_ptr<AnalyticsInstallationStore> analyticsInstallationStore,
                        std::string apiBaseAddress, std::unique_ptr<CustomerSessionStore> offlineAccountStore,
                        std::function<void()> aiLimitCallback, std::unique_ptr<CustomerSessionStore> pendingLoginStore,
                        std::unique_ptr<CustomerSessionStore> sessionStore,
                        std::optional<std::string> webOrigin = std::nullopt);
  ~CustomerServerService() override;

  awaitable<Json> call(std::string endpoint, std::string method, Json body, CustomerCallOptions options = {}) override;

  std::optional<std::string> authenticatedUserId() const override;
  std::optional<std::string> basePreviewUrl() const override;
  const std::string& apiBaseAddress() const { return api_->apiBase(); }
  const std::optional<std::string>& webOrigin() const { return webOrigin_; }

  awaitable<std::optional<CustomerSnapshot>> restore() override;
  /// Begins the restore of the stored session now, before anyone asks: the next `restore()`
  /// of the same session takes its outcome (waiting for it while it runs) instead of asking
  /// the cloud again. Returns the outcome's handle; a second call returns the same one.
  platform::SharedResult<std::optional<CustomerSnapshot>> startRestore();
  /// Asks for the IDE workspace list now; the next `listIdeWorkspaces()` of the same session
  /// takes the answer (or its failure) instead of asking again.
  platform::SharedResult<CustomerIdeWorkspaces> startIdeWorkspaceList();
  awaitable<std::optional<LoginChallenge>> restorePendingLogin() override;
  awaitable<LoginChallenge> beginLogin(LoginProvider provider, std::string email) override;
  platform::Stream<CustomerSnapshot> watchLogin(const LoginChallenge& challenge) override;
  awaitable<void> cancelLogin(LoginChallenge challenge) override;
  awaitable<std::optional<CustomerSnapshot>> completeLoginFromLink(std::string uri) override;
  awaitable<void> signOut() override;
  awaitable<void> deleteAccount(std::string confirmationEmail) override;
  awaitable<void> restartWithSession(std::function<awaitable<void>()> action) override;

  void analyticsActivity() override;
  void analyticsForeground(bool active) override;

  awaitable<void> dispose() override;

  /// The idempotency key of a submission: the same kind and body get the same key until
  /// either changes or the session ends.
  std::string requestKey(std::string_view kind, const Json& body);

  /// Registers an abort handle of a running IDE-AI turn; it is cancelled before a restart
  /// with the session and at disposal. The subscription unregisters it.
  platform::Subscription registerIdeAiAbort(platform::CancelSignal abort);

  /// The loopback port the current browser sign-in listens on, if any.
  std::optional<std::uint16_t> callbackPort() const;

  awaitable<std::vector<CustomerConversation>> conversations(std::string projectId) override;
  awaitable<CustomerConversation> conversation(std::string projectId, std::string id) override;
  awaitable<CustomerConversation> createConversation(std::string projectId, std::string id) override;
  awaitable<void> deleteConversation(std::string projectId, std::string id) override;
  awaitable<void> pinConversation(std::string projectId, std::string id, bool pinned) override;
  awaitable<void> renameConversation(std::string projectId, std::string id, std::string title) override;

  awaitable<CustomerSnapshot> edit(std::string projectId, std::string instruction) override;
  awaitable<CustomerSnapshot> editConversation(std::string projectId, std::string conversationId,
                                               std::string instruction) override;
  awaitable<CustomerSnapshot> customize(std::string projectId, std::string description) override;
  awaitable<CustomerSnapshot> customizeConversation(std::string projectId, std::string conversationId,
                                                    std::string description) override;
  awaitable<CustomerSnapshot> waitForBuild(std::string jobId) override;
  awaitable<void> cancelBuild() override;
  awaitable<CustomerSnapshot> restoreRevision(std::string projectId, std::string revisionId) override;
  awaitable<CustomerSnapshot> startFromBase() override;
  awaitable<CustomerSnapshot> share(std::string projectId, bool enabled) override;
  awaitable<CustomerSnapshot> deleteProject(std::string projectId, std::string confirmationName) override;
  awaitable<std::map<std::string, std::string>> sourceFiles(std::string projectId, std::string revisionId) override;

  awaitable<std::optional<std::string>> exportData() override;
  awaitable<void> saveNotifications(bool enabled) override;
  awaitable<CustomerSnapshot> saveProfile(std::string displayName, std::string businessName) override;
  awaitable<std::optional<CustomerCompanyUsage>> companyUsage() override;
  awaitable<std::optional<CustomerCompanyUsageReport>> companyUsageReport() override;
  awaitable<Json> feedback(std::string method, Json body) override;

  awaitable<CustomerRemoteSnapshot> remoteSnapshot() override;
  awaitable<CustomerRemoteTurn> createRemoteProject(std::string name, std::string requestKey) override;
  awaitable<CustomerRemoteSnapshot> deleteRemoteProject(std::string projectId, std::string confirmationName) override;
  awaitable<CustomerRemoteSession> openRemoteSession(std::string projectId, std::string requestKey) override;
  awaitable<CustomerRemoteSession> remoteSessionStatus(std::string sessionId) override;
  awaitable<CustomerRemoteSession> closeRemoteSession(std::string sessionId) override;
  awaitable<CustomerRemoteTurn> sendRemoteTurn(std::string projectId, std::string instruction, std::string requestKey,
                                               std::optional<std::string> conversationId) override;
  awaitable<CustomerRemoteTurn> remoteTurnStatus(std::string turnId, long long afterSeq) override;
  awaitable<CustomerRemoteTurn> cancelRemoteTurn(std::string turnId) override;
  awaitable<CustomerRemoteTurn> revertRemoteProject(std::string projectId, std::string commit,
                                                    std::string requestKey) override;
  awaitable<CustomerRemoteHistory> remoteHistory(std::string projectId) override;

  awaitable<CustomerKnowledge> loadKnowledge(std::string projectId) override;
  awaitable<CustomerKnowledge> saveKnowledge(std::string projectId, std::string documentId, std::string summary,
                                             std::string content, long long version,
                                             std::optional<std::string> sourceRevisionId) override;
  awaitable<CustomerKnowledge> publishKnowledge(std::string projectId, std::vector<std::string> documentIds,
                                                long long version) override;

  awaitable<CustomerIdeWorkspaces> listIdeWorkspaces() override;
  awaitable<CustomerIdeWorkspaces> createIdeWorkspace(std::string name, std::string requestKey) override;
  /// Emits the id of the team workspace the service switched the account to, after each
  /// switch it accepted.
  awaitable<CustomerIdeWorkspaces> selectIdeWorkspace(std::string workspaceKey, long long expectedRevision) override;
  /// The team-workspace switches this client made: whoever shows the account's apps reads
  /// them again (`snapshot`), since each workspace keeps its own.
  platform::Broadcast<std::string>& workspaceSwitches() { return workspaceSwitches_; }
  /// The account with the apps of the workspace it works in now.
  awaitable<CustomerSnapshot> snapshot();
  awaitable<CustomerIdeMembers> ideMembers(std::string workspaceKey) override;
  awaitable<CustomerIdeMembers> inviteIdeMembers(std::string workspaceKey, std::vector<std::string> emails,
                                                 std::string role, std::string requestKey) override;
  awaitable<CustomerIdeMembers> resendIdeInvitation(std::string workspaceKey, std::string invitationKey,
                                                    long long expectedVersion) override;
  awaitable<void> cancelIdeInvitation(std::string workspaceKey, std::string invitationKey,
                                      long long expectedVersion) override;
  awaitable<void> setIdeMember(std::string workspaceKey, std::string userId, long long expectedVersion,
                               std::string role, bool enabled) override;
  awaitable<CustomerIdeInvitations> ideInvitations() override;
  awaitable<void> acceptIdeInvitation(std::string invitationKey) override;

  awaitable<Json> ideKnowledgeState(std::string workspaceKey, std::string projectKey,
                                    std::string expectedUserId) override;
  awaitable<Json> prepareIdeKnowledge(std::string workspaceKey, std::string projectKey, std::string projectName,
                                      std::vector<std::map<std::string, std::string>> documents,
                                      long long expectedVersion, std::string requestKey,
                                      std::string expectedUserId) override;
  awaitable<Json> publishIdeKnowledge(std::string workspaceKey, std::string projectKey, long long expectedVersion,
                                      std::string draftKey, std::string expectedUserId) override;
  awaitable<Json> revokeIdeKnowledge(std::string workspaceKey, std::string projectKey, long long expectedVersion,
                                     std::string expectedUserId) override;

  awaitable<Json> ideAiTurn(std::string requestKey, Json request, platform::CancelSignal cancel) override;

  /// The desktop's save step of the account export: asks the user where to save (default
  /// name "tarvik-account.json") and writes the text as UTF-8; the saved file's URI, or none
  /// when the user cancelled. Without one, the export fails with `CustomerServiceUnavailable`.
  using AccountExportSaver = std::function<awaitable<std::optional<std::string>>(std::string text)>;
  void setAccountExportSaver(AccountExportSaver saver) { saveAccountExport_ = std::move(saver); }

  /// The text the account export saves: {"formatVersion": 1, "account": reply}, indented
  /// by two spaces.
  static std::string accountExportText(const Json& reply);

 private:
  awaitable<Json> request(std::string endpoint, std::string method, Json body, CustomerCallOptions options,
                          bool refreshAllowed);
  using Live = platform::Live<CustomerServerService>;
  static awaitable<void> runRefresh(Live self, platform::SharedResult<void> result);
  awaitable<std::optional<CustomerSnapshot>> restoreStored();
  template <class T>
  using Early = detail::EarlyAnswer<T>;
  template <class T>
  platform::SharedResult<T> startEarly(std::optional<Early<T>>& slot, std::function<awaitable<T>(Live)> work);
  /// The early work of `slot`, taken out of it; none when there is none or its session ended.
  std::optional<platform::SharedResult<std::optional<CustomerSnapshot>>> takeEarly(
      std::optional<Early<std::optional<CustomerSnapshot>>>& slot);
  std::optional<platform::SharedResult<CustomerIdeWorkspaces>> takeEarly(std::optional<Early<CustomerIdeWorkspaces>>& slot);
  awaitable<void> saveLoginTokens(Json reply, std::uint64_t loginGeneration);
  void spawn(awaitable<void> task);
  awaitable<CustomerSnapshot> submitBuild(std::string method, Json body);
  /// Forgets the followed build job and the submission's request key.
  void forgetBuild();
  awaitable<Json> ideWorkspaceCall(std::string method, Json body);
  awaitable<Json> ideMembersCall(std::string method, Json body);
  awaitable<Json> ideKnowledgeCall(std::string method, std::string workspaceKey, std::string projectKey, Json extra,
                                   std::string expectedUserId);

  CustomerServiceEnvironment environment_;
  platform::Clock& clock_;
  std::unique_ptr<AnalyticsInstallationStore> analyticsStore_;
  std::unique_ptr<CustomerApiClient> api_;
  std::optional<std::string> webOrigin_;
  std::unique_ptr<CustomerSessionKeeper> session_;
  std::unique_ptr<CustomerSignIn> signIn_;
  std::unique_ptr<platform::TaskSet> tasks_;

  std::optional<platform::SharedResult<void>> pendingRefresh_;
  std::optional<Early<std::optional<CustomerSnapshot>>> earlyRestore_;
  std::optional<Early<CustomerIdeWorkspaces>> earlyWorkspaces_;
  int inFlight_ = 0;
  platform::WaitList inFlightSettled_;
  std::optional<platform::SharedResult<void>> restartGate_;
  std::uint64_t nextAbortId_ = 1;
  std::map<std::uint64_t, platform::CancelSignal> ideAiAborts_;
  std::optional<std::string> operationSignature_;
  std::optional<std::string> operationKey_;
  std::unique_ptr<DesktopProductAnalytics> analytics_;
  bool disposed_ = false;
  /// The one followed build job, and the count of cancels (advanced only by `cancelBuild`).
  AccountExportSaver saveAccountExport_;
  std::optional<std::string> buildJobId_;
  std::uint64_t buildCancels_ = 0;
  platform::Broadcast<std::string> workspaceSwitches_;
  platform::WeakPtrFactory<CustomerServerService> weak_{this};
};

}  // namespace tarvik
