#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tarvik {

struct CustomerRemoteSession;
struct CustomerRemoteTurn;

/// A notice of the full-stack app screens.
struct CustomerRemoteNotice {
  std::string title;
  std::string body;
  /// Shown with the "다시 켜기" action that opens the session again.
  bool offersRestart = false;
  /// Describes a wait; shown with a spinner.
  bool inProgress = false;
  bool operator==(const CustomerRemoteNotice&) const = default;
};

/// "CustomerRemoteNotice(" + title + ")".
std::string toString(const CustomerRemoteNotice& notice);
std::ostream& operator<<(std::ostream& out, const CustomerRemoteNotice& notice);

/// The fixed Korean texts of the full-stack app screens.
namespace CustomerRemoteCopy {

/// The notice for a refusal code, compared exactly.
CustomerRemoteNotice refusal(std::string_view code);
/// The sentence that explains a failed turn.
std::string turnFailure(const CustomerRemoteTurn& turn);
/// The notice raised when a turn ends failed.
CustomerRemoteNotice turnFailed(const CustomerRemoteTurn& turn);
std::string turnsLeft(std::int64_t count);
/// What the preview area says while there is no preview; none for a ready session that
/// does not wait.
std::optional<CustomerRemoteNotice> session(const CustomerRemoteSession* session, bool waking);

CustomerRemoteNotice nameLengthNotice();
CustomerRemoteNotice loadingNotice();
CustomerRemoteNotice listFailedNotice();
CustomerRemoteNotice previewOpeningNotice();
CustomerRemoteNotice unavailableNotice();
CustomerRemoteNotice readOnlyNotice();
/// The notices of `failure`'s kinds that are not refusals.
CustomerRemoteNotice signInAgainNotice();
CustomerRemoteNotice tooManyRequestsNotice();
CustomerRemoteNotice connectionNotice();
CustomerRemoteNotice genericNotice();

}  // namespace CustomerRemoteCopy

}  // namespace tarvik
