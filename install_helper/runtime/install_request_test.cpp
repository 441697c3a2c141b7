#include "install_helper/runtime/install_request.hpp"

#include "install_helper/runtime/install_request_fixture.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ferrow::runtime::internal {
namespace install_request_test {

using testing::eraseRequestMember;
using testing::jsonInteger;
using testing::jsonString;
using testing::requestMember;
using testing::requestText;
using testing::validRequestMembers;

std::string protocolErrorOf(const std::string& text) {
  try {
    decodeNativeInstallRequest(text);
  } catch (const NativeInstallProtocolError& error) {
    EXPECT_EQ(error.code, error.what());
    return error.code;
  }
  return "";
}

using Change = std::function<void(JsonObject&)>;

Change set(std::string path, JsonValue value) {
  return [path, value](JsonObject& request) { requestMember(request, path) = value; };
}
Change set(std::string path, std::string text) { return set(std::move(path), jsonString(std::move(text))); }
Change setInteger(std::string path, std::int64_t value) { return set(std::move(path), jsonInteger(value)); }
Change erase(std::string path) {
  return [path](JsonObject& request) { eraseRequestMember(request, path); };
}
Change both(Change first, Change second) {
  return [first, second](JsonObject& request) {
    first(request);
    second(request);
  };
}

std::string errorAfter(const Change& change) {
  JsonObject request = validRequestMembers();
  change(request);
  return protocolErrorOf(requestText(request));
}

struct Case {
  std::string name;
  Change change;
  std::string error;
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(errorAfter(c.change), c.error) << c.name;
}

TEST(InstallRequest, ValidRequestDecodes) {
  const NativeInstallRequestV1 request = decodeNativeInstallRequest(requestText(validRequestMembers()));
  EXPECT_EQ(request.transactionId, "123e4567-e89b-42d3-a456-426614174000");
  EXPECT_EQ(request.target.targetClass, "applicationDirectory");
  EXPECT_EQ(request.desiredIdentity.buildNumber, 43);
  EXPECT_EQ(request.caller.processId, 4242);
  EXPECT_EQ(request.stage.artifactLength, 1024);
  EXPECT_FALSE(request.diagnosticsDestination.present);
  EXPECT_EQ(decodeNativeInstallRequest(requestText(validRequestMembers())), request);
}

TEST(InstallRequest, FrameLevelFaults) {
  const std::string valid = requestText(validRequestMembers());
  EXPECT_EQ(protocolErrorOf(valid + "\n"), "nonCanonicalJson");
  std::string withC0 = valid;
  withC0.replace(withC0.find("ferrow.policy"), 1, "\xC0");
  EXPECT_EQ(protocolErrorOf(withC0), "invalidJson");
  std::string withFF = valid;
  withFF.replace(withFF.find("ferrow.policy"), 1, "\xFF");
  EXPECT_EQ(protocolErrorOf(withFF + "}"), "invalidJson");  // before any JSON rule
  std::string duplicate = valid;
  duplicate.insert(duplicate.find("\"class\""), "\"class\":1,");
  EXPECT_EQ(protocolErrorOf(duplicate), "duplicateKey:class");
  EXPECT_EQ(protocolErrorOf("{\"a.\":1,\"a.\":2}"), "duplicateKey:a");
  EXPECT_EQ(protocolErrorOf(valid.substr(0, valid.size() - 1)), "invalidJson");
  EXPECT_EQ(protocolErrorOf("[]"), "invalidType:request");
  EXPECT_EQ(protocolErrorOf("\"x\""), "invalidType:request");
}

TEST(InstallRequest, TopLevelMembersInOrderOfChecking) {
  expectCases({
      {"missing and extra", both(erase("requestNonce"), set("extra", "x")), "missingField:requestNonce"},
      {"first missing in table order", both(erase("caller"), erase("schemaVersion")), "missingField:schemaVersion"},
      {"extra", set("extra", "x"), "unknownField:extra"},
      {"schema 2", setInteger("schemaVersion", 2), "unsupportedSchemaVersion"},
      {"schema string", set("schemaVersion", "1"), "invalidInteger:schemaVersion"},
      {"protocol 2, bad id", both(setInteger("protocolVersion", 2), set("transactionId", "x")),
       "unsupportedProtocolVersion"},
      {"protocol null", set("protocolVersion", JsonValue()), "invalidInteger:protocolVersion"},
      {"id number", setInteger("transactionId", 1), "invalidType:transactionId"},
      {"id upper", set("transactionId", "123E4567-e89b-42d3-a456-426614174000"), "invalidTransactionId"},
      {"policy two bytes", set("policyId", "ab"), "invalidPolicyId"},
      {"policy upper", set("policyId", "Abc"), "invalidPolicyId"},
      {"policy leading dot", set("policyId", ".abc"), "invalidPolicyId"},
      {"policy array", set("policyId", JsonValue::fromArray({})), "invalidType:policyId"},
      {"package", set("packageId", "a_"), "invalidPackageId"},
      {"strategy null", set("strategy", JsonValue()), "invalidType:strategy"},
      {"strategy", set("strategy", "replace"), "unknownStrategy"},
      {"provider", set("provider", "msi"), "unknownProvider"},
      {"provider number", setInteger("provider", 1), "invalidType:provider"},
      {"mismatch", set("provider", "windowsInno"), "strategyProviderMismatch"},
      {"nonce plus", set("requestNonce", std::string(42, 'n') + "+"), "invalidRequestNonce"},
      {"nonce 44", set("requestNonce", std::string(44, 'n')), "invalidRequestNonce"},
      {"nonce integer", setInteger("requestNonce", 1), "invalidType:requestNonce"},
  });
  EXPECT_EQ(errorAfter(set("policyId", "abc")), "");
  EXPECT_EQ(errorAfter(both(both(set("strategy", "systemPackageTransaction"), set("provider", "apt")),
                            set("target.class", "systemPackage"))),
            "");
}

TEST(InstallRequestParts, MemberSetsAndTarget) {
  expectCases({
      {"caller extra", set("caller.x", "y"), "unknownField:caller.x"},
      {"caller missing and extra", both(erase("caller.signerIdentity"), set("caller.x", "y")),
       "missingField:caller.signerIdentity"},
      {"null target", set("target", JsonValue()), "invalidType:target"},
      {"class number", setInteger("target.class", 1), "invalidType:target.class"},
      {"class unknown", set("target.class", "desktop"), "unknownTargetClass"},
      {"handoff same user",
       both(both(set("strategy", "verifiedInstallerHandoff"), set("provider", "windowsInno")),
            set("target.class", "sameUserWritable")),
       "strategyTargetMismatch"},
      {"path hint spaces", set("target.pathHint", " \t\r\n"), "invalidString:target.pathHint"},
      {"path hint empty", set("target.pathHint", ""), "invalidString:target.pathHint"},
      {"path hint 4097", set("target.pathHint", std::string(4097, 'p')), "invalidString:target.pathHint"},
      {"name 256", set("target.targetNameHint", std::string(256, 'n')), "invalidTargetNameHint"},
      {"name dot", set("target.targetNameHint", "."), "invalidTargetNameHint"},
      {"name dots", set("target.targetNameHint", ".."), "invalidTargetNameHint"},
      {"name colon", set("target.targetNameHint", "a:b"), "invalidTargetNameHint"},
      {"name slash", set("target.targetNameHint", "a/b"), "invalidTargetNameHint"},
      {"name number", setInteger("target.targetNameHint", 1), "invalidType:target.targetNameHint"},
      {"proof upper", set("target.identityProofSha256", std::string(64, 'A')),
       "invalidSha256:target.identityProofSha256"},
  });
  EXPECT_EQ(errorAfter(set("target.targetNameHint", std::string(255, 'n'))), "");
  EXPECT_EQ(errorAfter(set("target.pathHint",
                           [] {
                             std::string text;
                             for (int i = 0; i < 4096; ++i) text += "\xC3\xA9";
                             return text;
                           }())),
            "");
  EXPECT_EQ(errorAfter(set("target.pathHint", "\v")), "");  // only space, tab, CR and LF are blank
}

TEST(InstallRequestParts, ExecutableRelativePaths) {
  const std::pair<std::string, bool> cases[] = {
      {"app.exe", true},
      {"bin/app.exe", true},
      {"bin:x/app.exe", true},
      {"my app/\xC3\xA9.exe", true},
      {"/app.exe", false},
      {"bin//app.exe", false},
      {"bin/app.exe/", false},
      {"bin/./app.exe", false},
      {"../app.exe", false},
      {"C:app.exe", false},
      {"bin\\app.exe", false},
      {"", false},
      {"..", false},
      {std::string(1025, 'a'), false},
      {std::string(1024, 'a'), true},
  };
  for (const auto& [path, accepted] : cases) {
    EXPECT_EQ(errorAfter(set("target.executableRelativePath", path)), accepted ? "" : "invalidExecutableRelativePath")
        << path;
  }
  EXPECT_EQ(errorAfter(set("target.executableRelativePath", JsonValue())), "invalidType:target.executableRelativePath");
}

TEST(InstallRequestParts, IdentityStageAndDescriptorBlock) {
  expectCases({
      {"version blank", set("currentIdentity.version", "   "), "invalidString:currentIdentity.version"},
      {"version 129", set("desiredIdentity.version", std::string(129, '1')), "invalidString:desiredIdentity.version"},
      {"build -1", setInteger("currentIdentity.buildNumber", -1), "invalidInteger:currentIdentity.buildNumber"},
      {"build string", set("desiredIdentity.buildNumber", "1"), "invalidInteger:desiredIdentity.buildNumber"},
      {"identity missing", erase("desiredIdentity.packageIdentitySha256"),
       "missingField:desiredIdentity.packageIdentitySha256"},
      {"identity array", set("currentIdentity", JsonValue::fromArray({})), "invalidType:currentIdentity"},
      {"nonce upper", set("stage.ownershipNonce", std::string(64, 'C')), "invalidStageOwnershipNonce"},
      {"provenance upper", set("stage.provenanceSha256", std::string(64, 'D')), "invalidSha256:stage.provenanceSha256"},
      {"artifact 0", setInteger("stage.artifactLength", 0), "invalidInteger:stage.artifactLength"},
      {"stage null", set("stage", JsonValue()), "invalidType:stage"},
      {"algorithm case", set("signedDescriptor.signatureAlgorithm", "Ed25519"),
       "unsupportedDescriptorSignatureAlgorithm"},
      {"algorithm number", setInteger("signedDescriptor.signatureAlgorithm", 1),
       "invalidType:signedDescriptor.signatureAlgorithm"},
      {"key 129", set("signedDescriptor.keyId", std::string(129, 'k')), "invalidDescriptorKeyId"},
      {"key empty", set("signedDescriptor.keyId", ""), "invalidDescriptorKeyId"},
      {"key slash", set("signedDescriptor.keyId", "a/b"), "invalidDescriptorKeyId"},
      {"base64url", set("signedDescriptor.signatureBase64", std::string(85, 'A') + "_=="),
       "invalidDescriptorSignature"},
      {"one pad", set("signedDescriptor.signatureBase64", std::string(87, 'A') + "="), "invalidDescriptorSignature"},
      {"short", set("signedDescriptor.signatureBase64", std::string(84, 'A') + "=="), "invalidDescriptorSignature"},
      {"signature null", set("signedDescriptor.signatureBase64", JsonValue()),
       "invalidType:signedDescriptor.signatureBase64"},
  });
  EXPECT_EQ(errorAfter(set("currentIdentity.version", "\ta")), "");
  EXPECT_EQ(errorAfter(setInteger("currentIdentity.buildNumber", 0)), "");
  EXPECT_EQ(errorAfter(set("signedDescriptor.keyId", std::string(128, 'K'))), "");
  EXPECT_EQ(errorAfter(set("signedDescriptor.signatureBase64", std::string(43, '+') + std::string(43, '/') + "==")),
            "");
}

TEST(InstallRequestParts, CallerAndDiagnostics) {
  JsonObject inherited;
  inherited["kind"] = jsonString("inheritedStream");
  expectCases({
      {"pid 0", setInteger("caller.processId", 0), "invalidInteger:caller.processId"},
      {"pid 2^32", setInteger("caller.processId", 4294967296), "invalidInteger:caller.processId"},
      {"start blank", set("caller.processStartIdentity", "\n"), "invalidString:caller.processStartIdentity"},
      {"caller package", set("caller.packageId", "Ferrow.app"), "invalidCallerPackageId"},
      {"caller package mismatch", set("caller.packageId", "ferrow.apq"), "callerPackageIdMismatch"},
      {"mismatch after earlier members",
       both(set("caller.packageId", "ferrow.apq"), set("caller.executableSha256", "0")),
       "invalidSha256:caller.executableSha256"},
      {"signer 513", set("caller.signerIdentity", std::string(513, 's')), "invalidString:caller.signerIdentity"},
      {"diagnostics null", set("diagnosticsDestination", JsonValue()), "invalidType:diagnosticsDestination"},
      {"inherited without stream", set("diagnosticsDestination", JsonValue::fromObject(inherited)),
       "invalidDiagnosticsDestination"},
      {"inherited stdout",
       both(set("diagnosticsDestination.kind", "inheritedStream"), set("diagnosticsDestination.stream", "stdout")),
       "invalidDiagnosticsDestination"},
      {"platform log with stream",
       both(set("diagnosticsDestination.kind", "platformLog"), set("diagnosticsDestination.stream", "stderr")),
       "invalidDiagnosticsDestination"},
      {"stream 1",
       both(set("diagnosticsDestination.kind", "inheritedStream"), setInteger("diagnosticsDestination.stream", 1)),
       "invalidType:diagnosticsDestination.stream"},
      {"kind unknown", set("diagnosticsDestination.kind", "file"), "invalidDiagnosticsDestination"},
      {"diagnostics extra",
       both(set("diagnosticsDestination.kind", "platformLog"), set("diagnosticsDestination.x", "y")),
       "unknownField:diagnosticsDestination.x"},
  });
  EXPECT_EQ(errorAfter(setInteger("caller.processId", 4294967295)), "");

  JsonObject request = validRequestMembers();
  requestMember(request, "diagnosticsDestination.kind") = jsonString("inheritedStream");
  requestMember(request, "diagnosticsDestination.stream") = jsonString("stderr");
  const auto decoded = decodeNativeInstallRequest(requestText(request));
  EXPECT_EQ(decoded.diagnosticsDestination, (NativeInstallDiagnosticsDestinationV1{true, "inheritedStream", "stderr"}));
}

TEST(InstallRequestParts, Utf8CodePointCount) {
  EXPECT_EQ(countUtf8CodePoints(""), 0u);
  EXPECT_EQ(countUtf8CodePoints("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(countUtf8CodePoints("\xF4\x8F\xBF\xBF"), 1u);
  for (std::string bad : {"\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xF0\x80\x80\x80", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80", "\xC3", "\xE2\x82", "\xC3\x28", "\xFF"}) {
    EXPECT_THROW(countUtf8CodePoints(bad), NativeInstallProtocolError) << bad;
  }
}

}  // namespace install_request_test
}  // namespace ferrow::runtime::internal
