#include "app/updater/ferrow/core/feed/release_descriptor.hpp"

#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "app/updater/ferrow/core/feed_test_support.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace tarvik {
namespace {

using nlohmann::ordered_json;
using Pointer = ordered_json::json_pointer;

const std::string kHexA(64, 'a');

ordered_json zipDescriptor() {
  return ordered_json::parse(R"({"schemaVersion": 3, "packageId": "tarvik", "appName": "Tarvik", "version": "1.5.0",
    "platform": "linux", "artifact": {"kind": "zip", "url": "https://example.com/a.zip", "sha256": ")" +
                             kHexA + R"(", "length": 10}, "install": {"strategy": "wholeBundleReplace"}})");
}

ordered_json innoDescriptor() {
  return ordered_json::parse(R"({"schemaVersion": 3, "packageId": "tarvik", "appName": "Tarvik", "version": "1.5.0",
    "platform": "windows", "artifact": {"kind": "innoInstaller", "url": "https://example.com/setup.exe", "sha256": ")" +
                             kHexA + R"(", "length": 10}, "install": {"strategy": "innoInstaller", "inno": {
      "silentArgs": ["/VERYSILENT", "/NORESTART", "/SP-"], "installedExecutableRelativePath": "bin\\app.exe",
      "installedExecutableSha256": ")" + kHexA + R"(", "requiresElevation": "always",
      "authenticode": {"required": true, "sha256Thumbprints": [")" + std::string(64, 'C') + R"("]}}}})");
}

ordered_json dmgDescriptor() {
  auto d = zipDescriptor();
  d["platform"] = "macos";
  d["artifact"]["kind"] = "dmg";
  d["install"] = {{"strategy", "wholeBundleReplace"}, {"macosDmg", {{"appBundleName", "Tarvik.app"}}}};
  return d;
}

ordered_json pkgDescriptor() {
  auto d = zipDescriptor();
  d["platform"] = "macos";
  d["buildNumber"] = 7;
  d["artifact"]["kind"] = "pkgInstaller";
  d["install"] = {{"strategy", "pkgInstaller"},
                  {"macosPkg", {{"launchMode", "installerApp"}, {"expectedPackageIds", {"com.tarvik.pkg"}}}}};
  return d;
}

std::function<void(ordered_json&)> set(const char* pointer, ordered_json value) {
  return [pointer, value](ordered_json& d) { d[Pointer(pointer)] = value; };
}

std::function<void(ordered_json&)> erase(const char* parent, const char* key) {
  return [parent, key](ordered_json& d) { d[Pointer(parent)].erase(key); };
}

TEST(ReleaseDescriptor, ValidFormsOfEachArtifactKindPass) {
  for (const auto& d : {zipDescriptor(), innoDescriptor(), dmgDescriptor(), pkgDescriptor()}) {
    EXPECT_NO_THROW(ReleaseDescriptor::fromJson(d).validate()) << d.dump();
  }
  auto build0 = zipDescriptor();
  build0["buildNumber"] = 0;
  EXPECT_EQ(ReleaseDescriptor::fromJson(build0).buildNumber, 0);
  auto paths = innoDescriptor();
  paths[Pointer("/install/inno/installedExecutableRelativePath")] = "App.EXE";
  EXPECT_NO_THROW(ReleaseDescriptor::fromJson(paths));
  EXPECT_EQ(ReleaseDescriptor::fromJson(pkgDescriptor()).install.macosPkg->normalizedLaunchMode(),
            "privilegedInstallerTool");
  EXPECT_EQ(ReleaseDescriptor::fromJson(pkgDescriptor()).toJson()[Pointer("/install/macosPkg/launchMode")],
            "installerApp");
}

