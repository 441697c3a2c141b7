#include "install_helper/transactions/inno_expectation.hpp"

#include "install_helper/runtime/canonical_json.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ferrow::transactions {
namespace inno_expectation_test {

using runtime::internal::JsonValue;
using runtime::internal::ReleaseDescriptorRecord;

const std::string kDigest(64, 'a');

std::string innoInstall(const std::string& silentArgs, const std::string& thumbprints = "[\"" + kDigest + "\"]",
                        const std::string& extra = "") {
  return "{\"inno\":{\"authenticode\":{\"required\":true" +
         (thumbprints.empty() ? std::string() : ",\"sha256Thumbprints\":" + thumbprints) +
         "},\"inheritInstallDirectory\":true,\"installedExecutableRelativePath\":\"bin\\\\Tarvik.exe\","
         "\"installedExecutableSha256\":\"" + kDigest + "\",\"logFileName\":\"install.log\","
         "\"relaunchAfterInstall\":true,\"requiresElevation\":\"always\",\"silentArgs\":" + silentArgs + extra +
         "},\"strategy\":\"innoInstaller\"}";
}

ReleaseDescriptorRecord descriptorWith(const std::string& install) {
  ReleaseDescriptorRecord record;
  record.platform = "windows";
  record.artifact.kind = "innoInstaller";
  record.install = runtime::internal::parseJson(install);
  return record;
}

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string replacedText(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(InnoExpectation, KeepsAFixedSilentArgumentVectorInOrder) {
  const WindowsInnoInstallBlock block =
      parseInnoExpectation(descriptorWith(innoInstall("[\"/SP-\",\"/SILENT\",\"/SUPPRESSMSGBOXES\",\"/NORESTART\"]")));
  EXPECT_EQ(block.silentArgs, (std::vector<std::string>{"/SP-", "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}));
  EXPECT_EQ(block.installedExecutableRelativePath, "bin\\Tarvik.exe");
  EXPECT_TRUE(block.relaunchAfterInstall);
  const std::string upper(64, 'A');
  const WindowsInnoInstallBlock upperCase = parseInnoExpectation(
      descriptorWith(innoInstall("[\"/VERYSILENT\",\"/NORESTART\"]", "[\"" + upper + "\"]")));
  EXPECT_EQ(upperCase.sha256Thumbprints, (std::vector<std::string>{kDigest}));
}

TEST(InnoExpectation, RefusesEveryBlockThatIsNotFixedAndSafe) {
  const std::string ok = innoInstall("[\"/VERYSILENT\",\"/NORESTART\"]");
  const std::string restart = "Inno handoff must be silent and suppress automatic restart";
  const std::string unsafe = "signed Inno argument vector is not fixed and safe";
  const std::string authority = "Inno descriptor does not require protected helper authority";
  const std::pair<std::string, std::string> cases[] = {
      {innoInstall("[\"/SILENT\",\"/VERYSILENT\",\"/NORESTART\"]"), "multiple Inno silent modes are rejected"},
      {innoInstall("[\"/SILENT\",\"/SILENT\",\"/NORESTART\"]"), unsafe},
      {innoInstall("[\"/verysilent\",\"/NORESTART\"]"), unsafe},
      {innoInstall("[\"/VERYSILENT\",\"/NORESTART\",\"/DIR=C:\\\\x\"]"), unsafe},
      {innoInstall("[\"/VERYSILENT\",\"/NORESTART\",\"/LOG=x\"]"), unsafe},
      {innoInstall("[\"/VERYSILENT\"]"), restart},
      {innoInstall("[\"/NORESTART\"]"), restart},
      {innoInstall("[]"), restart},
      {innoInstall("[\"/VERYSILENT\",\"/NORESTART\"]", "[\"" + kDigest + "\",\"" + std::string(64, 'A') + "\"]"),
       "duplicate Inno signer certificate SHA-256"},
      {innoInstall("[\"/VERYSILENT\",\"/NORESTART\"]", ""), "protected Inno handoff requires a signer certificate allowlist"},
      {innoInstall("[\"/VERYSILENT\",\"/NORESTART\"]", "[]"), "protected Inno handoff requires a signer certificate allowlist"},
      {replacedText(ok, "\"installedExecutableSha256\":\"" + kDigest, "\"installedExecutableSha256\":\"" + std::string(63, 'a')),
       "Inno signer certificate SHA-256 is invalid"},
      {replacedText(ok, "\"inheritInstallDirectory\":true", "\"inheritInstallDirectory\":false"), authority},
      {replacedText(ok, "\"always\"", "\"Always\""), authority},
      {replacedText(ok, "bin\\\\Tarvik.exe", "..\\\\Tarvik.exe"), authority},
      {replacedText(ok, "install.log", "install."), authority},
      {replacedText(ok, "\"required\":true", "\"required\":false"), "protected Inno handoff requires Authenticode"},
      {replacedText(ok, "\"strategy\":\"innoInstaller\"", "\"strategy\":\"zip\""), "signed descriptor is not a Windows Inno installer"},
      {replacedText(ok, "\"logFileName\":\"install.log\",", ""), "Missing JSON key: logFileName"},
  };
  for (const auto& [install, message] : cases) {
    EXPECT_EQ(messageOf([&] { parseInnoExpectation(descriptorWith(install)); }), message) << install;
  }
  ReleaseDescriptorRecord linux = descriptorWith(ok);
  linux.platform = "linux";
  EXPECT_EQ(messageOf([&] { parseInnoExpectation(linux); }), "signed descriptor is not a Windows Inno installer");
}

TEST(InnoExpectation, ExecutablePathAndLeafRules) {
  const std::pair<std::string, bool> paths[] = {
      {"bin\\App.EXE", true}, {"Tool.exe", true},     {"bin/./App.exe", false}, {"C:App.exe", false},
      {"bin\\App .exe ", false}, {"bin\\App", false}, {"bin\\.exe", false},     {"C:\\App.exe", false},
      {"\\\\server\\App.exe", false}, {"\\App.exe", true}, {"bin\\\\App.exe", false}, {"", false},
  };
  for (const auto& [path, want] : paths) EXPECT_EQ(isValidInnoExecutableRelativePath(path), want) << path;
  for (const auto& [name, want] : std::initializer_list<std::pair<std::string, bool>>{
           {"install.log", true}, {"", false}, {".", false}, {"..", false}, {"a:b", false}, {"a.", false}, {"a ", false}}) {
    EXPECT_EQ(isValidInnoLeafName(name), want) << name;
  }
  EXPECT_EQ(messageOf([] { decodeInnoDescriptorString(""); }), "Inno descriptor string is empty");
  EXPECT_EQ(messageOf([] { decodeInnoDescriptorString("\xff"); }), "Inno descriptor string is not UTF-8");
}

TEST(InnoExpectation, ValidateKeepsTheExecutableInsideTheInstallDirectory) {
  WindowsInnoExpectation e{.installerPath = "C:\\Programs\\.ferrow-inno.exe", .installerSha256 = kDigest,
                           .packageId = "tarvik.desktop", .version = "1.2.3", .buildNumber = 42,
                           .installDirectory = "C:\\Programs\\Tool", .logDirectory = "C:\\Programs",
                           .install = {.silentArgs = {"/VERYSILENT", "/NORESTART"}, .inheritInstallDirectory = true,
                                       .relaunchAfterInstall = false, .installedExecutableRelativePath = "Tool.exe",
                                       .installedExecutableSha256 = kDigest, .logFileName = "install.log",
                                       .sha256Thumbprints = {kDigest}}};
  const std::string escapes = "protected Inno executable escapes install root";
  const std::string invalid = "protected Inno expectation is invalid";
  auto check = [&](const std::function<void(WindowsInnoExpectation&)>& change, InnoPathRules rules) {
    WindowsInnoExpectation copy = e;
    change(copy);
    return messageOf([&] { copy.validate(rules); });
  };
  const InnoPathRules win = InnoPathRules::windows;
  EXPECT_EQ(check([](auto&) {}, win), "");
  EXPECT_EQ(check([](auto& x) { x.installDirectory = "C:\\Programs\\Tool\\"; }, win), escapes);
  EXPECT_EQ(check([](auto& x) { x.installDirectory = "C:\\"; }, win), escapes);
  EXPECT_EQ(check([](auto& x) { x.install.installedExecutableRelativePath = "\\Tool.exe"; }, win), escapes);
  EXPECT_EQ(check([](auto& x) { x.buildNumber = -1; }, win), invalid);
  EXPECT_EQ(check([](auto& x) { x.installDirectory = "Programs\\Tool"; }, win), invalid);
  EXPECT_EQ(check([](auto& x) { x.install.sha256Thumbprints.clear(); }, win), invalid);

  const InnoPathRules posix = InnoPathRules::posix;
  auto onLinux = [](WindowsInnoExpectation& x) {
    x.installDirectory = "/opt/tarvik";
    x.install.installedExecutableRelativePath = "bin\\Tarvik.exe";
  };
  EXPECT_EQ(check(onLinux, posix), "");
  WindowsInnoExpectation linux = e;
  onLinux(linux);
  EXPECT_EQ(linux.installedExecutablePath(), "/opt/tarvik/bin/Tarvik.exe");
  EXPECT_EQ(check([&](auto& x) { onLinux(x); x.installDirectory = "/opt/tarvik/"; }, posix), escapes);
  EXPECT_EQ(check([&](auto& x) { onLinux(x); x.installDirectory = "/opt/../tarvik"; }, posix), invalid);
  EXPECT_EQ(check([&](auto& x) { onLinux(x); x.install.installedExecutableRelativePath = "\\Tarvik.exe"; }, posix), escapes);
}

}  // namespace inno_expectation_test
}  // namespace ferrow::transactions
