#include "app/updater/ferrow/core/feed/release_descriptor.hpp"

#include "app/updater/ferrow/core/feed/canonical_json.hpp"
#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>

namespace tarvik {
namespace {

using nlohmann::ordered_json;
namespace fj = feed_json;

[[noreturn]] void descriptorFail(std::string message) { throw platform::FormatError(std::move(message)); }

bool descriptorIsLowerHex64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool descriptorIsHex64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Absolute: a scheme and no fragment.
bool descriptorIsAbsoluteAddress(const std::string& url) {
  const auto parts = feedAddressParts(url);
  return !parts.scheme.empty() && !parts.hasFragment;
}

std::vector<std::string> descriptorStringList(const ordered_json& object, std::string_view key, std::string_view path) {
  const auto* value = fj::member(object, key);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_array()) descriptorFail("release.json " + std::string(path) + " must be a list.");
  std::vector<std::string> out;
  for (const auto& element : *value) {
    if (!element.is_string()) descriptorFail("release.json " + std::string(path) + " must contain only strings.");
    out.push_back(element.get<std::string>());
  }
  return out;
}

const ordered_json* descriptorOptionalObject(const ordered_json& object, std::string_view key) {
  const auto* value = fj::member(object, key);
  if (value == nullptr || value->is_null()) return nullptr;
  return &fj::requireObject(*value, key);
}

std::string descriptorAddress(const ordered_json& object, std::string_view key) {
  return normalizeFeedAddress(fj::optionalString(object, key).value_or(""));
}

ReleaseArtifact descriptorReadArtifact(const ordered_json* json) {
  ReleaseArtifact a;
  if (json == nullptr) {
    a.url = normalizeFeedAddress("");
    return a;
  }
  a.kind = fj::optionalString(*json, "kind").value_or("");
  a.url = descriptorAddress(*json, "url");
  a.sha256 = fj::optionalString(*json, "sha256").value_or("");
  a.length = fj::optionalInteger(*json, "length").value_or(-1);
  return a;
}

ReleaseInstall descriptorReadInstall(const ordered_json* json) {
  ReleaseInstall install;
  if (json == nullptr) return install;
  install.strategy = trimText(fj::optionalString(*json, "strategy").value_or(""));
  if (const auto* inno = descriptorOptionalObject(*json, "inno")) {
    ReleaseInnoInstall i;
    i.silentArgs = descriptorStringList(*inno, "silentArgs", "install.inno.silentArgs");
    i.inheritInstallDirectory = fj::optionalBool(*inno, "inheritInstallDirectory").value_or(true);
    i.installedExecutableRelativePath = fj::optionalString(*inno, "installedExecutableRelativePath").value_or("");
    i.installedExecutableSha256 = fj::optionalString(*inno, "installedExecutableSha256").value_or("");
    i.logFileName = fj::optionalString(*inno, "logFileName").value_or("ferrow_inno_install.log");
    i.requiresElevation = fj::optionalString(*inno, "requiresElevation").value_or("");
    i.relaunchAfterInstall = fj::optionalBool(*inno, "relaunchAfterInstall").value_or(true);
    if (const auto* authenticode = descriptorOptionalObject(*inno, "authenticode")) {
      i.authenticode.required = fj::optionalBool(*authenticode, "required").value_or(false);
      i.authenticode.sha256Thumbprints =
          descriptorStringList(*authenticode, "sha256Thumbprints", "install.inno.authenticode.sha256Thumbprints");
    }
    install.inno = std::move(i);
  }
  if (const auto* dmg = descriptorOptionalObject(*json, "macosDmg")) {
    ReleaseMacOSDmgInstall d;
    d.appBundleName = fj::optionalString(*dmg, "appBundleName").value_or("");
    d.verifyPrimarySignature = fj::optionalBool(*dmg, "verifyPrimarySignature").value_or(true);
    install.macosDmg = std::move(d);
  }
  if (const auto* pkg = descriptorOptionalObject(*json, "macosPkg")) {
    ReleaseMacOSPkgInstall p;
    p.launchMode = fj::optionalString(*pkg, "launchMode").value_or("installerApp");
    p.expectedPackageIds = descriptorStringList(*pkg, "expectedPackageIds", "install.macosPkg.expectedPackageIds");
    p.relaunchAfterInstall = fj::optionalBool(*pkg, "relaunchAfterInstall").value_or(false);
    install.macosPkg = std::move(p);
  }
  return install;
}

bool descriptorIsSafeExecutablePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (isBlank(path) || path.front() == '/') return false;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (segment.back() == '.' || segment.back() == ' ') return false;
    if (segment.find_first_of("\":*?<>|") != std::string::npos) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".exe";
}

