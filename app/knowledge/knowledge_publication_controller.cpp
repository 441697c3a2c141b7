#include "app/knowledge/knowledge_publication_controller.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"

#include <sodium.h>

#include <array>

namespace tarvik {

namespace {

constexpr const char* kRunError = "게시 정보를 확인하지 못했어요. 연결 또는 권한을 확인한 뒤 다시 시도해 주세요.";
constexpr const char* kPrepareError = "검토본을 준비하지 못했어요. 선택한 문서를 유지했어요. 다시 시도해 주세요.";
constexpr const char* kReviewError = "검토본이 만료되거나 변경됐어요. 새 검토본을 준비해 주세요.";
constexpr const char* kOpenError = "공개 문서를 열지 못했어요. 다시 시도해 주세요.";
constexpr const char* kCopyError = "주소를 복사하지 못했어요. 다시 시도해 주세요.";

// 24 secure random bytes as 48 lower-case hexadecimal digits.
std::string newRequestKey() {
  std::array<unsigned char, 24> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(48);
  for (const auto b : bytes) {
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 0xF]);
  }
  return key;
}

}  // namespace

KnowledgePublicationController::KnowledgePublicationController(std::vector<KnowledgePublicationDocument> documents,
                                                               std::shared_ptr<KnowledgePublicationPort> port,
                                                               std::string projectName, platform::Clock& clock)
    : documents_(std::move(documents)), port_(std::move(port)), projectName_(std::move(projectName)), clock_(clock) {
  if (sodium_init() < 0) throw platform::StateError("SODIUM_UNAVAILABLE", "libsodium could not start");
  std::set<std::string> ids;
  for (const auto& document : documents_) {
    (void)document.toRequest();
    if (!ids.insert(*document.id).second) throw platform::FormatError("Duplicate publication document");
    if (!document.internalRecommended) selected_.insert(*document.id);
  }
}

KnowledgePublicationController::~KnowledgePublicationController() {
  if (!disposed_) dispose();
}

bool KnowledgePublicationController::current() const { return !disposed_ && port_->isCurrent(); }

bool KnowledgePublicationController::idle() const {
  return current() && !busy_ && !pendingPublish_ && !pendingRevoke_;
}

bool KnowledgePublicationController::reviewUnexpired(const KnowledgePublicationState& review) const {
  if (!review.draftExpiresAt) return false;
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wallNow());
  return review.draftExpiresAt->instant > now;
}

bool KnowledgePublicationController::reviewed() const {
  return review_ && review_->draftKey && acknowledgedDraftKey_ == review_->draftKey && state_ &&
         state_->version == review_->version && state_->draftKey == review_->draftKey && reviewUnexpired(*review_);
}

bool KnowledgePublicationController::canPrepare() const { return idle() && state_ && !selected_.empty(); }
bool KnowledgePublicationController::canPublish() const { return idle() && reviewed(); }
bool KnowledgePublicationController::canRevoke() const { return idle() && state_ && state_->publicUrl; }

bool KnowledgePublicationController::runIsCurrent(std::uint64_t generation) const {
  return !disposed_ && port_->isCurrent() && generation_ == generation;
}

bool KnowledgePublicationController::tryAccept(const KnowledgePublicationState& next) {
  try {
    accept(next);
    return true;
  } catch (const platform::FormatError&) {
    return false;
  }
}

void KnowledgePublicationController::accept(const KnowledgePublicationState& next) {
  if (state_ && (next.userId != state_->userId || next.workspaceId != state_->workspaceId ||
                 next.projectId != state_->projectId || next.version < state_->version)) {
    throw platform::FormatError("Publication identity or version changed");
  }
  state_ = next;
  if (!(review_ && review_->draftKey == next.draftKey && review_->version == next.version)) {
    review_.reset();
    acknowledgedDraftKey_.reset();
  }
}

bool KnowledgePublicationController::isPublished(const KnowledgePublicationState& reply,
                                                 const PendingPublish& pending) const {
  return reply.version == pending.expectedVersion + 1 && reply.publicUrl && reply.published &&
         reply.published->sameContent(pending.draft);
}

awaitable<bool> KnowledgePublicationController::run(Operation operation) {
  if (disposed_ || !port_->isCurrent() || busy_) co_return false;
  const std::uint64_t generation = ++generation_;
  busy_ = true;
  error_.reset();
  notifyListeners();
  const auto weak = weak_.weak();
  const auto port = port_;
  bool result = false;
  bool threw = false;
  try {
    result = co_await perform(operation, generation);
  } catch (const std::exception&) {
    threw = true;
  }
  if (!weak) co_return false;
  if (threw) {
    if (runIsCurrent(generation)) error_ = kRunError;
    result = false;
  }
  if (!disposed_ && generation_ == generation) {
    busy_ = false;
    if (port->isCurrent()) notifyListeners();
  }
  co_return result;
}

