#include "install_helper/runtime/release_install.hpp"

#include "install_helper/runtime/release_readers.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <algorithm>
#include <array>

namespace ferrow::runtime::internal {

namespace release_install_detail {

constexpr std::string_view kDefaultInnoLogFileName = "ferrow_inno_install.log";

bool optionalBool(const JsonValue& object, std::string_view key, bool fallback) {
  const JsonValue* value = object.find(key);
  return value ? value->asBool() : fallback;
}

std::string optionalString(const JsonValue& object, std::string_view key, std::string_view fallback) {
  const JsonValue* value = object.find(key);
  return value ? value->asString() : std::string(fallback);
}

JsonValue parseInnoBlock(const JsonValue& block) {
  JsonObject authenticode;
  if (const JsonValue* given = block.find("authenticode")) {
    given->asObject();
    authenticode["required"] = JsonValue::fromBool(optionalBool(*given, "required", false));
    JsonArray thumbprints = readStringList(*given, "sha256Thumbprints");
    if (!thumbprints.empty()) authenticode["sha256Thumbprints"] = JsonValue::fromArray(std::move(thumbprints));
  } else {
    authenticode["required"] = JsonValue::fromBool(false);
  }
  JsonObject inno;
  inno["authenticode"] = JsonValue::fromObject(std::move(authenticode));
  inno["silentArgs"] = JsonValue::fromArray(readStringList(block, "silentArgs"));
  inno["inheritInstallDirectory"] = JsonValue::fromBool(optionalBool(block, "inheritInstallDirectory", true));
  inno["installedExecutableRelativePath"] =
      JsonValue::fromString(requireNonEmptyString(block, "installedExecutableRelativePath"));
  inno["installedExecutableSha256"] = JsonValue::fromString(requireNonEmptyString(block, "installedExecutableSha256"));
  inno["logFileName"] = JsonValue::fromString(optionalString(block, "logFileName", kDefaultInnoLogFileName));
  inno["relaunchAfterInstall"] = JsonValue::fromBool(optionalBool(block, "relaunchAfterInstall", true));
  inno["requiresElevation"] = JsonValue::fromString(optionalString(block, "requiresElevation", ""));
  return JsonValue::fromObject(std::move(inno));
}

JsonValue parseDmgBlock(const JsonValue& block) {
  JsonObject dmg;
  dmg["appBundleName"] = JsonValue::fromString(requireNonEmptyString(block, "appBundleName"));
  dmg["verifyPrimarySignature"] = JsonValue::fromBool(optionalBool(block, "verifyPrimarySignature", true));
  return JsonValue::fromObject(std::move(dmg));
}

JsonValue parsePkgBlock(const JsonValue& block, bool effective) {
  block.asObject();
  JsonObject pkg;
  std::string launchMode = optionalString(block, "launchMode", "installerApp");
  if (effective && launchMode == "installerApp") launchMode = "privilegedInstallerTool";
  pkg["launchMode"] = JsonValue::fromString(std::move(launchMode));
  pkg["expectedPackageIds"] = JsonValue::fromArray(readStringList(block, "expectedPackageIds"));
  pkg["relaunchAfterInstall"] = JsonValue::fromBool(optionalBool(block, "relaunchAfterInstall", false));
  return JsonValue::fromObject(std::move(pkg));
}

constexpr std::array<std::string_view, 8> kInnoFixedArguments = {
    "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS", "/NOCANCEL", "/NORESTART", "/SILENT", "/SP-", "/SUPPRESSMSGBOXES",
    "/VERYSILENT",
};

bool isValidInnoLogFileName(std::string_view name) {
  if (trimWhitespace(name).empty()) return false;
  if (name == "." || name == "..") return false;
  if (name.find_first_of("\\/:*?\"<>|") != std::string_view::npos) return false;
  return !(name.back() == '.' || name.back() == ' ');
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void validateInnoBlock(std::string_view platform, std::string_view strategy, const JsonValue& install) {
  if (platform != "windows" || strategy != "innoInstaller") throw JsonError("Invalid Inno install strategy.");
  const JsonValue& inno = install.at("inno");
  const std::string path = requireNonEmptyString(inno, "installedExecutableRelativePath");
  const std::string digest = requireNonEmptyString(inno, "installedExecutableSha256");
  if (!isSafeRelativeExecutablePath(path) || !isWireSha256(digest)) {
    throw JsonError("Invalid Inno installed executable identity.");
  }

  std::vector<std::string_view> seen;
  for (const JsonValue& argument : inno.at("silentArgs").asArray()) {
    const bool fixed =
        argument.kind == JsonKind::string &&
        std::find(kInnoFixedArguments.begin(), kInnoFixedArguments.end(), argument.string) != kInnoFixedArguments.end();
    if (!fixed || std::find(seen.begin(), seen.end(), argument.string) != seen.end()) {
      throw JsonError("Invalid Inno fixed argument vector.");
    }
    seen.push_back(argument.string);
  }
  auto has = [&](std::string_view name) { return std::find(seen.begin(), seen.end(), name) != seen.end(); };
  const int silentModes = (has("/VERYSILENT") ? 1 : 0) + (has("/SILENT") ? 1 : 0);
  if (silentModes != 1 || !has("/NORESTART") || !inno.at("inheritInstallDirectory").asBool()) {
    throw JsonError("Invalid Inno silent arguments.");
  }

  const std::string logFileName = optionalString(inno, "logFileName", kDefaultInnoLogFileName);
  if (!isValidInnoLogFileName(logFileName)) throw JsonError("Invalid Inno log file name.");
  if (optionalString(inno, "requiresElevation", "") != "always") {
    throw JsonError("Inno descriptor does not require protected elevation.");
  }

  const JsonValue* authenticode = inno.find("authenticode");
  const JsonValue* thumbprints = authenticode ? authenticode->find("sha256Thumbprints") : nullptr;
  if (!authenticode || !optionalBool(*authenticode, "required", false) || !thumbprints ||
      thumbprints->asArray().empty()) {
    throw JsonError("Protected Inno requires Authenticode thumbprints.");
  }
  std::vector<std::string> folded;
  for (const JsonValue& thumbprint : thumbprints->asArray()) {
    const std::string& text = thumbprint.asString();
    std::string lower = asciiLower(text);
    if (text.size() != 64 || !std::all_of(text.begin(), text.end(), isHexDigit) ||
        std::find(folded.begin(), folded.end(), lower) != folded.end()) {
      throw JsonError("Invalid or duplicate Authenticode thumbprint.");
    }
    folded.push_back(std::move(lower));
  }
}

}  // namespace release_install_detail

JsonArray readStringList(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  if (!value) return {};
  JsonArray list;
  for (const JsonValue& element : value->asArray()) {
    if (element.kind != JsonKind::string) throw JsonError("Unsupported string-list entry.");
    list.push_back(element);
  }
  return list;
}

JsonValue parseReleaseInstall(const JsonValue& install, bool effective) {
  using namespace release_install_detail;
  JsonObject normalized;
  normalized["strategy"] = JsonValue::fromString(requireTrimmedString(install, "strategy"));
  if (const JsonValue* inno = install.find("inno")) normalized["inno"] = parseInnoBlock(*inno);
  if (const JsonValue* dmg = install.find("macosDmg")) normalized["macosDmg"] = parseDmgBlock(*dmg);
  if (const JsonValue* pkg = install.find("macosPkg")) normalized["macosPkg"] = parsePkgBlock(*pkg, effective);
  return JsonValue::fromObject(std::move(normalized));
}

void validateInstallStrategy(std::string_view platform, std::string_view artifactKind, bool hasBuildNumber,
                             const JsonValue& effectiveInstall) {
  const std::string strategy = requireNonEmptyString(effectiveInstall, "strategy");
  if (strategy == "pkgInstaller" && artifactKind != "pkgInstaller") {
    throw JsonError("PKG strategy requires a PKG artifact.");
  }
  if (strategy == "innoInstaller" && (platform != "windows" || artifactKind != "innoInstaller")) {
    throw JsonError("Inno strategy requires a Windows installer artifact.");
  }
  if (artifactKind == "dmg") {
    if (platform != "macos" || strategy != "wholeBundleReplace") throw JsonError("Invalid DMG install strategy.");
    const std::string bundle = requireNonEmptyString(effectiveInstall.at("macosDmg"), "appBundleName");
    if (bundle.size() < 4 || !bundle.ends_with(".app") || bundle.find('/') != std::string::npos) {
      throw JsonError("Invalid DMG app bundle name.");
    }
  } else if (artifactKind == "pkgInstaller") {
    if (platform != "macos" || strategy != "pkgInstaller" || !hasBuildNumber) {
      throw JsonError("Invalid PKG install strategy.");
    }
    const JsonValue& pkg = effectiveInstall.at("macosPkg");
    if (requireNonEmptyString(pkg, "launchMode") != "privilegedInstallerTool" ||
        pkg.at("expectedPackageIds").asArray().empty()) {
      throw JsonError("Invalid PKG install metadata.");
    }
  } else if (artifactKind == "innoInstaller") {
    release_install_detail::validateInnoBlock(platform, strategy, effectiveInstall);
  }
}

bool isSafeRelativeExecutablePath(std::string_view text) {
  if (text.empty() || text.front() == '/' || text.front() == '\\') return false;
  if (text.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of("/\\", start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.empty() || piece == "." || piece == ".." || piece.back() == '.' || piece.back() == ' ' ||
        piece.find_first_of("*?\"<>|") != std::string_view::npos) {
      return false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (text.size() < 4) return false;
  return release_install_detail::asciiLower(std::string(text.substr(text.size() - 4))) == ".exe";
}

}  // namespace ferrow::runtime::internal