bool descriptorIsSimpleFileName(const std::string& name) {
  if (isBlank(name) || name == "." || name == "..") return false;
  if (name.find_first_of("\"\\/:*?<>|") != std::string::npos) return false;
  return name.back() != '.' && name.back() != ' ';
}

void descriptorValidateInno(const ReleaseInnoInstall& inno) {
  static constexpr std::array<std::string_view, 8> kAllowed{
      "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS", "/NOCANCEL", "/NORESTART",
      "/SILENT",            "/SP-",                    "/SUPPRESSMSGBOXES", "/VERYSILENT"};
  std::set<std::string> seen;
  for (const auto& arg : inno.silentArgs) {
    if (std::find(kAllowed.begin(), kAllowed.end(), arg) == kAllowed.end() || !seen.insert(arg).second) {
      descriptorFail("release.json install.inno.silentArgs must contain only unique, fixed safe arguments.");
    }
  }
  if (seen.count("/VERYSILENT") + seen.count("/SILENT") != 1 || seen.count("/NORESTART") != 1) {
    descriptorFail("release.json install.inno.silentArgs must include exactly one silent mode and /NORESTART.");
  }
  if (!inno.inheritInstallDirectory) descriptorFail("release.json install.inno requires inherited install directory.");
  if (!descriptorIsSafeExecutablePath(inno.installedExecutableRelativePath)) {
    descriptorFail(
        "release.json install.inno.installedExecutableRelativePath must be a safe relative Windows executable path.");
  }
  if (!descriptorIsLowerHex64(inno.installedExecutableSha256)) {
    descriptorFail("release.json install.inno.installedExecutableSha256 must be 64 lowercase hex characters.");
  }
  if (!descriptorIsSimpleFileName(inno.logFileName)) {
    descriptorFail("release.json install.inno.logFileName must be a simple file name.");
  }
  if (inno.requiresElevation != "always") {
    descriptorFail("release.json install.inno requires protected elevation with requiresElevation=always.");
  }
  const auto& policy = inno.authenticode;
  if (policy.required && policy.sha256Thumbprints.empty()) {
    descriptorFail("release.json install.inno.authenticode.sha256Thumbprints is required when Authenticode is required.");
  }
  std::set<std::string> thumbprints;
  for (const auto& thumbprint : policy.sha256Thumbprints) {
    if (!descriptorIsHex64(thumbprint)) descriptorFail("release.json Authenticode SHA-256 thumbprints must be 64 hex characters.");
    std::string lower = thumbprint;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!thumbprints.insert(lower).second) descriptorFail("release.json Authenticode SHA-256 thumbprints must be unique.");
  }
  if (!policy.required) descriptorFail("release.json install.inno requires Authenticode verification.");
}

ordered_json descriptorStrings(const std::vector<std::string>& list) {
  auto array = ordered_json::array();
  for (const auto& s : list) array.push_back(s);
  return array;
}

}  // namespace

std::string formatFeedInstant(Microseconds instant) { return formatIsoDateTime(DateTime{instant, true}); }

ordered_json ReleaseSignature::toJson() const {
  ordered_json json = ordered_json::object();
  json["algorithm"] = algorithm;
  json["publicKeyId"] = publicKeyId;
  json["value"] = value;
  return json;
}

ReleaseSignature ReleaseSignature::fromJson(const ordered_json& json) {
  fj::requireObject(json, "signature");
  return {fj::optionalString(json, "algorithm").value_or(""), fj::optionalString(json, "publicKeyId").value_or(""),
          fj::optionalString(json, "value").value_or("")};
}

ordered_json ReleaseArtifact::toJson() const {
  ordered_json json = ordered_json::object();
  json["kind"] = kind;
  json["url"] = url;
  json["sha256"] = sha256;
  json["length"] = length;
  return json;
}

