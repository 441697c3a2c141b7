#pragma once

#include "app/knowledge/publication/knowledge_publication.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik {

/// The outcome of a publication step to announce.
enum class KnowledgePublicationNotice {
  published,
  revoked,
  /// The service still shows the bundle public at the same version and address.
  revokeFailed,
  /// The outcome of a revocation could not be read back.
  revokeUncertain,
  /// The service shows the same version and draft: nothing was published.
  failed,
  /// The outcome of a publication could not be read back.
  uncertain,
  /// Someone else changed the publication meanwhile.
  changed,
};

/// The state machine behind publishing one project's knowledge documents: loads the
/// service's state, keeps the selection, prepares a masked review draft, records that it
/// was read, publishes it and makes the bundle private again. Operations run one at a
/// time; results of a superseded run, of a disposed controller or of a port that stopped
/// being current are dropped. After any failure the state is read again, so that an
/// operation that did not happen, one whose reply was lost and a state someone else
/// changed are told apart. Service failures never escape: they become `notice` values or
/// Korean `error` texts. Loop thread only.
class KnowledgePublicationController final : public engine::ChangeNotifier {
 public:
  struct PendingRequest {
    std::vector<KnowledgePublicationDocument> documents{};
    std::string requestKey{};
    std::int64_t expectedVersion = 0;
  };
  struct PendingPublish {
    std::string draftKey{};
    KnowledgePublicationSnapshot draft{};
    std::int64_t expectedVersion = 0;
  };
  struct PendingRevoke {
    std::string publicUrl{};
    std::int64_t expectedVersion = 0;
  };

  /// Throws `FormatError` "Invalid publication document" for a document that is not valid
  /// and "Duplicate publication document" for two of one id.
  KnowledgePublicationController(std::vector<KnowledgePublicationDocument> documents,
                                 std::shared_ptr<KnowledgePublicationPort> port, std::string projectName,
                                 platform::Clock& clock);
  ~KnowledgePublicationController() override;

  const std::vector<KnowledgePublicationDocument>& documents() const { return documents_; }
  /// A copy taken now.
  std::set<std::string> selected() const { return selected_; }
  const std::optional<KnowledgePublicationState>& state() const { return state_; }
  const std::optional<KnowledgePublicationState>& review() const { return review_; }
  bool hasPendingPublish() const { return pendingPublish_.has_value(); }
  bool hasPendingRevoke() const { return pendingRevoke_.has_value(); }
  /// The request a retried preparation sends again, key included.
  const std::optional<PendingRequest>& pendingRequest() const { return pendingRequest_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  std::optional<KnowledgePublicationNotice> notice() const { return notice_; }

  bool current() const;
  bool reviewed() const;
  bool canPrepare() const;
  bool canPublish() const;
  bool canRevoke() const;

  awaitable<bool> load();
  void select(const std::string& id, bool include);
  awaitable<bool> prepare();
  bool acknowledgeReview(const std::string& draftKey);
  awaitable<bool> publish();
  awaitable<bool> revoke();
  awaitable<bool> retryUncertain();
  awaitable<bool> openPublished();
  awaitable<bool> copyPublished();
  void dismissNotice();
  void dispose() override;

 private:
  enum class Operation { load, prepare, publish, revoke, retry };

  awaitable<bool> run(Operation operation);
  awaitable<bool> perform(Operation operation, std::uint64_t generation);
  awaitable<bool> loadRun(std::uint64_t generation);
  awaitable<bool> prepareRun(std::uint64_t generation);
  awaitable<bool> publishRun(std::uint64_t generation, PendingPublish pending);
  awaitable<bool> revokeRun(std::uint64_t generation, PendingRevoke pending);
  awaitable<bool> retryRun(std::uint64_t generation);
  bool runIsCurrent(std::uint64_t generation) const;
  void accept(const KnowledgePublicationState& next);
  /// `accept`, or false (nothing changed) for another identity's or an older state.
  bool tryAccept(const KnowledgePublicationState& next);
  bool isPublished(const KnowledgePublicationState& reply, const PendingPublish& pending) const;
  bool reviewUnexpired(const KnowledgePublicationState& review) const;
  bool idle() const;

  std::vector<KnowledgePublicationDocument> documents_;
  std::shared_ptr<KnowledgePublicationPort> port_;
  std::string projectName_;
  platform::Clock& clock_;
  std::set<std::string> selected_;
  std::optional<KnowledgePublicationState> state_;
  std::optional<KnowledgePublicationState> review_;
  std::optional<std::string> acknowledgedDraftKey_;
  std::optional<PendingRequest> pendingRequest_;
  std::optional<PendingPublish> pendingPublish_;
  std::optional<PendingRevoke> pendingRevoke_;
  bool busy_ = false;
  std::optional<std::string> error_;
  std::optional<KnowledgePublicationNotice> notice_;
  bool disposed_ = false;
  std::uint64_t generation_ = 0;
  platform::WeakPtrFactory<KnowledgePublicationController> weak_{this};
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::KnowledgePublicationNotice> {
  static constexpr std::string_view type = "KnowledgePublicationNotice";
  static constexpr std::array<std::string_view, 7> values{"published", "revoked", "revokeFailed", "revokeUncertain",
                                                          "failed",    "uncertain", "changed"};
};
