#include "install_helper/runtime/release_install.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ferrow::runtime::internal {
namespace release_install_test {

const std::string kThumbprint(64, 'A');

JsonValue innoInstall(const std::string& innoMembers) {
  return parseJson("{\"strategy\":\"innoInstaller\",\"inno\":{" + innoMembers + "}}");
}

const std::string kGoodInno = "\"authenticode\":{\"required\":true,\"sha256Thumbprints\":[\"" + kThumbprint +
                              "\"]},"
                              "\"silentArgs\":[\"/VERYSILENT\",\"/NORESTART\"],"
                              "\"installedExecutableRelativePath\":\"bin\\\\App.EXE\","
                              "\"installedExecutableSha256\":\"" +
                              std::string(64, 'a') +
                              "\","
                              "\"requiresElevation\":\"always\"";

std::string strategyError(std::string_view platform, std::string_view kind, bool build, const JsonValue& install) {
  try {
    validateInstallStrategy(platform, kind, build, parseReleaseInstall(install, true));
  } catch (const JsonError& error) {
    return error.what();
  }
  return "";
}

std::string innoError(const std::string& members) {
  return strategyError("windows", "innoInstaller", false, innoInstall(members));
}

std::string replaceMember(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(ReleaseInstall, InnoBlockIsNormalizedWithDefaults) {
  const JsonValue install = parseJson(
      "{\"strategy\":\" innoInstaller \",\"extra\":1,\"inno\":{\"installedExecutableRelativePath\":\" a.exe\","
      "\"installedExecutableSha256\":\"x\",\"unknown\":true}}");
  EXPECT_EQ(serializeCanonicalJson(parseReleaseInstall(install, false)),
            "{\"inno\":{\"authenticode\":{\"required\":false},\"inheritInstallDirectory\":true,"
            "\"installedExecutableRelativePath\":\" a.exe\",\"installedExecutableSha256\":\"x\","
            "\"logFileName\":\"ferrow_inno_install.log\",\"relaunchAfterInstall\":true,\"requiresElevation\":\"\","
            "\"silentArgs\":[]},\"strategy\":\"innoInstaller\"}");
  EXPECT_EQ(
      serializeCanonicalJson(
          parseReleaseInstall(
              parseJson("{\"strategy\":\"x\",\"inno\":{\"authenticode\":{\"required\":true,\"sha256Thumbprints\":[]},"
                        "\"installedExecutableRelativePath\":\"a\",\"installedExecutableSha256\":\"b\"}}"),
              false)
              .at("inno")
              .at("authenticode")),
      "{\"required\":true}");
}

TEST(ReleaseInstall, ReadingFaults) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"strategy\":\"  \"}", "Empty JSON string: strategy"},
      {"{\"strategy\":1}", "Expected JSON string."},
      {"{}", "Missing JSON key: strategy"},
      {"{\"strategy\":\"s\",\"inno\":{\"silentArgs\":[\"/SILENT\",1]}}", "Unsupported string-list entry."},
      {"{\"strategy\":\"s\",\"inno\":{\"silentArgs\":\"/SILENT\"}}", "Expected JSON array."},
      {"{\"strategy\":\"s\",\"inno\":{\"installedExecutableRelativePath\":\"a\"}}",
       "Missing JSON key: installedExecutableSha256"},
      {"{\"strategy\":\"s\",\"inno\":{\"installedExecutableRelativePath\":\"\"}}",
       "Empty JSON string: installedExecutableRelativePath"},
      {"{\"strategy\":\"s\",\"inno\":[]}", "Expected JSON object."},
      {"{\"strategy\":\"s\",\"macosDmg\":{\"appBundleName\":\"A.app\",\"verifyPrimarySignature\":\"yes\"}}",
       "Expected JSON boolean."},
  };
  for (const auto& [text, error] : cases) {
    try {
      parseReleaseInstall(parseJson(text), false);
      ADD_FAILURE() << text;
    } catch (const JsonError& e) {
      EXPECT_EQ(e.what(), error) << text;
    }
  }
}

