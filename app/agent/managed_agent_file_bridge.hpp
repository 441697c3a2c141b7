#pragma once

#include "app/contracts/agent_runtime.hpp"
#include "app/workspace/file_workspace_gate.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/wait_list.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

class FileEditLockRegistry;

/// Whose request a managed session's tool request is, and whether it is still current.
struct ManagedAgentRequestContext {
  std::string ownerId;
  std::string projectRoot;
  std::string sessionId;
  std::string taskId;
  /// Edits wait for the user's decision.
  bool requireFileApproval = false;
  /// Fails when the session or its project is no longer current; none: always current.
  std::function<awaitable<void>()> requireCurrent;
  /// The user turn during which the context was made.
  int turnNumber = 0;
};

enum class ManagedEditPhase { pending, applying, applied, rejected, held, failed };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ManagedEditPhase> {
  static constexpr std::string_view type = "ManagedEditPhase";
  static constexpr std::array<std::string_view, 6> values{"pending", "applying", "applied",
                                                          "rejected", "held",    "failed"};
};

namespace tarvik {

/// One proposed file edit of a managed session.
struct ManagedFileProposal {
  std::string id;
  ManagedAgentRequestContext context;
  WorkspaceFileReview review;
  std::shared_ptr<FileEditRequested> request;
  platform::SharedResult<bool> decision;
  ManagedEditPhase phase = ManagedEditPhase::pending;
  std::optional<std::string> message;

  /// Waits for the user: in phase pending and not yet decided.
  bool pending() const { return phase == ManagedEditPhase::pending && !decision.isReady(); }
};

/// The one way managed agent sessions read and change a project root. Reads return the
/// file's text as the gate resolves it (never a secret-bearing file or one holding a
/// credential); writes, deletes and renames become proposals that the gate reviewed,
/// wait for the user when the session asks for file approval, and are applied under edit
/// leases through the reviewed operation only, and only if no reviewed path changed.
class ManagedAgentFileBridge : public engine::ChangeNotifier {
 public:
  static constexpr std::size_t kReadLimit = 1024 * 1024;

  using BeforeApply = std::function<awaitable<void>(const ManagedAgentRequestContext&, std::vector<std::string>)>;
  using ExclusiveRunner = std::function<awaitable<FileEditResult>(const ManagedAgentRequestContext&,
                                                                  std::function<awaitable<FileEditResult>()>)>;

  /// `gate` and `leases` must outlive the bridge. An empty `ownerId` is an `ArgumentError`.
  ManagedAgentFileBridge(FileWorkspaceGate& gate, FileEditLockRegistry& leases, std::string ownerId,
                         BeforeApply beforeApply, ExclusiveRunner exclusive);
  ~ManagedAgentFileBridge() override;

  /// Never throws: every outcome settles `request`.
  awaitable<void> handle(ManagedAgentRequestContext context, AgentEvent request);
  std::vector<ManagedFileProposal> proposals() const;
  bool decide(const std::string& proposalId, bool allow);
  /// Refuses the session's waiting proposals, waits for its running requests and releases
  /// its edit leases; later requests of the session fail.
  awaitable<void> stop(ManagedAgentRequestContext context);
  awaitable<void> close();
  void dispose() override;

 private:
  struct Proposal;
  awaitable<void> handleOne(ManagedAgentRequestContext context, AgentEvent request);
  awaitable<void> read(const ManagedAgentRequestContext& context, std::shared_ptr<FileReadRequested> request);
  awaitable<void> edit(const ManagedAgentRequestContext& context, std::shared_ptr<FileEditRequested> request,
                       std::shared_ptr<Proposal>& created);
  awaitable<FileEditResult> applyReviewed(std::shared_ptr<Proposal> proposal);
  awaitable<void> beforeApply(std::shared_ptr<Proposal> proposal);
  awaitable<void> require(const ManagedAgentRequestContext& context);
  void checkOwnership(const ManagedAgentRequestContext& context) const;
  void changed();

  FileWorkspaceGate& gate_;
  FileEditLockRegistry& leases_;
  std::string ownerId_;
  BeforeApply beforeApply_;
  ExclusiveRunner exclusive_;
  std::filesystem::path canonicalRoot_;
  std::vector<std::shared_ptr<Proposal>> proposals_;
  std::set<std::string> stopped_;
  std::map<std::string, int> inFlight_;
  std::set<std::string> handling_;
  platform::WaitList settled_;
  std::uint64_t counter_ = 0;
  bool closed_ = false;
  bool disposed_ = false;
};

}  // namespace tarvik
