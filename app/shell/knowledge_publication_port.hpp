#pragma once

#include "app/knowledge/publication/knowledge_publication.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class ProjectRegistry;
class UnconfiguredCustomerService;

/// Whether an address from the cloud's answer may be opened or copied: "https" with a
/// host, or "http" to a loopback host when the cloud itself is on loopback; no user
/// information, blanks or control characters. Every other scheme is refused.
bool isOpenableKnowledgeLink(const std::string& uri, bool loopbackCloud);
/// Whether an API base address names this machine ("localhost", 127.0.0.0/8 or "::1").
bool isLoopbackApiBase(const std::string& apiBase);

/// The development environment's publication port for one project folder of one team
/// workspace. A publication must never land elsewhere: before and after every wait it
/// re-checks that the user, the workspace and the project it was bound to are still
/// current, and it checks the service's answer names them. A lost binding fails with
/// `StateError` "WORKSPACE_IDENTITY_CHANGED"; a project whose stored identity changed
/// since the port's first call with "PROJECT_IDENTITY_CHANGED". Never retries.
///
/// Loop thread only. Operations keep the port alive while they run; the cloud client and
/// the registry must outlive it.
class WorkspaceKnowledgePort final : public KnowledgePublicationPort,
                                     public std::enable_shared_from_this<WorkspaceKnowledgePort> {
 public:
  struct Binding {
    UnconfiguredCustomerService* cloud = nullptr;
    std::shared_ptr<ProjectRegistry> registry{};
    std::string folderPath{};
    std::string userId{};
    std::string workspaceId{};
    /// Whether the binding of whoever made the port still holds.
    std::function<bool()> workspaceActive{};
    /// Hands an address to the system's browser; none: nothing can be opened.
    std::function<awaitable<bool>(std::string)> openExternal{};
    std::function<awaitable<void>(std::string)> setClipboard{};
    /// The cloud runs on this machine, so its plain-http addresses may be opened.
    bool loopbackCloud = false;
  };

  static std::shared_ptr<WorkspaceKnowledgePort> create(Binding binding);

  bool isCurrent() const override;
  awaitable<KnowledgePublicationState> load() override;
  awaitable<KnowledgePublicationState> prepare(std::string projectName,
                                               std::vector<KnowledgePublicationDocument> documents,
                                               std::int64_t expectedVersion, std::string requestKey) override;
  awaitable<KnowledgePublicationState> publish(std::int64_t expectedVersion, std::string draftKey) override;
  awaitable<KnowledgePublicationState> revoke(std::int64_t expectedVersion) override;
  /// False for an address `isOpenableKnowledgeLink` refuses, without starting anything.
  awaitable<bool> open(std::string uri) override;
  /// An address `isOpenableKnowledgeLink` refuses is an `ArgumentError` "uri" and never
  /// reaches the clipboard.
  awaitable<void> copy(std::string uri) override;
  void close() override;

  const Binding& binding() const { return binding_; }
  bool closed() const { return closed_; }

 private:
  explicit WorkspaceKnowledgePort(Binding binding) : binding_(std::move(binding)) {}

  enum class Call { state, prepare, publish, revoke };
  struct CallArguments {
    std::string projectName{};
    std::vector<KnowledgePublicationDocument> documents{};
    std::int64_t expectedVersion = 0;
    std::string key{};
  };
  awaitable<KnowledgePublicationState> checkedCall(Call call, CallArguments arguments);
  void requireCurrent() const;

  Binding binding_;
  bool closed_ = false;
  std::optional<std::string> projectIdentity_;
};

}  // namespace tarvik
