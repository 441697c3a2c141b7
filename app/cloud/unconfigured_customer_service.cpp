#include "app/cloud/unconfigured_customer_service.hpp"

#include "app/cloud/customer_errors.hpp"

namespace tarvik {

UnconfiguredCustomerService::~UnconfiguredCustomerService() = default;

void UnconfiguredCustomerService::startWindDown(const boost::asio::any_io_executor& executor, awaitable<void> work) {
  if (!windDowns_) windDowns_ = std::make_unique<platform::TaskSet>(executor, "customer.service");
  windDowns_->spawn(std::move(work));
}

awaitable<Json> UnconfiguredCustomerService::call(std::string, std::string, Json, CustomerCallOptions) {
  throw CustomerServiceUnavailable();
  co_return Json();
}

std::optional<std::string> UnconfiguredCustomerService::authenticatedUserId() const { return std::nullopt; }

std::optional<std::string> UnconfiguredCustomerService::basePreviewUrl() const { return std::nullopt; }

awaitable<std::optional<CustomerSnapshot>> UnconfiguredCustomerService::restore() {
  throw CustomerServiceUnavailable();
  co_return std::nullopt;
}

awaitable<std::optional<LoginChallenge>> UnconfiguredCustomerService::restorePendingLogin() {
  throw CustomerServiceUnavailable();
  co_return std::nullopt;
}

awaitable<LoginChallenge> UnconfiguredCustomerService::beginLogin(LoginProvider, std::string) {
  throw CustomerServiceUnavailable();
  co_return LoginChallenge{};
}

platform::Stream<CustomerSnapshot> UnconfiguredCustomerService::watchLogin(const LoginChallenge&) {
  platform::Stream<CustomerSnapshot> stream;
  stream.addError(std::make_exception_ptr(CustomerServiceUnavailable()));
  stream.close();
  return stream;
}

awaitable<void> UnconfiguredCustomerService::cancelLogin(LoginChallenge) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<std::optional<CustomerSnapshot>> UnconfiguredCustomerService::completeLoginFromLink(std::string) {
  throw CustomerServiceUnavailable();
  co_return std::nullopt;
}

awaitable<void> UnconfiguredCustomerService::signOut() {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<void> UnconfiguredCustomerService::deleteAccount(std::string) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<void> UnconfiguredCustomerService::restartWithSession(std::function<awaitable<void>()>) {
  throw CustomerServiceUnavailable();
  co_return;
}

void UnconfiguredCustomerService::analyticsActivity() {}

void UnconfiguredCustomerService::analyticsForeground(bool) {}

awaitable<void> UnconfiguredCustomerService::dispose() { co_return; }

awaitable<std::vector<CustomerConversation>> UnconfiguredCustomerService::conversations(std::string) {
  throw CustomerServiceUnavailable();
  co_return std::vector<CustomerConversation>{};
}

awaitable<CustomerConversation> UnconfiguredCustomerService::conversation(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerConversation{};
}

awaitable<CustomerConversation> UnconfiguredCustomerService::createConversation(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerConversation{};
}

awaitable<void> UnconfiguredCustomerService::deleteConversation(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<void> UnconfiguredCustomerService::pinConversation(std::string, std::string, bool) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<void> UnconfiguredCustomerService::renameConversation(std::string, std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::edit(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::editConversation(std::string, std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::customize(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::customizeConversation(std::string, std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::waitForBuild(std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<void> UnconfiguredCustomerService::cancelBuild() {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::restoreRevision(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::startFromBase() {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::share(std::string, bool) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::deleteProject(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<std::map<std::string, std::string>> UnconfiguredCustomerService::sourceFiles(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return std::map<std::string, std::string>{};
}

awaitable<std::optional<std::string>> UnconfiguredCustomerService::exportData() {
  throw CustomerServiceUnavailable();
  co_return std::optional<std::string>{};
}

awaitable<void> UnconfiguredCustomerService::saveNotifications(bool) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<CustomerSnapshot> UnconfiguredCustomerService::saveProfile(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerSnapshot{};
}

awaitable<std::optional<CustomerCompanyUsage>> UnconfiguredCustomerService::companyUsage() {
  throw CustomerServiceUnavailable();
  co_return std::optional<CustomerCompanyUsage>{};
}

awaitable<std::optional<CustomerCompanyUsageReport>> UnconfiguredCustomerService::companyUsageReport() {
  throw CustomerServiceUnavailable();
  co_return std::optional<CustomerCompanyUsageReport>{};
}

awaitable<Json> UnconfiguredCustomerService::feedback(std::string, Json) {
  throw CustomerServiceUnavailable();
  co_return Json{};
}

awaitable<CustomerRemoteSnapshot> UnconfiguredCustomerService::remoteSnapshot() {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteSnapshot{};
}

awaitable<CustomerRemoteTurn> UnconfiguredCustomerService::createRemoteProject(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteTurn{};
}

awaitable<CustomerRemoteSnapshot> UnconfiguredCustomerService::deleteRemoteProject(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteSnapshot{};
}

awaitable<CustomerRemoteSession> UnconfiguredCustomerService::openRemoteSession(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteSession{};
}

awaitable<CustomerRemoteSession> UnconfiguredCustomerService::remoteSessionStatus(std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteSession{};
}

awaitable<CustomerRemoteSession> UnconfiguredCustomerService::closeRemoteSession(std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteSession{};
}

awaitable<CustomerRemoteTurn> UnconfiguredCustomerService::sendRemoteTurn(std::string, std::string, std::string,
                                                                          std::optional<std::string>) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteTurn{};
}

awaitable<CustomerRemoteTurn> UnconfiguredCustomerService::remoteTurnStatus(std::string, long long) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteTurn{};
}

awaitable<CustomerRemoteTurn> UnconfiguredCustomerService::cancelRemoteTurn(std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteTurn{};
}

awaitable<CustomerRemoteTurn> UnconfiguredCustomerService::revertRemoteProject(std::string, std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteTurn{};
}

awaitable<CustomerRemoteHistory> UnconfiguredCustomerService::remoteHistory(std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerRemoteHistory{};
}

awaitable<CustomerKnowledge> UnconfiguredCustomerService::loadKnowledge(std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerKnowledge{};
}

awaitable<CustomerKnowledge> UnconfiguredCustomerService::saveKnowledge(std::string, std::string, std::string,
                                                                        std::string, long long,
                                                                        std::optional<std::string>) {
  throw CustomerServiceUnavailable();
  co_return CustomerKnowledge{};
}

awaitable<CustomerKnowledge> UnconfiguredCustomerService::publishKnowledge(std::string, std::vector<std::string>,
                                                                           long long) {
  throw CustomerServiceUnavailable();
  co_return CustomerKnowledge{};
}

awaitable<CustomerIdeWorkspaces> UnconfiguredCustomerService::listIdeWorkspaces() {
  throw CustomerServiceUnavailable();
  co_return CustomerIdeWorkspaces{};
}

awaitable<CustomerIdeWorkspaces> UnconfiguredCustomerService::createIdeWorkspace(std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerIdeWorkspaces{};
}

awaitable<CustomerIdeWorkspaces> UnconfiguredCustomerService::selectIdeWorkspace(std::string, long long) {
  throw CustomerServiceUnavailable();
  co_return CustomerIdeWorkspaces{};
}

awaitable<CustomerIdeMembers> UnconfiguredCustomerService::ideMembers(std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerIdeMembers{};
}

awaitable<CustomerIdeMembers> UnconfiguredCustomerService::inviteIdeMembers(std::string, std::vector<std::string>,
                                                                            std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return CustomerIdeMembers{};
}

awaitable<CustomerIdeMembers> UnconfiguredCustomerService::resendIdeInvitation(std::string, std::string, long long) {
  throw CustomerServiceUnavailable();
  co_return CustomerIdeMembers{};
}

awaitable<void> UnconfiguredCustomerService::cancelIdeInvitation(std::string, std::string, long long) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<void> UnconfiguredCustomerService::setIdeMember(std::string, std::string, long long, std::string, bool) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<CustomerIdeInvitations> UnconfiguredCustomerService::ideInvitations() {
  throw CustomerServiceUnavailable();
  co_return CustomerIdeInvitations{};
}

awaitable<void> UnconfiguredCustomerService::acceptIdeInvitation(std::string) {
  throw CustomerServiceUnavailable();
  co_return;
}

awaitable<Json> UnconfiguredCustomerService::ideKnowledgeState(std::string, std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return Json{};
}

awaitable<Json> UnconfiguredCustomerService::prepareIdeKnowledge(std::string, std::string, std::string,
                                                                 std::vector<std::map<std::string, std::string>>,
                                                                 long long, std::string, std::string) {
  throw CustomerServiceUnavailable();
  co_return Json{};
}

awaitable<Json> UnconfiguredCustomerService::publishIdeKnowledge(std::string, std::string, long long, std::string,
                                                                 std::string) {
  throw CustomerServiceUnavailable();
  co_return Json{};
}

awaitable<Json> UnconfiguredCustomerService::revokeIdeKnowledge(std::string, std::string, long long, std::string) {
  throw CustomerServiceUnavailable();
  co_return Json{};
}

awaitable<Json> UnconfiguredCustomerService::ideAiTurn(std::string, Json, platform::CancelSignal) {
  throw CustomerServiceUnavailable();
  co_return Json{};
}

}  // namespace tarvik
