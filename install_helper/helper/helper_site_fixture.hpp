#pragma once

// Test support for the helper program: a folder holding a signed copy of a small
// executable as the helper, its detached signature and the policy file beside it, for
// either the same-user or the protected policy.

#include "install_helper/helper/helper_context.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/transactions/directory_transaction_fixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace ferrow::helper::testing {

namespace fs = std::filesystem;
namespace json = runtime::internal;
using runtime::internal::testing::TestSigningKey;

inline const std::string kHelperPublisher = "Tarvik Labs";

/// The policy text; `roots` empty makes it the same-user policy.
inline std::string helperPolicyText(bool portable, const std::string& helperDigest, const std::string& applicationValue,
                                    const TestSigningKey& root, const std::vector<std::string>& roots) {
  auto s = [](std::string text) { return json::JsonValue::fromString(std::move(text)); };
  auto object = [](json::JsonObject members) { return json::JsonValue::fromObject(std::move(members)); };
  json::JsonObject policy;
  const std::string kind = portable ? "sha256" : "authenticodePublisher";
  policy["policyVersion"] = json::JsonValue::fromInteger(1);
  policy["policyId"] = s("tarvik.policy");
  policy["applicationPackageId"] = s("tarvik.desktop");
  policy["helperServiceId"] = s("ferrow");
  policy["allowedApplicationSigner"] = object({{"kind", s(kind)}, {"value", s(applicationValue)}});
  policy["allowedHelperSigner"] = object({{"kind", s(kind)}, {"value", s(portable ? helperDigest : kHelperPublisher)}});
  policy["allowedTargetClasses"] =
      json::JsonValue::fromArray({s(portable ? "sameUserWritable" : "applicationDirectory")});
  json::JsonArray rootArray;
  for (const auto& r : roots) rootArray.push_back(s(r));
  policy["allowedInstallRoots"] = json::JsonValue::fromArray(rootArray);
  policy["releaseRootPublicKeys"] = json::JsonValue::fromArray({object(
      {{"keyId", s("root-1")}, {"algorithm", s("ed25519")}, {"publicKeyBase64", s(recovery::testing::base64Of(root.publicKeyBytes()))}})});
  policy["allowedStrategies"] =
      json::JsonValue::fromArray({object({{"strategy", s("directoryReplace")}, {"provider", s("platformDirectory")}})});
  policy["minimumHelperProtocolVersion"] = json::JsonValue::fromInteger(1);
  return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(policy)));
}

/// A signed helper in `<base>/bin`, with its policy; protected sites live below folders only
/// root can change.
class HelperSite {
 public:
  explicit HelperSite(bool portable, const std::string& applicationValue = std::string(64, 'd'))
      : portable_(portable) {
    base = portable ? fs::path(makeTemporary()) : transactions::testing::protectedTestFolder("helper-site");
    bin = base / "bin";
    fs::create_directory(bin);
    fs::permissions(bin, fs::perms(0755));
    fs::copy_file("/bin/true", helperPath());
    fs::permissions(helperPath(), fs::perms(0755));
    helperSha256 = sha256HexOf(transactions::testing::readTextFile(helperPath()));
    transactions::testing::writeTextFile(
        fs::path(helperPath().string() + kSignatureSuffix),
        recovery::testing::signatureDocument(kHelperPublisher, rootKey, signer, helperSha256));
    policyText = helperPolicyText(portable, helperSha256, portable ? applicationValue : kHelperPublisher, rootKey,
                                  portable ? std::vector<std::string>{} : std::vector<std::string>{base.string()});
    writePolicy(policyText);
  }
  ~HelperSite() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  fs::path helperPath() const { return bin / kHelperExecutableName; }
  fs::path policyPath() const { return bin / kHelperPolicyFileName; }
  void writePolicy(const std::string& text) const {
    fs::remove(policyPath());
    transactions::testing::writeTextFile(policyPath(), text);
    fs::permissions(policyPath(), fs::perms(0644));
  }
  HelperLoadOptions options() const {
    return {.executablePath = helperPath().string(), .protectedStateDirectory = stateDirectory()};
  }
  fs::path stateDirectory() const { return base / "state"; }
  /// Registers the endpoint record the protected loader derives.
  ProtectedHelperEndpointRecord registerEndpoint() const {
    fs::create_directories(stateDirectory());
    fs::permissions(stateDirectory(), fs::perms(0755));
    ProtectedHelperContext context = loadProtectedHelperContextForRegistration(options());
    WindowsProtectedHelperLocator(stateDirectory()).registerDurably(context.record);
    return context.record;
  }

  fs::path base;
  fs::path bin;
  std::string helperSha256;
  std::string policyText;
  TestSigningKey rootKey{7};
  TestSigningKey signer{8};

 private:
  static std::string makeTemporary() {
    std::string pattern = (fs::temp_directory_path() / "helper-site-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return fs::canonical(pattern).string();
  }
  bool portable_;
};

inline std::string failureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

}  // namespace ferrow::helper::testing