TEST(ReleaseInstall, InnoRulesInOrder) {
  EXPECT_EQ(innoError(kGoodInno), "");
  const std::pair<std::string, std::string> cases[] = {
      {replaceMember(kGoodInno, "\"/VERYSILENT\",", "\"/VERYSILENT\",\"/SILENT\","), "Invalid Inno silent arguments."},
      {replaceMember(kGoodInno, "\"/NORESTART\"", "\"/NORESTART\",\"/NORESTART\""),
       "Invalid Inno fixed argument vector."},
      {replaceMember(kGoodInno, "\"/VERYSILENT\"", "\"/verysilent\""), "Invalid Inno fixed argument vector."},
      {replaceMember(kGoodInno, "[\"/VERYSILENT\",\"/NORESTART\"]", "[]"), "Invalid Inno silent arguments."},
      {kGoodInno + ",\"inheritInstallDirectory\":false", "Invalid Inno silent arguments."},
      {replaceMember(kGoodInno, "\"/NORESTART\"", "\"/SP-\""), "Invalid Inno silent arguments."},
      {kGoodInno + ",\"logFileName\":\"\"", "Invalid Inno log file name."},
      {kGoodInno + ",\"logFileName\":\"   \"", "Invalid Inno log file name."},
      {kGoodInno + ",\"logFileName\":\"a\\\\b.log\"", "Invalid Inno log file name."},
      {kGoodInno + ",\"logFileName\":\"a.log.\"", "Invalid Inno log file name."},
      {kGoodInno + ",\"logFileName\":\"..\"", "Invalid Inno log file name."},
      {kGoodInno + ",\"logFileName\":\" lead.log\"", ""},
      {replaceMember(kGoodInno, "\"always\"", "\"Always\""), "Inno descriptor does not require protected elevation."},
      {replaceMember(kGoodInno, ",\"requiresElevation\":\"always\"", ""),
       "Inno descriptor does not require protected elevation."},
      {replaceMember(kGoodInno, "\"authenticode\":{\"required\":true,\"sha256Thumbprints\":[\"" + kThumbprint + "\"]},",
                     ""),
       "Protected Inno requires Authenticode thumbprints."},
      {replaceMember(kGoodInno, "[\"" + kThumbprint + "\"]", "[]"),
       "Protected Inno requires Authenticode thumbprints."},
      {replaceMember(kGoodInno, "\"required\":true", "\"required\":false"),
       "Protected Inno requires Authenticode thumbprints."},
      {replaceMember(kGoodInno, "\"" + kThumbprint + "\"", "\"" + kThumbprint + "\",\"" + std::string(64, 'a') + "\""),
       "Invalid or duplicate Authenticode thumbprint."},
      {replaceMember(kGoodInno, "\"" + kThumbprint + "\"", "\"" + std::string(63, 'A') + "\""),
       "Invalid or duplicate Authenticode thumbprint."},
      {replaceMember(kGoodInno, "\"" + kThumbprint + "\"", "\"" + std::string(63, 'A') + "G\""),
       "Invalid or duplicate Authenticode thumbprint."},
      {replaceMember(kGoodInno, std::string(64, 'a'), std::string(64, 'F')),
       "Invalid Inno installed executable identity."},
  };
  for (const auto& [members, error] : cases) EXPECT_EQ(innoError(members), error) << members;

  // The thumbprint is kept as written.
  const JsonValue install = parseReleaseInstall(innoInstall(kGoodInno), true);
  EXPECT_EQ(install.at("inno").at("authenticode").at("sha256Thumbprints").asArray()[0].asString(), kThumbprint);
}