ordered_json ReleaseDeltaArtifact::toJson() const {
  ordered_json json = ordered_json::object();
  json["fromVersion"] = fromVersion;
  json["kind"] = kind;
  json["url"] = url;
  json["sha256"] = sha256;
  json["length"] = length;
  return json;
}

ordered_json ReleaseAuthenticodePolicy::toJson() const {
  ordered_json json = ordered_json::object();
  json["required"] = required;
  if (!sha256Thumbprints.empty()) json["sha256Thumbprints"] = descriptorStrings(sha256Thumbprints);
  return json;
}

ordered_json ReleaseInnoInstall::toJson() const {
  ordered_json json = ordered_json::object();
  json["silentArgs"] = descriptorStrings(silentArgs);
  json["inheritInstallDirectory"] = inheritInstallDirectory;
  json["installedExecutableRelativePath"] = installedExecutableRelativePath;
  json["installedExecutableSha256"] = installedExecutableSha256;
  json["logFileName"] = logFileName;
  json["relaunchAfterInstall"] = relaunchAfterInstall;
  json["requiresElevation"] = requiresElevation;
  json["authenticode"] = authenticode.toJson();
  return json;
}

ordered_json ReleaseMacOSDmgInstall::toJson() const {
  ordered_json json = ordered_json::object();
  json["appBundleName"] = appBundleName;
  json["verifyPrimarySignature"] = verifyPrimarySignature;
  return json;
}

std::string ReleaseMacOSPkgInstall::normalizedLaunchMode() const {
  return launchMode == "installerApp" ? "privilegedInstallerTool" : launchMode;
}

ordered_json ReleaseMacOSPkgInstall::toJson() const {
  ordered_json json = ordered_json::object();
  json["launchMode"] = launchMode;
  json["expectedPackageIds"] = descriptorStrings(expectedPackageIds);
  json["relaunchAfterInstall"] = relaunchAfterInstall;
  return json;
}

ordered_json ReleaseInstall::toJson() const {
  ordered_json json = ordered_json::object();
  json["strategy"] = strategy;
  if (inno) json["inno"] = inno->toJson();
  if (macosDmg) json["macosDmg"] = macosDmg->toJson();
  if (macosPkg) json["macosPkg"] = macosPkg->toJson();
  return json;
}

ReleaseDescriptor ReleaseDescriptor::fromJson(const ordered_json& json) {
  fj::requireObject(json, "release.json");
  ReleaseDescriptor d;
  d.schemaVersion = fj::optionalInteger(json, "schemaVersion").value_or(0);
  d.packageId = trimText(fj::optionalString(json, "packageId").value_or(""));
  d.appName = fj::optionalString(json, "appName").value_or("");
  d.version = trimText(fj::optionalString(json, "version").value_or(""));
  d.buildNumber = fj::optionalInteger(json, "buildNumber");
  d.platform = trimText(fj::optionalString(json, "platform").value_or(""));
  d.channel = trimText(fj::optionalString(json, "channel").value_or("stable"));
  d.artifact = descriptorReadArtifact(descriptorOptionalObject(json, "artifact"));
  d.install = descriptorReadInstall(descriptorOptionalObject(json, "install"));
  if (const auto* minimumOS = fj::member(json, "minimumOS"); minimumOS != nullptr && !minimumOS->is_null()) {
    if (!minimumOS->is_object()) descriptorFail("release.json minimumOS must be an object.");
    for (auto it = minimumOS->begin(); it != minimumOS->end(); ++it) {
      std::string name = trimText(it.key());
      std::string value = it.value().is_null() ? std::string() : trimText(fj::textOf(it.value()));
      if (name.empty() || value.empty()) descriptorFail("release.json minimumOS entries must use non-empty strings.");
      d.minimumOS.emplace_back(std::move(name), std::move(value));
    }
  }
  if (const auto* deltas = fj::member(json, "deltaArtifacts"); deltas != nullptr && !deltas->is_null()) {
    if (!deltas->is_array()) descriptorFail("release.json deltaArtifacts must be a list.");
    for (const auto& element : *deltas) {
      if (!element.is_object()) descriptorFail("release.json deltaArtifacts entries must be objects.");
      ReleaseDeltaArtifact delta;
      delta.fromVersion = fj::optionalString(element, "fromVersion").value_or("");
      delta.kind = fj::optionalString(element, "kind").value_or("");
      delta.url = descriptorAddress(element, "url");
      delta.sha256 = fj::optionalString(element, "sha256").value_or("");
      delta.length = fj::optionalInteger(element, "length").value_or(-1);
      d.deltaArtifacts.push_back(std::move(delta));
    }
  }
  if (const auto* signature = fj::member(json, "signature"); signature != nullptr && !signature->is_null()) {
    d.signature = ReleaseSignature::fromJson(*signature);
  }
  d.minimumUpdaterVersion = fj::optionalString(json, "minimumUpdaterVersion").value_or("");
  if (const auto generatedAt = fj::optionalString(json, "generatedAt")) {
    d.generatedAt = parseIsoDateTime(*generatedAt).instant;
  }
  d.validate();
  return d;
}

