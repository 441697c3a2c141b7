#include "install_helper/recovery/kept_signer_revocations.hpp"

#include "install_helper/runtime/helper_executable_trust.hpp"

namespace ferrow::recovery {

std::optional<std::string> putSignerRevocationsInForce(const KeptHelperState* state,
                                                       const std::optional<std::string>& besideText,
                                                       std::span<const std::string> rootKeys, bool keep) {
  helper::setRevokedSignerKeys({});
  std::optional<helper::SignerRevocationList> beside;
  if (besideText) beside = helper::readSignerRevocationList(*besideText, rootKeys);

  std::optional<std::string> keptText;
  if (state != nullptr) keptText = state->read(kKeptSignerRevocationName, helper::kMaxSignerRevocationBytes);
  std::optional<helper::SignerRevocationList> kept;
  if (keptText) {
    try {
      kept = helper::readSignerRevocationList(*keptText, rootKeys);
    } catch (const helper::WindowsHelperTrustError&) {
      // Only the helper writes here, and only lists it proved: a list that fails now was
      // signed by a root the policy no longer holds.
      keptText.reset();
    }
  }

  if (beside && (!kept || beside->sequence > kept->sequence)) {
    if (keep && state != nullptr) state->write(kKeptSignerRevocationName, *besideText);
    helper::setRevokedSignerKeys(std::move(beside->revokedKeys));
    return besideText;
  }
  if (kept) helper::setRevokedSignerKeys(std::move(kept->revokedKeys));
  return keptText;
}

}  // namespace ferrow::recovery