TEST(ReleaseDescriptor, RefusalsCarryTheirMessagesInRuleOrder) {
  struct Case {
    ordered_json (*base)();
    std::function<void(ordered_json&)> change;
    std::string message;
  };
  const Case cases[] = {
      {zipDescriptor, erase("", "schemaVersion"), "Unsupported release descriptor schema version: 0"},
      {zipDescriptor, set("/schemaVersion", 2), "Unsupported release descriptor schema version: 2"},
      {zipDescriptor, set("/packageId", "  "), "release.json packageId is required."},
      {zipDescriptor, set("/appName", " "), "release.json appName is required."},
      {zipDescriptor, erase("", "version"), "release.json version is required."},
      {zipDescriptor, set("/platform", ""), "release.json platform is required."},
      {zipDescriptor, set("/channel", " "), "release.json channel is required."},
      {zipDescriptor, set("/buildNumber", -1), "release.json buildNumber must be zero or greater when provided."},
      {pkgDescriptor, erase("", "buildNumber"), "release.json buildNumber is required for pkgInstaller artifacts."},
      // Identity passes, then the absent artifact has the empty kind.
      {zipDescriptor, erase("", "artifact"), "Unsupported release artifact kind: "},
      {zipDescriptor, set("/artifact/kind", "msi"), "Unsupported release artifact kind: msi"},
      {zipDescriptor, set("/artifact/url", "https://example.com/a.zip#part"), "release.json artifact.url must be absolute."},
      {zipDescriptor, set("/artifact/url", "/a.zip"), "release.json artifact.url must be absolute."},
      {zipDescriptor, set("/artifact/sha256", std::string(64, 'A')),
       "release.json artifact.sha256 must be 64 lowercase hex characters."},
      {zipDescriptor, erase("/artifact", "length"), "release.json artifact.length is required."},
      {zipDescriptor, set("/deltaArtifacts", ordered_json::array({{{"kind", "bsdiff"}}})),
       "release.json deltaArtifacts.fromVersion is required."},
      {zipDescriptor, set("/deltaArtifacts", ordered_json::array({{{"fromVersion", "1.0.0"}, {"kind", "xdelta"}}})),
       "Unsupported release delta artifact kind: xdelta"},
      {zipDescriptor,
       set("/deltaArtifacts", ordered_json::array({{{"fromVersion", "1.0.0"}, {"kind", "bsdiff"}, {"url", "d.bin"}}})),
       "release.json deltaArtifacts.url must be absolute."},
      {zipDescriptor,
       set("/deltaArtifacts", ordered_json::array({{{"fromVersion", "1"}, {"kind", "bsdiff"}, {"url", "https://e/d"}}})),
       "release.json deltaArtifacts.sha256 must be 64 lowercase hex characters."},
      {zipDescriptor,
       set("/deltaArtifacts",
           ordered_json::array({{{"fromVersion", "1"}, {"kind", "bsdiff"}, {"url", "https://e/d"}, {"sha256", kHexA}}})),
       "release.json deltaArtifacts.length is required."},
      {zipDescriptor, erase("", "install"), "release.json install.strategy is required."},
      {innoDescriptor, set("/install/strategy", "wholeBundleReplace"),
       "release.json innoInstaller artifacts require install.strategy innoInstaller."},
      {dmgDescriptor, set("/platform", "windows"),
       "release.json dmg artifacts are only supported for macos wholeBundleReplace."},
      {dmgDescriptor, erase("/install", "macosDmg"), "release.json install.macosDmg is required for dmg artifacts."},
      {dmgDescriptor, set("/install/macosDmg/appBundleName", "a/Tarvik.app"),
       "release.json install.macosDmg.appBundleName must be a simple .app name."},
      {pkgDescriptor, set("/install/strategy", "wholeBundleReplace"),
       "release.json pkgInstaller artifacts require install.strategy pkgInstaller on macos."},
      {pkgDescriptor, erase("/install", "macosPkg"), "release.json install.macosPkg is required for pkgInstaller."},
      {pkgDescriptor, set("/install/macosPkg/launchMode", "open"),
       "release.json install.macosPkg.launchMode must be privilegedInstallerTool."},
      {pkgDescriptor, set("/install/macosPkg/expectedPackageIds", ordered_json::array()),
       "release.json install.macosPkg.expectedPackageIds must not be empty."},
      {zipDescriptor, set("/install/strategy", "pkgInstaller"),
       "release.json pkgInstaller strategy is only supported for pkgInstaller artifacts."},
      {innoDescriptor, set("/platform", "linux"),
       "release.json innoInstaller is only supported for windows installer artifacts."},
      {innoDescriptor, erase("/install", "inno"), "release.json install.inno is required for innoInstaller."},
      {innoDescriptor, set("/install/inno/silentArgs", {"/verysilent", "/NORESTART"}),
       "release.json install.inno.silentArgs must contain only unique, fixed safe arguments."},
      {innoDescriptor, set("/install/inno/silentArgs", {"/VERYSILENT", "/VERYSILENT", "/NORESTART"}),
       "release.json install.inno.silentArgs must contain only unique, fixed safe arguments."},
      {innoDescriptor, set("/install/inno/silentArgs", {"/VERYSILENT", "/SILENT", "/NORESTART"}),
       "release.json install.inno.silentArgs must include exactly one silent mode and /NORESTART."},
      {innoDescriptor, set("/install/inno/silentArgs", {"/SILENT"}),
       "release.json install.inno.silentArgs must include exactly one silent mode and /NORESTART."},
      {innoDescriptor, set("/install/inno/inheritInstallDirectory", false),
       "release.json install.inno requires inherited install directory."},
      {innoDescriptor, set("/install/inno/installedExecutableSha256", ""),
       "release.json install.inno.installedExecutableSha256 must be 64 lowercase hex characters."},
      {innoDescriptor, set("/install/inno/logFileName", "logs/install.log"),
       "release.json install.inno.logFileName must be a simple file name."},
      {innoDescriptor, set("/install/inno/logFileName", "install. "),
       "release.json install.inno.logFileName must be a simple file name."},
      {innoDescriptor, set("/install/inno/requiresElevation", "never"),
       "release.json install.inno requires protected elevation with requiresElevation=always."},
      {innoDescriptor, set("/install/inno/authenticode/sha256Thumbprints", ordered_json::array()),
       "release.json install.inno.authenticode.sha256Thumbprints is required when Authenticode is required."},
      {innoDescriptor, set("/install/inno/authenticode/sha256Thumbprints", {std::string(63, 'c')}),
       "release.json Authenticode SHA-256 thumbprints must be 64 hex characters."},
      {innoDescriptor,
       set("/install/inno/authenticode/sha256Thumbprints", {std::string(64, 'c'), std::string(64, 'C')}),
       "release.json Authenticode SHA-256 thumbprints must be unique."},
      {innoDescriptor, set("/install/inno/authenticode", {{"required", false}}),
       "release.json install.inno requires Authenticode verification."},
      {zipDescriptor, set("/minimumOS", "linux 6"), "release.json minimumOS must be an object."},
      {zipDescriptor, set("/minimumOS", {{"linux", nullptr}}), "release.json minimumOS entries must use non-empty strings."},
      {zipDescriptor, set("/minimumOS", {{" ", "6"}}), "release.json minimumOS entries must use non-empty strings."},
      {zipDescriptor, set("/deltaArtifacts", {{"fromVersion", "1"}}), "release.json deltaArtifacts must be a list."},
      {zipDescriptor, set("/deltaArtifacts", {1}), "release.json deltaArtifacts entries must be objects."},
      {innoDescriptor, set("/install/inno/silentArgs", "/VERYSILENT"), "release.json install.inno.silentArgs must be a list."},
      {pkgDescriptor, set("/install/macosPkg/expectedPackageIds", {1}),
       "release.json install.macosPkg.expectedPackageIds must contain only strings."},
  };
  for (const auto& c : cases) {
    ordered_json d = c.base();
    c.change(d);
    try {
      ReleaseDescriptor::fromJson(d);
      ADD_FAILURE() << "accepted: " << d.dump();
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(e.message(), c.message) << d.dump();
    }
  }
}