TEST(ReleaseInstall, StrategyRulesByArtifactKind) {
  const JsonValue zipReplace = parseJson("{\"strategy\":\"directoryReplace\"}");
  const JsonValue pkgStrategy = parseJson("{\"strategy\":\"pkgInstaller\"}");
  const JsonValue innoNoBlock = parseJson("{\"strategy\":\"innoInstaller\"}");
  auto dmg = [](const std::string& name) {
    return parseJson("{\"strategy\":\"wholeBundleReplace\",\"macosDmg\":{\"appBundleName\":\"" + name + "\"}}");
  };
  auto pkg = [](const std::string& members) {
    return parseJson("{\"strategy\":\"pkgInstaller\",\"macosPkg\":{" + members + "}}");
  };
  struct Case {
    std::string platform;
    std::string kind;
    bool build;
    JsonValue install;
    std::string error;
  };
  const Case cases[] = {
      {"linux", "zip", false, zipReplace, ""},
      {"windows", "zip", false, parseJson("{\"strategy\":\"anything\"}"), ""},
      {"macos", "zip", false, pkgStrategy, "PKG strategy requires a PKG artifact."},
      {"linux", "innoInstaller", false, innoNoBlock, "Inno strategy requires a Windows installer artifact."},
      {"windows", "zip", false, innoNoBlock, "Inno strategy requires a Windows installer artifact."},
      {"windows", "innoInstaller", false, innoNoBlock, "Missing JSON key: inno"},
      {"windows", "innoInstaller", false, zipReplace, "Invalid Inno install strategy."},
      {"macos", "dmg", false, dmg(".app"), ""},
      {"macos", "dmg", false, dmg("Ferrow.APP"), "Invalid DMG app bundle name."},
      {"macos", "dmg", false, dmg("a/Ferrow.app"), "Invalid DMG app bundle name."},
      {"macos", "dmg", false, dmg("app"), "Invalid DMG app bundle name."},
      {"windows", "dmg", false, dmg("Ferrow.app"), "Invalid DMG install strategy."},
      {"macos", "dmg", false, zipReplace, "Invalid DMG install strategy."},
      {"macos", "pkgInstaller", true, pkg("\"expectedPackageIds\":[\"com.ferrow\"]"), ""},
      {"macos", "pkgInstaller", true, pkg("\"launchMode\":\"installerApp\",\"expectedPackageIds\":[\"com.ferrow\"]"),
       ""},
      {"macos", "pkgInstaller", true, pkg("\"launchMode\":\"open\",\"expectedPackageIds\":[\"com.ferrow\"]"),
       "Invalid PKG install metadata."},
      {"macos", "pkgInstaller", true, pkg(""), "Invalid PKG install metadata."},
      {"macos", "pkgInstaller", false, pkg("\"expectedPackageIds\":[\"com.ferrow\"]"), "Invalid PKG install strategy."},
      {"macos", "pkgInstaller", true, zipReplace, "Invalid PKG install strategy."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(strategyError(c.platform, c.kind, c.build, c.install), c.error) << c.platform << "/" << c.kind;

  // The declared install keeps the launch mode as written or defaulted.
  EXPECT_EQ(parseReleaseInstall(pkg(""), false).at("macosPkg").at("launchMode").asString(), "installerApp");
  EXPECT_EQ(parseReleaseInstall(pkg(""), true).at("macosPkg").at("launchMode").asString(), "privilegedInstallerTool");
}

TEST(ReleaseInstall, SafeRelativeExecutablePaths) {
  const std::pair<std::string, bool> cases[] = {
      {"bin\\App.EXE", true},      {"bin\\My App.exe", true}, {"app.exe", true},   {"a/b/c.Exe", true},
      {"C:\\bin\\app.exe", false}, {"\\bin\\app.exe", false}, {"/app.exe", false}, {"bin\\..\\app.exe", false},
      {"bin \\app.exe", false},    {"app.exe.", false},       {"app.com", false},  {"", false},
      {"bin\\\\app.exe", false},   {"a*.exe", false},         {"a|b.exe", false},  {".exe", true},
      {"a:b.exe", false},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(isSafeRelativeExecutablePath(path), safe) << path;
}

}  // namespace release_install_test
}  // namespace ferrow::runtime::internal
