#include "install_helper/runtime/install_authorization.hpp"

#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/install_request_fixture.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ferrow::runtime::internal {
namespace install_authorization_test {

using testing::signedDescriptorText;
using testing::TestSigningKey;

std::string base64Of(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

std::string sha256Hex(std::string_view bytes) { return helper::sha256HexOf(bytes); }

/// A request, policy, stage and manifest that agree in every way; tests break one thing.
struct Scenario {
  TestSigningKey key{7};
  std::string platform = "linux";
  std::string manifest;
  NativeInstallRequestV1 request;
  ReleaseAuthorizationPolicy policy;
  VerifiedStageProvenance provenance;
  std::string expectedProvenanceSha256 = std::string(64, 'd');
  AuthorizationSha256 sha256 = sha256Hex;

  explicit Scenario(const std::function<void(JsonObject&)>& changeDescriptor = {}, bool sign = true) {
    JsonObject descriptor = testing::validDescriptorMembers();
    if (changeDescriptor) changeDescriptor(descriptor);
    const std::string text =
        sign ? signedDescriptorText(descriptor, key) : serializeCanonicalJson(JsonValue::fromObject(descriptor));
    manifest = text + "\n";
    const JsonValue parsed = parseJson(text);
    const std::string digest = sha256Hex(text);

    request = decodeNativeInstallRequest(testing::requestText(testing::validRequestMembers()));
    provenance.marker = {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", "ferrow.app", digest,
                         parsed.at("artifact").at("sha256").asString()};
    provenance.markerSha256 = expectedProvenanceSha256;
    request.stage.ownershipNonce = sha256Hex(provenance.marker.nonce);
    request.stage.provenanceSha256 = expectedProvenanceSha256;
    request.stage.artifactSha256 = provenance.marker.artifactSha256;
    request.stage.artifactLength = parsed.at("artifact").at("length").asInteger();
    request.signedDescriptor.canonicalSha256 = digest;
    if (const JsonValue* signature = parsed.find("signature")) {
      request.signedDescriptor.keyId = signature->at("publicKeyId").asString();
      request.signedDescriptor.signatureBase64 = signature->at("value").asString();
    }
    request.desiredIdentity.version = parsed.at("version").asString();
    const JsonValue* build = parsed.find("buildNumber");
    request.desiredIdentity.buildNumber = build ? build->asInteger() : 0;
    request.desiredIdentity.packageIdentitySha256 = digest;

    policy.policyId = request.policyId;
    policy.applicationPackageId = request.packageId;
    policy.allowedTargetClasses = {"applicationDirectory"};
    policy.releaseRootPublicKeys = {{"release-2026", "ed25519", base64Of(key.publicKeyBytes())}};
    policy.allowedStrategies = {{"directoryReplace", "platformDirectory"}};
    policy.minimumHelperProtocolVersion = 1;
  }

  std::string error() const {
    try {
      authorizeNativeInstallRequest(request, policy, platform, manifest, provenance, expectedProvenanceSha256, sha256);
    } catch (const NativeInstallAuthorizationError& error) {
      return error.what();
    }
    return "";
  }
};

using Change = std::function<void(Scenario&)>;

TEST(InstallAuthorization, AgreeingRequestIsAuthorized) {
  Scenario scenario;
  const ReleaseDescriptorRecord record =
      authorizeNativeInstallRequest(scenario.request, scenario.policy, "linux", scenario.manifest, scenario.provenance,
                                    scenario.expectedProvenanceSha256, scenario.sha256);
  EXPECT_EQ(record.packageId, "ferrow.app");
  EXPECT_EQ(record.artifact.kind, "zip");
}

TEST(InstallAuthorization, ManifestText) {
  EXPECT_EQ(requireCanonicalManifestText("{\"a\":1}\n"), "{\"a\":1}");
  EXPECT_EQ(requireCanonicalManifestText("{\"a\":1}"), "{\"a\":1}");
  const std::pair<Change, std::string> cases[] = {
      {[](Scenario& s) { s.manifest += "\n"; }, "release manifest is not canonical JSON"},
      {[](Scenario& s) { s.manifest.insert(s.manifest.size() - 1, "\r"); }, "release manifest is not canonical JSON"},
      {[](Scenario& s) { s.manifest.pop_back(); }, ""},
      {[](Scenario& s) { s.manifest = ""; }, "native install authorization failed: Unexpected end of JSON input."},
      {[](Scenario& s) { s.manifest = "\n"; }, "native install authorization failed: Unexpected end of JSON input."},
      {[](Scenario& s) { s.sha256 = nullptr; }, "authorization SHA-256 function is required"},
  };
  for (const auto& [change, error] : cases) {
    Scenario scenario;
    change(scenario);
    EXPECT_EQ(scenario.error(), error) << error;
  }
}

TEST(InstallAuthorization, RefusalsInOrderOfChecking) {
  const std::pair<Change, std::string> cases[] = {
      // Policy authority comes before the manifest is read.
      {[](Scenario& s) {
         s.policy.minimumHelperProtocolVersion = 2;
         s.manifest = "";
       },
       "sealed helper policy denied request"},
      {[](Scenario& s) { s.policy.policyId = "ferrow.other"; }, "sealed helper policy denied request"},
      {[](Scenario& s) { s.policy.applicationPackageId = "ferrow.other"; }, "sealed helper policy denied request"},
      {[](Scenario& s) { s.policy.allowedTargetClasses = {}; }, "sealed helper policy denied request"},
      {[](Scenario& s) {
         s.policy.allowedStrategies = {{"directoryReplace", "platformFile"}};
       },
       "sealed helper policy denied request"},
      // Binding.
      {[](Scenario& s) { s.request.stage.ownershipNonce = s.provenance.marker.nonce; },
       "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.request.stage.ownershipNonce = std::string(64, '0'); },
       "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.expectedProvenanceSha256 = std::string(64, 'D'); },
       "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.provenance.marker.packageId = "ferrow.apq"; },
       "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.provenance.marker.descriptorSha256 = std::string(64, '0'); },
       "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.provenance.marker.artifactSha256 = std::string(64, '0'); },
       "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.request.stage.artifactLength = 1025; }, "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.request.stage.artifactSha256 = std::string(64, '0'); },
       "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.platform = "windows"; }, "stage, descriptor, and request binding mismatch"},
      {[](Scenario& s) { s.sha256 = [](std::string_view) { return std::string(64, 'A'); }; },
       "stage, descriptor, and request binding mismatch"},
      // Signed request fields.
      {[](Scenario& s) { s.request.signedDescriptor.canonicalSha256 = std::string(64, '0'); },
       "signed descriptor request fields changed"},
      {[](Scenario& s) { s.request.signedDescriptor.keyId = "release-2027"; },
       "signed descriptor request fields changed"},
      {[](Scenario& s) { s.request.signedDescriptor.signatureBase64 = std::string(86, 'B') + "=="; },
       "signed descriptor request fields changed"},
      {[](Scenario& s) { s.request.desiredIdentity.version = "1.3.1"; }, "signed descriptor request fields changed"},
      {[](Scenario& s) { s.request.desiredIdentity.buildNumber = 0; }, "signed descriptor request fields changed"},
      {[](Scenario& s) { s.request.desiredIdentity.packageIdentitySha256 = std::string(64, '0'); },
       "signed descriptor request fields changed"},
      // Release-root keys.
      {[](Scenario& s) { s.policy.releaseRootPublicKeys[0].algorithm = "Ed25519"; },
       "unsupported sealed release-root algorithm"},
      {[](Scenario& s) { s.policy.releaseRootPublicKeys.push_back(s.policy.releaseRootPublicKeys[0]); },
       "invalid sealed release-root key"},
      {[](Scenario& s) { s.policy.releaseRootPublicKeys[0].publicKeyBase64 = base64Of(std::string(31, 'k')); },
       "invalid sealed release-root key"},
      {[](Scenario& s) { s.policy.releaseRootPublicKeys[0].publicKeyBase64 = "QR=="; },
       "native install authorization failed: Non-canonical base64 padding bits."},
      {[](Scenario& s) {
         s.policy.releaseRootPublicKeys[0].publicKeyBase64 = base64Of(TestSigningKey(9).publicKeyBytes());
       },
       "release descriptor signature rejected"},
      {[](Scenario& s) { s.policy.releaseRootPublicKeys[0].keyId = "release-2027"; },
       "release descriptor signature rejected"},
      // Updates only go forward from the installed release (1.3.0 build 43 is signed).
      {[](Scenario& s) { s.request.currentIdentity = {"1.3.0", 43, std::string(64, 'b')}; },
       "release is not newer than the installed release"},
      {[](Scenario& s) { s.request.currentIdentity = {"1.4.0", 44, std::string(64, 'b')}; },
       "release is not newer than the installed release"},
      {[](Scenario& s) { s.request.currentIdentity = {"1.2.9", 44, std::string(64, 'b')}; },
       "release is not newer than the installed release"},
      {[](Scenario& s) { s.request.currentIdentity = {"1.3.0", 42, std::string(64, 'b')}; }, ""},
  };
  for (const auto& [change, error] : cases) {
    Scenario scenario;
    change(scenario);
    EXPECT_EQ(scenario.error(), error) << error;
  }
}

TEST(InstallAuthorization, DescriptorShapes) {
  auto set = [](std::string name, JsonValue value) {
    return [name, value](JsonObject& descriptor) { descriptor[name] = value; };
  };
  {
    Scenario scenario([](JsonObject& d) { d.erase("channel"); });
    EXPECT_EQ(scenario.error(), "release descriptor normalization changed staged bytes");
  }
  {
    Scenario scenario([](JsonObject& d) { d["artifact"].object["sha256"] = JsonValue::fromString("x"); });
    EXPECT_EQ(scenario.error(), "native install authorization failed: Invalid artifact SHA-256.");
  }
  {
    // A signature block whose value is empty agrees with an empty request field, and is refused
    // by the signature check.
    Scenario scenario({}, false);
    scenario.request.signedDescriptor.signatureBase64 = "";
    EXPECT_EQ(scenario.error(), "release descriptor signature rejected");
  }
  {
    Scenario scenario([](JsonObject& d) { d.erase("signature"); });
    EXPECT_EQ(scenario.error(), "signed descriptor request fields changed");
  }
  {
    Scenario scenario([](JsonObject& d) { d.erase("buildNumber"); });
    EXPECT_EQ(scenario.request.desiredIdentity.buildNumber, 0);
    // Without a build number the release is build 0: newer only over an installed build 0.
    EXPECT_EQ(scenario.error(), "release is not newer than the installed release");
    scenario.request.currentIdentity.buildNumber = 0;
    EXPECT_EQ(scenario.error(), "");
  }
  {
    Scenario scenario(set("buildNumber", JsonValue::fromInteger(7)));
    scenario.request.desiredIdentity.buildNumber = 0;
    EXPECT_EQ(scenario.error(), "signed descriptor request fields changed");
  }
  {
    // A valid macOS disk image, permitted by the policy, is never this helper's to install.
    Scenario scenario([](JsonObject& d) {
      d["platform"] = JsonValue::fromString("macos");
      d["artifact"].object["kind"] = JsonValue::fromString("dmg");
      d["install"] = parseJson(
          "{\"macosDmg\":{\"appBundleName\":\"Ferrow.app\",\"verifyPrimarySignature\":true},"
          "\"strategy\":\"wholeBundleReplace\"}");
    });
    EXPECT_EQ(scenario.error(), "stage, descriptor, and request binding mismatch");
  }
}

TEST(InstallAuthorization, WindowsShapesThroughThePlatformParameter) {
  const std::string innoInstall =
      "{\"inno\":{\"authenticode\":{\"required\":true,\"sha256Thumbprints\":[\"" + std::string(64, 'A') +
      "\"]},\"inheritInstallDirectory\":true,\"installedExecutableRelativePath\":\"bin\\\\Ferrow.exe\","
      "\"installedExecutableSha256\":\"" +
      std::string(64, 'a') +
      "\",\"logFileName\":\"ferrow_inno_install.log\",\"relaunchAfterInstall\":true,\"requiresElevation\":\"always\","
      "\"silentArgs\":[\"/VERYSILENT\",\"/NORESTART\"]},\"strategy\":\"innoInstaller\"}";
  auto windows = [&](std::string kind) {
    return [kind, innoInstall](JsonObject& d) {
      d["platform"] = JsonValue::fromString("windows");
      d["artifact"].object["kind"] = JsonValue::fromString(kind);
      if (kind == "innoInstaller") d["install"] = parseJson(innoInstall);
    };
  };
  auto bothPairs = [](Scenario& s) {
    s.platform = "windows";
    s.policy.allowedStrategies = {{"directoryReplace", "platformDirectory"},
                                  {"verifiedInstallerHandoff", "windowsInno"}};
  };
  auto handoff = [](Scenario& s) {
    s.request.strategy = "verifiedInstallerHandoff";
    s.request.provider = "windowsInno";
  };
  {
    Scenario scenario(windows("zip"));
    bothPairs(scenario);
    EXPECT_EQ(scenario.error(), "");
    handoff(scenario);
    EXPECT_EQ(scenario.error(), "stage, descriptor, and request binding mismatch");
  }
  {
    Scenario scenario(windows("innoInstaller"));
    bothPairs(scenario);
    EXPECT_EQ(scenario.error(), "stage, descriptor, and request binding mismatch");
    handoff(scenario);
    EXPECT_EQ(scenario.error(), "");
    scenario.platform = "linux";
    EXPECT_EQ(scenario.error(), "stage, descriptor, and request binding mismatch");
  }

  struct Shape {
    std::string platform, kind, strategy, provider;
    bool supported;
  };
  const Shape shapes[] = {
      {"windows", "zip", "directoryReplace", "platformDirectory", true},
      {"windows", "innoInstaller", "verifiedInstallerHandoff", "windowsInno", true},
      {"windows", "dmg", "directoryReplace", "platformDirectory", false},
      {"macos", "zip", "directoryReplace", "platformDirectory", true},
      {"macos", "dmg", "directoryReplace", "platformDirectory", true},
      {"macos", "pkgInstaller", "verifiedInstallerHandoff", "macosInstaller", true},
      {"macos", "pkgInstaller", "verifiedInstallerHandoff", "windowsInno", false},
      {"linux", "zip", "directoryReplace", "platformDirectory", true},
      {"linux", "innoInstaller", "verifiedInstallerHandoff", "windowsInno", false},
      {"Linux", "zip", "directoryReplace", "platformDirectory", false},
      {"linux", "zip", "singleFileReplace", "platformFile", false},
  };
  for (const Shape& s : shapes) {
    EXPECT_EQ(isSupportedWindowsInstallShape(s.platform, s.kind, s.strategy, s.provider), s.supported)
        << s.platform << "/" << s.kind << "/" << s.strategy;
  }
}

}  // namespace install_authorization_test
}  // namespace ferrow::runtime::internal
