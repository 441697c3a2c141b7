#pragma once

#include "install_helper/recovery/kept_helper_state.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ferrow::recovery {

/// The helper's own copy of the newest signer revocation list it has seen, in its kept
/// state: an update that replaces the install folder (and the list beside the policy with
/// it) leaves the revocations in force.
inline constexpr std::string_view kKeptSignerRevocationName = "signer-revocations.json";

/// Puts the signer revocations in force for the rest of the run (`setRevokedSignerKeys`)
/// and answers the text of the list they come from, nothing when no list is known.
///
/// The list in force is the newer, by sequence, of `besideText` (the list beside the
/// policy, when there is one) and the kept list; on a tie the kept one stays. With `keep`
/// set, a newer list beside the policy replaces the kept one. A list beside the policy that
/// is not valid under `rootKeys` stops the run ("signer revocation list is invalid"); a
/// kept list that none of `rootKeys` signed (the policy dropped its root) no longer counts.
/// Without `state` (the helper keeps nothing yet), the list beside the policy alone counts.
std::optional<std::string> putSignerRevocationsInForce(const KeptHelperState* state,
                                                       const std::optional<std::string>& besideText,
                                                       std::span<const std::string> rootKeys, bool keep);

}  // namespace ferrow::recovery
