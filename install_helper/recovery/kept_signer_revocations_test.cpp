#include "install_helper/recovery/kept_signer_revocations.hpp"

#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace {

using runtime::internal::testing::base64OfBytes;
using runtime::internal::testing::signerRevocationListText;
using runtime::internal::testing::TestSigningKey;

std::string inForceOrFailure(const KeptHelperState& state, const std::optional<std::string>& beside,
                             const std::vector<std::string>& roots, bool keep = true) {
  try {
    return putSignerRevocationsInForce(&state, beside, roots, keep).value_or("none");
  } catch (const std::exception& error) {
    return error.what();
  }
}

// One publisher's lists, each numbered one more than the last: whichever comes beside the
// policy, the newest the helper has seen stays in force, also once the folder has none.
TEST(KeptSignerRevocations, TheNewestListStaysInForceWhateverLiesBesideThePolicy) {
  testing::ScratchStateHome home;
  const KeptHelperState state = KeptHelperState::openPortable();
  const TestSigningKey root{41};
  const TestSigningKey stranger{42};
  const std::vector<std::string> roots{root.publicKeyBytes()};
  const std::string first = base64OfBytes(TestSigningKey{43}.publicKeyBytes());
  const std::string second = base64OfBytes(TestSigningKey{44}.publicKeyBytes());
  const std::string two = signerRevocationListText(root, {first}, 2);
  const std::string three = signerRevocationListText(root, {second}, 3);
  struct Step {
    const char* name;
    std::optional<std::string> beside;
    std::string inForce;
  };
  const Step steps[] = {
      {"first list", two, two},
      {"the folder was replaced without one", std::nullopt, two},
      {"an older list of the same root", signerRevocationListText(root, {}, 1), two},
      {"an unnumbered list", signerRevocationListText(root, {}), two},
      {"another list with the same number", signerRevocationListText(root, {second}, 2), two},
      {"a list no root of the policy signed", signerRevocationListText(stranger, {}, 9),
       "signer revocation list is invalid"},
      {"a newer list", three, three},
      {"the folder was replaced again", std::nullopt, three},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(inForceOrFailure(state, step.beside, roots), step.inForce) << step.name;
  }
  EXPECT_EQ(state.read(kKeptSignerRevocationName, 65'536), three);

  // A copy of the helper that only reads honours a newer list beside it without keeping it.
  const std::string four = signerRevocationListText(root, {}, 4);
  EXPECT_EQ(inForceOrFailure(state, four, roots, false), four);
  EXPECT_EQ(inForceOrFailure(state, std::nullopt, roots), three);

  // A policy that dropped the root: its kept list no longer counts, and the next list of
  // the new root takes its place whatever its number.
  const std::vector<std::string> rotated{stranger.publicKeyBytes()};
  EXPECT_EQ(inForceOrFailure(state, std::nullopt, rotated), "none");
  const std::string fresh = signerRevocationListText(stranger, {first}, 0);
  EXPECT_EQ(inForceOrFailure(state, fresh, rotated), fresh);
  EXPECT_EQ(inForceOrFailure(state, std::nullopt, rotated), fresh);
}

// What is put in force is what the signature check then refuses.
TEST(KeptSignerRevocations, TheKeptListRevokesWhenTheFolderHasNone) {
  testing::ScratchStateHome home;
  const KeptHelperState state = KeptHelperState::openPortable();
  const TestSigningKey root{41};
  const TestSigningKey signer{43};
  const std::vector<std::string> roots{root.publicKeyBytes()};
  const std::string digest(64, 'a');
  helper::AuthenticodeSigner named;
  const std::string signature = testing::signatureDocument("Tarvik Labs", root, signer, digest);
  (void)putSignerRevocationsInForce(&state, signerRevocationListText(root, {base64OfBytes(signer.publicKeyBytes())}, 1),
                                    roots, true);
  EXPECT_FALSE(helper::verifyAuthenticodeSignature(signature, digest, roots, named));
  (void)putSignerRevocationsInForce(&state, std::nullopt, roots, true);
  EXPECT_FALSE(helper::verifyAuthenticodeSignature(signature, digest, roots, named));
  (void)putSignerRevocationsInForce(&state, signerRevocationListText(root, {}, 2), roots, true);
  EXPECT_TRUE(helper::verifyAuthenticodeSignature(signature, digest, roots, named));
  helper::setRevokedSignerKeys({});
}

}  // namespace
}  // namespace ferrow::recovery
