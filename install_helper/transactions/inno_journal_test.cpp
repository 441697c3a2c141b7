#include "install_helper/transactions/inno_journal.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ferrow::transactions {
namespace inno_journal_test {

const std::string kInnoId = "0f8fad5b-d9cb-469f-a165-70867728950e";

WindowsInnoJournalRecord sampleInnoJournal() {
  WindowsInnoJournalRecord r;
  r.transactionId = kInnoId;
  r.packageId = "tarvik.desktop";
  r.targetPath = "/opt/tarvik/app";
  r.installerLeaf = ".ferrow-inno-" + kInnoId + ".exe";
  r.installerSha256 = std::string(64, 'a');
  r.installerLength = 4096;
  r.descriptorSha256 = std::string(64, 'b');
  r.provenanceSha256 = std::string(64, 'c');
  r.currentVersion = "1.0.0";
  r.currentBuildNumber = 41;
  r.currentExecutableSha256 = std::string(64, 'd');
  r.desiredVersion = "1.1.0";
  r.desiredBuildNumber = 42;
  r.install = {.silentArgs = {"/SP-", "/VERYSILENT", "/NORESTART"}, .inheritInstallDirectory = true,
               .relaunchAfterInstall = true, .installedExecutableRelativePath = "bin\\Tarvik.exe",
               .installedExecutableSha256 = std::string(64, 'e'), .logFileName = "install.log",
               .sha256Thumbprints = {std::string(64, 'f')}};
  r.ownerProcessId = 4242;
  r.ownerProcessStartIdentity = 77;
  return r;
}

std::string innoJournalFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const WindowsInnoTransactionJournalError& error) {
    return error.what();
  }
  return "";
}

std::string swapped(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(InnoJournal, ReadsBackExactlyWhatItWrites) {
  const WindowsInnoJournalRecord record = sampleInnoJournal();
  const std::string text = record.write();
  EXPECT_EQ(parseWindowsInnoJournal(text), record);
  EXPECT_EQ(parseWindowsInnoJournal(text).write(), text);
  const WindowsInnoExpectation desired = record.expectation();
  EXPECT_EQ(desired.installerPath, "/opt/tarvik/.ferrow-inno-" + kInnoId + ".exe");
  EXPECT_EQ(desired.logDirectory, "/opt/tarvik");
  EXPECT_EQ(desired.version, "1.1.0");
  EXPECT_EQ(desired.install.installedExecutableSha256, std::string(64, 'e'));
  const WindowsInnoExpectation old = record.oldStateExpectation();
  EXPECT_EQ(old.version, "1.0.0");
  EXPECT_EQ(old.buildNumber, 41);
  EXPECT_EQ(old.install.installedExecutableSha256, std::string(64, 'd'));
  EXPECT_NO_THROW(desired.validate());
}

TEST(InnoJournal, RefusesAnythingButTheWritersBytes) {
  const std::string text = sampleInnoJournal().write();
  const std::string corrupt = "protected Inno journal is corrupt";
  const std::pair<std::string, std::string> cases[] = {
      {"", "protected Inno journal length is invalid"},
      {std::string(1'048'577, ' '), "protected Inno journal length is invalid"},
      {swapped(text, ",\"currentExecutableSha256\"", ", \"currentExecutableSha256\""), "protected Inno journal is not canonical JSON"},
      {"{\"currentExecutableSha256\":\"" + std::string(64, 'd') + "\"," +
           swapped(text, ",\"currentExecutableSha256\":\"" + std::string(64, 'd') + "\"", "").substr(1),
       "protected Inno journal is not canonical JSON"},
      {swapped(text, "{\"currentBuildNumber\"", "{\"aExtra\":1,\"currentBuildNumber\""), "protected Inno journal fields are invalid"},
      {swapped(text, "\"packageId\":\"tarvik.desktop\",", ""), "protected Inno journal fields are invalid"},
      {swapped(text, "\"schemaVersion\":1", "\"schemaVersion\":2"), "protected Inno journal is invalid"},
      {swapped(text, "\"ownerProcessId\":4242", "\"ownerProcessId\":0"), "protected Inno journal owner process ID is invalid"},
      {swapped(text, "\"ownerProcessId\":4242", "\"ownerProcessId\":4294967296"), "protected Inno journal owner process ID is invalid"},
      {swapped(text, "\"ownerProcessStartIdentity\":77", "\"ownerProcessStartIdentity\":0"),
       "protected Inno journal owner start identity is invalid"},
      {swapped(text, "\"packageId\":\"tarvik.desktop\"", "\"packageId\":7"), corrupt},
      {"not json", corrupt},
  };
  for (const auto& [input, message] : cases) {
    EXPECT_EQ(innoJournalFailure([&] { parseWindowsInnoJournal(input); }), message) << input.substr(0, 120);
  }
}

TEST(InnoJournal, ValidationNamesTheBrokenRule) {
  using Change = std::function<void(WindowsInnoJournalRecord&)>;
  const std::string invalid = "protected Inno journal is invalid";
  const std::pair<Change, std::string> cases[] = {
      {[](auto& r) { r.transactionId = "0F8FAD5B-D9CB-469F-A165-70867728950E"; }, invalid},
      {[](auto& r) { r.transactionId = "0f8fad5b-d9cb-169f-a165-70867728950e"; }, invalid},
      {[](auto& r) { r.installerLeaf = ".ferrow-inno-" + kInnoId + ".EXE"; }, invalid},
      {[](auto& r) { r.targetPath = "/opt/tarvik/"; }, invalid},
      {[](auto& r) { r.targetPath = "opt/tarvik"; }, invalid},
      {[](auto& r) { r.installerLength = 0; }, invalid},
      {[](auto& r) { r.install.installedExecutableRelativePath = "bin\\Tarvik"; }, invalid},
      {[](auto& r) { r.install.sha256Thumbprints = {std::string(64, 'F')}; }, "protected Inno journal signer allowlist is invalid"},
      {[](auto& r) { r.install.sha256Thumbprints = {std::string(64, 'f'), std::string(64, 'f')}; },
       "protected Inno journal signer allowlist is invalid"},
      {[](auto& r) { r.install.silentArgs = {"/VERYSILENT"}; }, "protected Inno journal argument vector is incomplete"},
      {[](auto& r) { r.install.silentArgs = {}; }, "protected Inno journal argument vector is incomplete"},
      {[](auto& r) { r.install.silentArgs = {"/SILENT", "/VERYSILENT", "/NORESTART"}; },
       "protected Inno journal has multiple silent modes"},
      {[](auto& r) { r.install.silentArgs = {"/VERYSILENT", "/NORESTART", "/DIR=/tmp"}; },
       "protected Inno journal argument vector is invalid"},
  };
  for (const auto& [change, message] : cases) {
    WindowsInnoJournalRecord r = sampleInnoJournal();
    change(r);
    EXPECT_EQ(innoJournalFailure([&] { r.write(); }), message);
  }
}

}  // namespace inno_journal_test
}  // namespace ferrow::transactions