TEST(ReleaseDescriptor, InstalledExecutablePathsMustBeSafeAndRelative) {
  for (const char* bad : {"C:\\app.exe", "\\app.exe", "..\\app.exe", "bin\\\\app.exe", "bin.\\app.exe", "bin\\app",
                          "bin\\a?p.exe", "bin \\app.exe", "", "./app.exe"}) {
    auto d = innoDescriptor();
    d[Pointer("/install/inno/installedExecutableRelativePath")] = bad;
    EXPECT_THROW(ReleaseDescriptor::fromJson(d), platform::FormatError) << bad;
  }
}

TEST(ReleaseDescriptor, WrongJsonTypesAreTypeErrors) {
  for (const auto& change : {set("/schemaVersion", "3"), set("/buildNumber", "7"), set("/artifact", "zip"),
                             set("/artifact/length", 1.5), set("/install/strategy", 1), set("/signature", "x"),
                             set("/generatedAt", 0), set("/install/inno", 1)}) {
    auto d = zipDescriptor();
    change(d);
    EXPECT_THROW(ReleaseDescriptor::fromJson(d), FeedTypeError) << d.dump();
  }
  auto badDate = zipDescriptor();
  badDate["generatedAt"] = "yesterday";
  EXPECT_THROW(ReleaseDescriptor::fromJson(badDate), platform::FormatError);
  auto badUrl = zipDescriptor();
  badUrl[Pointer("/artifact/url")] = "https://exa mple.com/";
  EXPECT_THROW(ReleaseDescriptor::fromJson(badUrl), platform::FormatError);
}