awaitable<bool> KnowledgePublicationController::perform(Operation operation, std::uint64_t generation) {
  switch (operation) {
    case Operation::load: {
      const bool loaded = co_await loadRun(generation);
      co_return loaded;
    }
    case Operation::prepare: {
      const bool prepared = co_await prepareRun(generation);
      co_return prepared;
    }
    case Operation::publish: {
      PendingPublish pending{.draftKey = *review_->draftKey, .draft = *review_->draft, .expectedVersion = review_->version};
      const bool published = co_await publishRun(generation, std::move(pending));
      co_return published;
    }
    case Operation::revoke: {
      PendingRevoke pending{.publicUrl = *state_->publicUrl, .expectedVersion = state_->version};
      const bool revoked = co_await revokeRun(generation, std::move(pending));
      co_return revoked;
    }
    case Operation::retry: {
      const bool settled = co_await retryRun(generation);
      co_return settled;
    }
  }
  co_return false;
}

awaitable<bool> KnowledgePublicationController::loadRun(std::uint64_t generation) {
  const auto weak = weak_.weak();
  const auto port = port_;
  KnowledgePublicationState loaded = co_await port->load();
  if (!weak || !runIsCurrent(generation)) co_return false;
  accept(loaded);
  co_return true;
}

awaitable<bool> KnowledgePublicationController::prepareRun(std::uint64_t generation) {
  const auto weak = weak_.weak();
  const auto port = port_;
  const PendingRequest request = *pendingRequest_;
  std::optional<KnowledgePublicationState> reply;
  try {
    reply = co_await port->prepare(projectName_, request.documents, request.expectedVersion, request.requestKey);
  } catch (const std::exception&) {
    reply.reset();
  }
  if (!weak || !runIsCurrent(generation)) co_return false;
  if (reply && reply->draft && reply->draftKey && reply->version == request.expectedVersion + 1) {
    std::set<std::string> ids;
    for (const auto& document : reply->draft->documents) ids.insert(document.id.value_or(""));
    if (ids == selected_) {
      if (tryAccept(*reply)) {
        review_ = *reply;
        acknowledgedDraftKey_.reset();
        pendingRequest_.reset();
        co_return true;
      }
    }
  }
  // Read the state again: a moved version means the request is stale and gets a new key.
  std::optional<KnowledgePublicationState> reread;
  try {
    reread = co_await port->load();
  } catch (const std::exception&) {
    reread.reset();
  }
  if (!weak) co_return false;
  if (reread) {
    if (!runIsCurrent(generation)) co_return false;
    if (tryAccept(*reread) && reread->version != request.expectedVersion) pendingRequest_.reset();
  }
  if (runIsCurrent(generation)) error_ = kPrepareError;
  co_return false;
}

awaitable<bool> KnowledgePublicationController::publishRun(std::uint64_t generation, PendingPublish pending) {
  const auto weak = weak_.weak();
  const auto port = port_;
  pendingPublish_ = pending;
  std::optional<KnowledgePublicationState> reply;
  try {
    reply = co_await port->publish(pending.expectedVersion, pending.draftKey);
  } catch (const std::exception&) {
    reply.reset();
  }
  if (!weak || !runIsCurrent(generation)) co_return false;
  if (reply && isPublished(*reply, pending)) {
    if (tryAccept(*reply)) {
      pendingPublish_.reset();
      notice_ = KnowledgePublicationNotice::published;
      co_return true;
    }
  }
  std::optional<KnowledgePublicationState> reread;
  try {
    reread = co_await port->load();
  } catch (const std::exception&) {
    reread.reset();
  }
  if (!weak) co_return false;
  if (reread) {
    if (!runIsCurrent(generation)) co_return false;
    if (!tryAccept(*reread)) reread.reset();
  }
  if (!reread) {
    if (runIsCurrent(generation)) notice_ = KnowledgePublicationNotice::uncertain;
    co_return false;
  }
  pendingPublish_.reset();
  if (isPublished(*reread, pending)) {
    notice_ = KnowledgePublicationNotice::published;
    co_return true;
  }
  notice_ = reread->version == pending.expectedVersion && reread->draftKey == pending.draftKey
                ? KnowledgePublicationNotice::failed
                : KnowledgePublicationNotice::changed;
  co_return false;
}

awaitable<bool> KnowledgePublicationController::revokeRun(std::uint64_t generation, PendingRevoke pending) {
  const auto weak = weak_.weak();
  const auto port = port_;
  pendingRevoke_ = pending;
  std::optional<KnowledgePublicationState> reply;
  try {
    reply = co_await port->revoke(pending.expectedVersion);
  } catch (const std::exception&) {
    reply.reset();
  }
  if (!weak || !runIsCurrent(generation)) co_return false;
  if (reply && !reply->publicUrl && reply->version == pending.expectedVersion + 1) {
    if (tryAccept(*reply)) {
      pendingRevoke_.reset();
      notice_ = KnowledgePublicationNotice::revoked;
      co_return true;
    }
  }
  std::optional<KnowledgePublicationState> reread;
  try {
    reread = co_await port->load();
  } catch (const std::exception&) {
    reread.reset();
  }
  if (!weak) co_return false;
  if (reread) {
    if (!runIsCurrent(generation)) co_return false;
    if (!tryAccept(*reread)) reread.reset();
  }
  if (!reread) {
    if (runIsCurrent(generation)) notice_ = KnowledgePublicationNotice::revokeUncertain;
    co_return false;
  }
  pendingRevoke_.reset();
  if (!reread->publicUrl) {
    notice_ = KnowledgePublicationNotice::revoked;
    co_return true;
  }
  notice_ = reread->version == pending.expectedVersion && reread->publicUrl == pending.publicUrl
                ? KnowledgePublicationNotice::revokeFailed
                : KnowledgePublicationNotice::changed;
  co_return false;
}