void ReleaseDescriptor::validate() const {
  if (schemaVersion != 3) descriptorFail("Unsupported release descriptor schema version: " + std::to_string(schemaVersion));
  if (isBlank(packageId)) descriptorFail("release.json packageId is required.");
  if (isBlank(appName)) descriptorFail("release.json appName is required.");
  if (isBlank(version)) descriptorFail("release.json version is required.");
  if (isBlank(platform)) descriptorFail("release.json platform is required.");
  if (isBlank(channel)) descriptorFail("release.json channel is required.");
  if (buildNumber && *buildNumber < 0) descriptorFail("release.json buildNumber must be zero or greater when provided.");
  if (artifact.kind == "pkgInstaller" && !buildNumber) {
    descriptorFail("release.json buildNumber is required for pkgInstaller artifacts.");
  }

  static constexpr std::array<std::string_view, 4> kKinds{"zip", "dmg", "pkgInstaller", "innoInstaller"};
  if (std::find(kKinds.begin(), kKinds.end(), artifact.kind) == kKinds.end()) {
    descriptorFail("Unsupported release artifact kind: " + artifact.kind);
  }
  if (!descriptorIsAbsoluteAddress(artifact.url)) descriptorFail("release.json artifact.url must be absolute.");
  if (!descriptorIsLowerHex64(artifact.sha256)) descriptorFail("release.json artifact.sha256 must be 64 lowercase hex characters.");
  if (artifact.length < 0) descriptorFail("release.json artifact.length is required.");

  for (const auto& delta : deltaArtifacts) {
    if (isBlank(delta.fromVersion)) descriptorFail("release.json deltaArtifacts.fromVersion is required.");
    if (delta.kind != "bsdiff") descriptorFail("Unsupported release delta artifact kind: " + delta.kind);
    if (!descriptorIsAbsoluteAddress(delta.url)) descriptorFail("release.json deltaArtifacts.url must be absolute.");
    if (!descriptorIsLowerHex64(delta.sha256)) {
      descriptorFail("release.json deltaArtifacts.sha256 must be 64 lowercase hex characters.");
    }
    if (delta.length < 0) descriptorFail("release.json deltaArtifacts.length is required.");
  }

  const auto& strategy = install.strategy;
  if (isBlank(strategy)) descriptorFail("release.json install.strategy is required.");
  if (artifact.kind == "innoInstaller" && strategy != "innoInstaller") {
    descriptorFail("release.json innoInstaller artifacts require install.strategy innoInstaller.");
  }
  if (artifact.kind == "dmg") {
    if (platform != "macos" || strategy != "wholeBundleReplace") {
      descriptorFail("release.json dmg artifacts are only supported for macos wholeBundleReplace.");
    }
    if (!install.macosDmg) descriptorFail("release.json install.macosDmg is required for dmg artifacts.");
    const auto& name = install.macosDmg->appBundleName;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".app") != 0 || name.find('/') != std::string::npos) {
      descriptorFail("release.json install.macosDmg.appBundleName must be a simple .app name.");
    }
  }
  if (artifact.kind == "pkgInstaller") {
    if (platform != "macos" || strategy != "pkgInstaller") {
      descriptorFail("release.json pkgInstaller artifacts require install.strategy pkgInstaller on macos.");
    }
    if (!install.macosPkg) descriptorFail("release.json install.macosPkg is required for pkgInstaller.");
    if (install.macosPkg->normalizedLaunchMode() != "privilegedInstallerTool") {
      descriptorFail("release.json install.macosPkg.launchMode must be privilegedInstallerTool.");
    }
    if (install.macosPkg->expectedPackageIds.empty()) {
      descriptorFail("release.json install.macosPkg.expectedPackageIds must not be empty.");
    }
  }
  if (strategy == "pkgInstaller" && artifact.kind != "pkgInstaller") {
    descriptorFail("release.json pkgInstaller strategy is only supported for pkgInstaller artifacts.");
  }
  if (strategy == "innoInstaller") {
    if (platform != "windows" || artifact.kind != "innoInstaller") {
      descriptorFail("release.json innoInstaller is only supported for windows installer artifacts.");
    }
    if (!install.inno) descriptorFail("release.json install.inno is required for innoInstaller.");
    descriptorValidateInno(*install.inno);
  }
}