TEST(ReleaseDescriptor, CanonicalBytesOfTheFixtureMatchTheGolden) {
  const auto descriptor = ReleaseDescriptor::fromJson(feed_test::readTestJson("release_descriptor_fixture.json"));
  EXPECT_EQ(descriptor.canonicalSignatureBytes(), feed_test::readTestFile("release_descriptor_canonical.golden"));
  // The plain form keeps the signature value and writes members in record order.
  const auto plain = descriptor.toJson();
  EXPECT_EQ(plain["signature"]["value"], "c2lnbmF0dXJl");
  EXPECT_EQ(plain.begin().key(), "schemaVersion");
  EXPECT_EQ(descriptor.minimumOSForPlatform("debian"), "12");
  EXPECT_EQ(descriptor.minimumOSForPlatform("macos"), std::nullopt);
}

TEST(ReleaseDescriptor, CanonicalFormFillsEveryDefault) {
  auto d = innoDescriptor();
  d["generatedAt"] = "2025-03-01T09:30:00.000250+09:00";
  const auto canonical = ReleaseDescriptor::fromJson(d).canonicalSignatureBytes();
  const std::string innoBlock =
      R"("inno":{"authenticode":{"required":true,"sha256Thumbprints":[")" + std::string(64, 'C') +
      R"("]},"inheritInstallDirectory":true,"installedExecutableRelativePath":"bin\\app.exe","installedExecutableSha256":")" +
      kHexA +
      R"(","logFileName":"ferrow_inno_install.log","relaunchAfterInstall":true,"requiresElevation":"always","silentArgs":["/VERYSILENT","/NORESTART","/SP-"]})";
  EXPECT_NE(canonical.find(innoBlock), std::string::npos) << canonical;
  EXPECT_NE(canonical.find(R"("channel":"stable")"), std::string::npos);
  EXPECT_NE(canonical.find(R"("generatedAt":"2025-03-01T00:30:00.000250Z")"), std::string::npos);
  EXPECT_EQ(canonical.find("signature"), std::string::npos);
  EXPECT_EQ(ReleaseDescriptor::fromJson(d).canonicalSignatureBytes(), canonical) << "stable across parses";
}

}  // namespace
}  // namespace tarvik