awaitable<bool> KnowledgePublicationController::retryRun(std::uint64_t generation) {
  const auto weak = weak_.weak();
  const auto port = port_;
  if (pendingPublish_) {
    PendingPublish pending = *pendingPublish_;
    const bool published = co_await publishRun(generation, std::move(pending));
    co_return published;
  }
  if (!pendingRevoke_) co_return false;
  PendingRevoke pending = *pendingRevoke_;
  // A failing read or a refused state reaches the run's own error handling and leaves
  // the pending revocation in place.
  KnowledgePublicationState reread = co_await port->load();
  if (!weak || !runIsCurrent(generation)) co_return false;
  accept(reread);
  if (!reread.publicUrl) {
    pendingRevoke_.reset();
    notice_ = KnowledgePublicationNotice::revoked;
    co_return true;
  }
  if (reread.version == pending.expectedVersion && reread.publicUrl == pending.publicUrl) {
    const bool revoked = co_await revokeRun(generation, std::move(pending));
    co_return revoked;
  }
  pendingRevoke_.reset();
  notice_ = KnowledgePublicationNotice::changed;
  co_return false;
}

awaitable<bool> KnowledgePublicationController::load() {
  const bool loaded = co_await run(Operation::load);
  co_return loaded;
}

void KnowledgePublicationController::select(const std::string& id, bool include) {
  if (!idle()) return;
  const bool known = std::any_of(documents_.begin(), documents_.end(),
                                 [&](const KnowledgePublicationDocument& d) { return d.id == id; });
  if (!known) return;
  if (include) {
    selected_.insert(id);
  } else {
    selected_.erase(id);
  }
  review_.reset();
  acknowledgedDraftKey_.reset();
  pendingRequest_.reset();
  error_.reset();
  notifyListeners();
}

awaitable<bool> KnowledgePublicationController::prepare() {
  if (!canPrepare()) co_return false;
  if (!pendingRequest_) {
    PendingRequest request{.requestKey = newRequestKey(), .expectedVersion = state_->version};
    for (const auto& document : documents_) {
      if (selected_.contains(*document.id)) request.documents.push_back(document);
    }
    pendingRequest_ = std::move(request);
  }
  const bool prepared = co_await run(Operation::prepare);
  co_return prepared;
}

bool KnowledgePublicationController::acknowledgeReview(const std::string& draftKey) {
  if (current() && !busy_ && review_ && state_ && review_->draftKey == draftKey && state_->draftKey == draftKey &&
      review_->version == state_->version && reviewUnexpired(*review_)) {
    acknowledgedDraftKey_ = draftKey;
    notifyListeners();
    return true;
  }
  if (current()) {
    error_ = kReviewError;
    notifyListeners();
  }
  return false;
}

awaitable<bool> KnowledgePublicationController::publish() {
  if (!canPublish()) co_return false;
  const bool published = co_await run(Operation::publish);
  co_return published;
}

awaitable<bool> KnowledgePublicationController::revoke() {
  if (!canRevoke()) co_return false;
  const bool revoked = co_await run(Operation::revoke);
  co_return revoked;
}

awaitable<bool> KnowledgePublicationController::retryUncertain() {
  if (!pendingPublish_ && !pendingRevoke_) co_return false;
  const bool settled = co_await run(Operation::retry);
  co_return settled;
}

awaitable<bool> KnowledgePublicationController::openPublished() {
  if (!current() || !state_ || !state_->publicUrl) co_return false;
  const auto weak = weak_.weak();
  const auto port = port_;
  std::string address = *state_->publicUrl;
  bool opened = false;
  bool threw = false;
  try {
    opened = co_await port->open(std::move(address));
  } catch (const std::exception&) {
    threw = true;
  }
  if (!weak || !current()) co_return false;
  if (threw || !opened) {
    error_ = kOpenError;
  } else {
    error_.reset();
  }
  notifyListeners();
  co_return !threw && opened;
}

awaitable<bool> KnowledgePublicationController::copyPublished() {
  if (!current() || !state_ || !state_->publicUrl) co_return false;
  const auto weak = weak_.weak();
  const auto port = port_;
  std::string address = *state_->publicUrl;
  bool threw = false;
  try {
    co_await port->copy(std::move(address));
  } catch (const std::exception&) {
    threw = true;
  }
  if (!weak || !current()) co_return false;
  if (threw) {
    error_ = kCopyError;
  } else {
    error_.reset();
  }
  notifyListeners();
  co_return !threw;
}

void KnowledgePublicationController::dismissNotice() {
  if (disposed_) return;
  notice_.reset();
  notifyListeners();
}

void KnowledgePublicationController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  engine::ChangeNotifier::dispose();
}

}  // namespace tarvik
