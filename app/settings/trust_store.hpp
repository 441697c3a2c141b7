#pragma once

#include "app/contracts/launch_posture.hpp"
#include "app/contracts/repository_key.hpp"
#include "app/settings/trust_record.hpp"
#include "app/workspace/repository_resolver.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class PreferencesStore;
}
namespace tarvik::engine {
template <class T>
class ValueNotifier;
}

namespace tarvik {

/// The user's trust decision per repository, kept as one JSON object under one
/// preference. It holds nothing of its own: every call reads the preference afresh.
/// Stored text that is not a JSON object reads as no records; an unreadable entry is
/// skipped and dropped at the next write. Writes run one at a time on one lane, each
/// rewriting the whole map. Keys compare exactly. Loop thread only.
class WorkspaceTrustStore {
 public:
  static constexpr std::string_view kPreferenceKey = "tarvik.workspace_trust.v1";

  /// `preferences` must outlive the store.
  explicit WorkspaceTrustStore(platform::PreferencesStore& preferences) : preferences_(&preferences) {}

  /// The recorded state; `untrusted` without a record.
  awaitable<WorkspaceTrust> trustOf(RepositoryKey key) const;
  awaitable<std::optional<WorkspaceTrustRecord>> recordFor(RepositoryKey key) const;
  /// Every readable record, newest first.
  awaitable<std::vector<WorkspaceTrustRecord>> records() const;
  /// Records the decision now, replacing the key's record. Without `remoteUrl` the earlier
  /// record's remote is kept. A write the preferences store refuses fails with
  /// `StateError` and leaves the stored map and the revision as they were.
  awaitable<WorkspaceTrustRecord> record(RepositoryKey key, WorkspaceTrust state, TrustReason reason,
                                         std::optional<std::string> remoteUrl = std::nullopt) const;
  /// Trusts a folder the program has just created, when it is the root of its own
  /// repository; whether a record was written.
  awaitable<bool> trustCreated(std::string folder) const;
  /// Records the answer given after a clone.
  awaitable<WorkspaceTrustRecord> decide(std::string folder, WorkspaceTrust state) const;

  /// `trustOf` as the launch posture and the agent runs take it.
  TrustLookup lookup() const;

  FileRepositoryResolver& resolver() const { return resolver_; }

  /// Raised by one after every successful `record`, process-wide.
  static engine::ValueNotifier<int>& revision();

 private:
  awaitable<WorkspaceTrustRecord> recordNow(RepositoryKey key, WorkspaceTrust state, TrustReason reason,
                                            std::optional<std::string> remoteUrl) const;

  platform::PreferencesStore* preferences_;
  // Holds nothing; `locate` is merely not declared const.
  mutable FileRepositoryResolver resolver_;
};

/// What the trust dialog is asked to show.
struct TrustQuestion {
  std::string path;
  std::optional<std::string> remote;
  std::optional<std::string> restrictedNote;
  bool operator==(const TrustQuestion&) const = default;
};

/// Shows the trust dialog and yields the user's answer, or nothing when it was cancelled
/// or could not be shown (the asking view is gone).
using AskTrust = std::function<awaitable<std::optional<WorkspaceTrust>>(TrustQuestion)>;

/// Asks for trust in the repository of `folder` only when needed: a trusted record answers
/// trusted at once, an untrusted one answers untrusted at once unless the caller needs
/// trust and says why in `restrictedNote`. Otherwise asks through `ask` and records the
/// answer with `reason`; nothing when nobody answered (nothing is written then).
awaitable<std::optional<WorkspaceTrust>> confirmWorkspaceTrust(const WorkspaceTrustStore& store, std::string folder,
                                                               TrustReason reason,
                                                               std::optional<std::string> restrictedNote,
                                                               AskTrust ask);

}  // namespace tarvik