ordered_json ReleaseDescriptor::toJson() const {
  ordered_json json = ordered_json::object();
  json["schemaVersion"] = schemaVersion;
  json["packageId"] = packageId;
  json["appName"] = appName;
  json["version"] = version;
  if (buildNumber) json["buildNumber"] = *buildNumber;
  json["platform"] = platform;
  json["channel"] = channel;
  json["artifact"] = artifact.toJson();
  json["install"] = install.toJson();
  if (signature) json["signature"] = signature->toJson();
  json["minimumUpdaterVersion"] = minimumUpdaterVersion;
  if (!minimumOS.empty()) {
    ordered_json entries = ordered_json::object();
    for (const auto& [name, value] : minimumOS) entries[name] = value;
    json["minimumOS"] = std::move(entries);
  }
  if (!deltaArtifacts.empty()) {
    ordered_json list = ordered_json::array();
    for (const auto& delta : deltaArtifacts) list.push_back(delta.toJson());
    json["deltaArtifacts"] = std::move(list);
  }
  json["generatedAt"] = formatFeedInstant(generatedAt);
  return json;
}

ordered_json canonicalSignedForm(ordered_json plain, const std::optional<ReleaseSignature>& signature) {
  if (signature) plain["signature"] = signature->copyWith("").toJson();
  return sortJsonValue(plain);
}

ordered_json ReleaseDescriptor::toCanonicalSignatureJson() const { return canonicalSignedForm(toJson(), signature); }

std::string ReleaseDescriptor::canonicalSignatureBytes() const {
  return platform::canonical::releaseDescriptorSignedText(platform::canonical::releaseDescriptorJson(canonicalMembers()));
}

platform::canonical::ReleaseDescriptorMembers ReleaseDescriptor::canonicalMembers() const {
  platform::canonical::ReleaseDescriptorMembers members{
      .schemaVersion = schemaVersion,
      .packageId = packageId,
      .appName = appName,
      .version = version,
      .buildNumber = buildNumber,
      .platform = platform,
      .channel = channel,
      .artifact = {.fromVersion = std::nullopt, .kind = artifact.kind, .url = artifact.url, .sha256 = artifact.sha256,
                   .length = artifact.length},
      .install = toCanonicalValue(install.toJson()),
      .signature = std::nullopt,
      .minimumUpdaterVersion = minimumUpdaterVersion,
      .minimumOS = minimumOS,
      .deltaArtifacts = {},
      .generatedAt = formatFeedInstant(generatedAt)};
  if (signature) {
    members.signature = platform::canonical::ReleaseSignatureMembers{
        .algorithm = signature->algorithm, .publicKeyId = signature->publicKeyId, .value = signature->value};
  }
  for (const ReleaseDeltaArtifact& delta : deltaArtifacts) {
    members.deltaArtifacts.push_back({.fromVersion = delta.fromVersion, .kind = delta.kind, .url = delta.url,
                                      .sha256 = delta.sha256, .length = delta.length});
  }
  return members;
}

std::string ReleaseDescriptor::canonicalManifestBytes() const {
  return platform::canonical::serializeCanonicalJson(platform::canonical::releaseDescriptorJson(canonicalMembers()));
}

std::optional<std::string> ReleaseDescriptor::minimumOSForPlatform(std::string_view platformName) const {
  for (const auto& [name, value] : minimumOS) {
    if (name == platformName) return value;
  }
  return std::nullopt;
}

}  // namespace tarvik
