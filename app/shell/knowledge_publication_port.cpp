#include "app/shell/knowledge_publication_port.hpp"

#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/projects/project_registry.hpp"
#include "platform/base/errors.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <map>

namespace tarvik {

namespace {

constexpr const char* kKnowledgeWorkspaceChanged = "WORKSPACE_IDENTITY_CHANGED";
constexpr const char* kKnowledgeProjectChanged = "PROJECT_IDENTITY_CHANGED";

bool isKnowledgeLoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 written as a dotted address, never a name that merely starts with "127.".
  return host.rfind("127.", 0) == 0 && std::count(host.begin(), host.end(), '.') == 3 &&
         std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

}  // namespace

bool isOpenableKnowledgeLink(const std::string& uri, bool loopbackCloud) {
  // The opener gets the address as one argument; blanks and control characters could
  // still make a desktop handler read it as more than one.
  if (std::any_of(uri.begin(), uri.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
      })) {
    return false;
  }
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed || parsed->has_userinfo()) return false;
  const std::string scheme = parsed->scheme();
  const std::string host = parsed->host();
  if (host.empty()) return false;
  if (scheme == "https") return true;
  return scheme == "http" && loopbackCloud && isKnowledgeLoopbackHost(host);
}

bool isLoopbackApiBase(const std::string& apiBase) {
  const auto parsed = boost::urls::parse_uri(apiBase);
  return parsed && isKnowledgeLoopbackHost(std::string(parsed->host()));
}

std::shared_ptr<WorkspaceKnowledgePort> WorkspaceKnowledgePort::create(Binding binding) {
  if (!binding.cloud) throw platform::ArgumentError("binding.cloud", "must be given");
  if (!binding.registry) throw platform::ArgumentError("binding.registry", "must be given");
  return std::shared_ptr<WorkspaceKnowledgePort>(new WorkspaceKnowledgePort(std::move(binding)));
}

bool WorkspaceKnowledgePort::isCurrent() const {
  if (closed_) return false;
  if (!binding_.workspaceActive || !binding_.workspaceActive()) return false;
  if (binding_.cloud->authenticatedUserId() != binding_.userId) return false;
  const auto entry = binding_.registry->find(binding_.folderPath);
  if (!entry) return false;
  return !projectIdentity_ || entry->id == projectIdentity_;
}

void WorkspaceKnowledgePort::requireCurrent() const {
  if (!isCurrent()) throw platform::StateError(kKnowledgeWorkspaceChanged);
}

awaitable<KnowledgePublicationState> WorkspaceKnowledgePort::checkedCall(Call call, CallArguments arguments) {
  auto self = shared_from_this();
  requireCurrent();
  // Refused documents fail here, before anything is sent.
  std::vector<std::map<std::string, std::string>> documents;
  for (const auto& document : arguments.documents) {
    const auto request = document.toRequest();
    documents.push_back({{"id", request["id"].get<std::string>()},
                         {"title", request["title"].get<std::string>()},
                         {"content", request["content"].get<std::string>()}});
  }
  auto identityResult = binding_.registry->identityFor(binding_.folderPath);
  const std::string identity = co_await identityResult.get();
  requireCurrent();
  if (projectIdentity_ && *projectIdentity_ != identity) throw platform::StateError(kKnowledgeProjectChanged);
  projectIdentity_ = identity;

  auto& cloud = *binding_.cloud;
  const auto& workspace = binding_.workspaceId;
  Json reply;
  switch (call) {
    case Call::state:
      reply = co_await cloud.ideKnowledgeState(workspace, identity, binding_.userId);
      break;
    case Call::prepare:
      reply = co_await cloud.prepareIdeKnowledge(workspace, identity, std::move(arguments.projectName),
                                                 std::move(documents), arguments.expectedVersion,
                                                 std::move(arguments.key), binding_.userId);
      break;
    case Call::publish:
      reply = co_await cloud.publishIdeKnowledge(workspace, identity, arguments.expectedVersion,
                                                 std::move(arguments.key), binding_.userId);
      break;
    case Call::revoke:
      reply = co_await cloud.revokeIdeKnowledge(workspace, identity, arguments.expectedVersion, binding_.userId);
      break;
  }
  requireCurrent();
  auto state = KnowledgePublicationState::fromJson(reply);
  if (state.userId != binding_.userId || state.workspaceId != workspace || state.projectId != identity) {
    throw platform::StateError(kKnowledgeWorkspaceChanged);
  }
  co_return state;
}

awaitable<KnowledgePublicationState> WorkspaceKnowledgePort::load() {
  return checkedCall(Call::state, {});
}

awaitable<KnowledgePublicationState> WorkspaceKnowledgePort::prepare(
    std::string projectName, std::vector<KnowledgePublicationDocument> documents, std::int64_t expectedVersion,
    std::string requestKey) {
  return checkedCall(Call::prepare, {.projectName = std::move(projectName),
                                     .documents = std::move(documents),
                                     .expectedVersion = expectedVersion,
                                     .key = std::move(requestKey)});
}

awaitable<KnowledgePublicationState> WorkspaceKnowledgePort::publish(std::int64_t expectedVersion,
                                                                     std::string draftKey) {
  return checkedCall(Call::publish, {.expectedVersion = expectedVersion, .key = std::move(draftKey)});
}

awaitable<KnowledgePublicationState> WorkspaceKnowledgePort::revoke(std::int64_t expectedVersion) {
  return checkedCall(Call::revoke, {.expectedVersion = expectedVersion});
}

awaitable<bool> WorkspaceKnowledgePort::open(std::string uri) {
  auto self = shared_from_this();
  requireCurrent();
  if (!isOpenableKnowledgeLink(uri, binding_.loopbackCloud) || !binding_.openExternal) co_return false;
  const bool opened = co_await binding_.openExternal(std::move(uri));
  co_return opened;
}

awaitable<void> WorkspaceKnowledgePort::copy(std::string uri) {
  auto self = shared_from_this();
  requireCurrent();
  if (!isOpenableKnowledgeLink(uri, binding_.loopbackCloud)) {
    throw platform::ArgumentError("uri", "not an https address of the publication");
  }
  if (binding_.setClipboard) co_await binding_.setClipboard(std::move(uri));
}

void WorkspaceKnowledgePort::close() {
  closed_ = true;
}

}  // namespace tarvik
