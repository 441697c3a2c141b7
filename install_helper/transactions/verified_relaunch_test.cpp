#include "install_helper/transactions/verified_relaunch.hpp"

#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/transactions/directory_transaction_fixture.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ferrow::transactions {
namespace verified_relaunch_test {

using namespace ferrow::transactions::testing;
using runtime::internal::JsonObject;
using runtime::internal::JsonValue;
using runtime::internal::testing::TestSigningKey;

std::string base64Text(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}

std::string detachedSignature(const std::string& publisher, const TestSigningKey& root, const TestSigningKey& signer,
                              const std::string& digest) {
  JsonObject certificate;
  certificate["publisher"] = JsonValue::fromString(publisher);
  certificate["signerPublicKey"] = JsonValue::fromString(base64Text(signer.publicKeyBytes()));
  const JsonValue certificateValue = JsonValue::fromObject(certificate);
  JsonObject doc;
  doc["certificate"] = certificateValue;
  doc["certificateSignature"] = JsonValue::fromString(root.signatureBase64(serializeCanonicalJson(certificateValue)));
  doc["fileSha256"] = JsonValue::fromString(digest);
  doc["schemaVersion"] = JsonValue::fromInteger(1);
  doc["signature"] = JsonValue::fromString(signer.signatureBase64(digest));
  return serializeCanonicalJson(JsonValue::fromObject(doc));
}

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

class VerifiedPayload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ferrow-relaunch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = fs::canonical(pattern);
    fs::permissions(base_, fs::perms(0755));
    fs::create_directories(base_ / "out");
    fs::permissions(base_ / "out", fs::perms(0777));
    writeApp("old");
    roots_ = {root_.publicKeyBytes()};
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path app() const { return base_ / "apps" / "app"; }
  fs::path executable() const { return app() / "bin" / "tarvik"; }
  fs::path report() const { return base_ / "out" / "report"; }

  std::string script(const std::string& version) const {
    const std::string out = report().string();
    return "#!/bin/sh\n{ echo \"argc=$#\"; echo \"pwd=$(pwd)\"; echo \"restarted=$FERROW_RESTARTED\"; "
           "echo \"uid=$(id -u)\"; echo \"groups=$(id -G)\"; echo \"home=$HOME\"; echo \"ld=$LD_PRELOAD\"; "
           "echo \"path=$PATH\"; echo \"cloud=$TARVIK_CLOUD_API\"; "
           "echo \"version=" + version + "\"; } > " + out + ".tmp && mv " + out + ".tmp " + out + "\n";
  }
  void writeApp(const std::string& version, const std::string& publisher = "Tarvik Labs") {
    writeTextFile(executable(), script(version));
    fs::permissions(executable(), fs::perms(0755));
    writeTextFile(app() / "share" / "readme.txt", "read me\n");
    sign(publisher);
    for (const fs::path& dir : {base_ / "apps", app(), app() / "bin", app() / "share"}) {
      fs::permissions(dir, fs::perms(0755));
    }
  }
  void sign(const std::string& publisher) {
    writeTextFile(executable().string() + ".sig",
                  detachedSignature(publisher, root_, signer_, helper::sha256HexOf(readTextFile(executable()))));
  }

  /// What the tree proves now, by the same seal and the executable's own digest.
  ExpectedPayloadIdentity identityNow(const std::string& executablePath = "bin/tarvik") {
    ExpectedPayloadIdentity e = basePayloadIdentity();
    e.executableRelativePath = executablePath;
    e.executableSha256 = helper::sha256HexOf(readTextFile(executable()));
    const UniqueHandle parent(::open((base_ / "apps").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<UniqueHandle> handles;
    e.payloadSealSha256 =
        sealNamedPayloadDirectory(parent.get(), "app", e.packageId, e.packageIdentitySha256, e.artifactSha256, &handles)
            .sealSha256;
    return e;
  }

  std::string verifyMessage(const ExpectedPayloadIdentity& expected) {
    AuthenticodeWindowsPayloadVerifier verifier(expected, roots_);
    const UniqueHandle parent(::open((base_ / "apps").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return messageOf([&] { verifier.verify(parent.get(), "app"); });
  }

  std::string awaitReport() {
    for (int i = 0; i < 500 && !fs::exists(report()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return readTextFile(report());
  }

  fs::path base_;
  TestSigningKey root_{1};
  TestSigningKey signer_{2};
  std::vector<std::string> roots_;
};

TEST_F(VerifiedPayload, ProvesTheSealAndTheSignedExecutable) {
  const ExpectedPayloadIdentity expected = identityNow();
  AuthenticodeWindowsPayloadVerifier verifier(expected, roots_);
  const UniqueHandle parent(::open((base_ / "apps").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(verifier.verify(parent.get(), "app"), expected);
  const int kept = verifier.retainedExecutable();
  EXPECT_GE(kept, 0);

  // A failed verify keeps what the last successful one holds.
  writeTextFile(app() / "extra.txt", "x");
  EXPECT_EQ(messageOf([&] { verifier.verify(parent.get(), "app"); }), "helper payload seal mismatch");
  EXPECT_EQ(verifier.retainedExecutable(), kept);
  verifier.releaseRetainedHandles();
  EXPECT_EQ(verifier.retainedExecutable(), -1);
}

TEST_F(VerifiedPayload, RefusesEveryTreeThatIsNotTheSignedRelease) {
  ExpectedPayloadIdentity backslashed = identityNow("bin\\tarvik");
  EXPECT_EQ(verifyMessage(backslashed), "");
  for (const char* path : {"../tarvik", "bin/../tarvik", "bin:tarvik", "bin//tarvik", "bin/tarvik.", "bin/tarvik ", "/bin/tarvik"}) {
    ExpectedPayloadIdentity e = identityNow();
    e.executableRelativePath = path;
    EXPECT_EQ(verifyMessage(e), "stage provenance path rejected") << path;
  }
  EXPECT_EQ(verifyMessage(identityNow("bin")), "signed executable missing from payload seal");
  ExpectedPayloadIdentity wrongDigest = identityNow();
  wrongDigest.executableSha256 = std::string(64, 'e');
  EXPECT_EQ(verifyMessage(wrongDigest), "payload package/provenance identity mismatch");

  const ExpectedPayloadIdentity before = identityNow();
  writeTextFile(app() / "share" / "extra.txt", "one more\n");
  EXPECT_EQ(verifyMessage(before), "helper payload seal mismatch");
  fs::remove(app() / "share" / "extra.txt");

  sign("Someone Else");  // validly signed, by another publisher
  EXPECT_EQ(verifyMessage(identityNow()), "payload Authenticode identity mismatch");
  TestSigningKey stranger{9};
  writeTextFile(executable().string() + ".sig",
                detachedSignature("Tarvik Labs", stranger, signer_, helper::sha256HexOf(readTextFile(executable()))));
  EXPECT_EQ(verifyMessage(identityNow()), "payload Authenticode identity mismatch");
}

TEST(RelaunchEnvironment, SetsTheRestartMarkOnceAndSortsWithoutCase) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{}, {"FERROW_RESTARTED=1"}},
      {{"ferrow_restarted=0", "PATH=/bin", "Ferrow_Restarted=2"}, {"FERROW_RESTARTED=1", "PATH=/bin"}},
      {{"b=2", "A=1", "=weird", "FERROW_RESTARTEDX=3"}, {"=weird", "A=1", "b=2", "FERROW_RESTARTED=1", "FERROW_RESTARTEDX=3"}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(makeRelaunchEnvironment(in), want);
}

// Replaces the executable's path with another file just before the launch.
class ReplacingLauncher final : public WindowsProcessLauncher {
 public:
  ReplacingLauncher(WindowsProcessLauncher& inner, std::function<void()> replace)
      : inner_(inner), replace_(std::move(replace)) {}
  void launch(int executable, const std::string& path) override {
    replace_();
    inner_.launch(executable, path);
  }

 private:
  WindowsProcessLauncher& inner_;
  std::function<void()> replace_;
};

TEST_F(VerifiedPayload, RelaunchRunsTheVerifiedFileFromItsFolder) {
  const ExpectedPayloadIdentity expected = identityNow();
  AuthenticodeWindowsPayloadVerifier verifier(expected, roots_);
  CreateProcessWindowsLauncher same;
  ReplacingLauncher replacing(same, [&] {
    writeTextFile(base_ / "apps" / "swap", script("replaced"));
    fs::permissions(base_ / "apps" / "swap", fs::perms(0755));
    fs::rename(base_ / "apps" / "swap", executable());
  });
  VerifiedRelaunchRequest request(expected, verifier, replacing);
  request.verifyActivatedExecutable(app().string());
  const std::string out = awaitReport();
  EXPECT_NE(out.find("argc=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pwd=" + (app() / "bin").string() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("restarted=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("version=old\n"), std::string::npos) << out;
}

TEST_F(VerifiedPayload, ACommittedSignedStageIsRelaunchedFromTheTarget) {
  // The new version is staged beside the installed one and swapped in with the real verifier.
  fs::rename(app(), base_ / "apps" / "stage");
  writeApp("new");
  fs::rename(app(), base_ / "apps" / "new");
  fs::rename(base_ / "apps" / "stage", app());
  fs::rename(base_ / "apps" / "new", base_ / "apps" / "stage");
  ExpectedPayloadIdentity expected = basePayloadIdentity();
  {
    const UniqueHandle parent(::open((base_ / "apps").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<UniqueHandle> handles;
    expected.payloadSealSha256 = sealNamedPayloadDirectory(parent.get(), "stage", expected.packageId,
                                                           expected.packageIdentitySha256, expected.artifactSha256,
                                                           &handles).sealSha256;
    expected.executableSha256 = helper::sha256HexOf(readTextFile(base_ / "apps" / "stage" / "bin" / "tarvik"));
  }
  AuthenticodeWindowsPayloadVerifier verifier(expected, roots_);
  {
    const UniqueHandle parent(::open((base_ / "apps").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueHandle root(::open((base_ / "apps" / "stage").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    WindowsDirectoryTransaction tx(app().string(), (base_ / "apps" / "stage").string(), kTransactionId, ::getpid(),
                                   expected, verifier, parent.get(), root.get(), nullptr, {}, std::nullopt, nullptr,
                                   nullptr);
    tx.prepare();
    tx.acceptCommit();
    tx.commit();
  }
  EXPECT_EQ(namesIn(base_ / "apps"), (std::vector<std::string>{"app"}));
  CreateProcessWindowsLauncher same;
  VerifiedRelaunchRequest request(expected, verifier, same);
  request.verifyActivatedExecutable(app().string());
  EXPECT_NE(awaitReport().find("version=new\n"), std::string::npos);
}

TEST_F(VerifiedPayload, RelaunchRefusesATreeWithOneMoreFile) {
  const ExpectedPayloadIdentity expected = identityNow();
  writeTextFile(app() / "bin" / "plugin.so", "x");
  AuthenticodeWindowsPayloadVerifier verifier(expected, roots_);
  CreateProcessWindowsLauncher same;
  VerifiedRelaunchRequest request(expected, verifier, same);
  EXPECT_EQ(messageOf([&] { request.verifyActivatedExecutable(app().string()); }), "helper payload seal mismatch");
  EXPECT_FALSE(fs::exists(report()));
}

TEST(CallerEnvironment, KeepsTheCallersSearchPathSessionAndSettingsOnly) {
  const CallerAccount account{.uid = 1000, .gid = 1000, .name = "caller", .home = "/home/caller",
                              .shell = "/bin/sh", .groups = {1000}};
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{}, {"HOME=/home/caller", "USER=caller", "LOGNAME=caller", "SHELL=/bin/sh"}},
      {{"PATH=/opt/bin:/usr/bin", "DISPLAY=:3", "LD_PRELOAD=/tmp/evil.so", "LD_LIBRARY_PATH=/tmp", "HOME=/root",
        "LANG=ko_KR.UTF-8", "LC_TIME=C", "TARVIK_CLOUD_API=http://127.0.0.1:8080", "XDG_DATA_HOME=/home/caller/data",
        "PYTHONPATH=/tmp", "USER=root", "SHELL=/tmp/sh", "FERROW_RESTARTED=1"},
       {"PATH=/opt/bin:/usr/bin", "DISPLAY=:3", "LANG=ko_KR.UTF-8", "LC_TIME=C",
        "TARVIK_CLOUD_API=http://127.0.0.1:8080", "XDG_DATA_HOME=/home/caller/data", "HOME=/home/caller",
        "USER=caller", "LOGNAME=caller", "SHELL=/bin/sh"}},
      // A name repeated keeps its first value; a bare prefix, an empty name or no equals sign is no entry.
      {{"PATH=/first", "PATH=/second", "TARVIK_=x", "=PATH=/x", "PATH", "XDG_=y"},
       {"PATH=/first", "HOME=/home/caller", "USER=caller", "LOGNAME=caller", "SHELL=/bin/sh"}},
      // A program behind a company proxy keeps its proxy and certificate settings, in
      // either letter case; look-alike names do not pass.
      {{"http_proxy=http://proxy:3128", "HTTPS_PROXY=http://proxy:3128", "no_proxy=localhost",
        "NO_PROXY=.corp", "HTTP_PROXY=http://p:1", "https_proxy=http://p:2", "SSL_CERT_FILE=/etc/corp.pem",
        "SSL_CERT_DIR=/etc/corp", "ALL_PROXY=socks5://x", "SSL_CERT_FILES=/x", "Http_Proxy=http://x"},
       {"http_proxy=http://proxy:3128", "HTTPS_PROXY=http://proxy:3128", "no_proxy=localhost", "NO_PROXY=.corp",
        "HTTP_PROXY=http://p:1", "https_proxy=http://p:2", "SSL_CERT_FILE=/etc/corp.pem", "SSL_CERT_DIR=/etc/corp",
        "HOME=/home/caller", "USER=caller", "LOGNAME=caller", "SHELL=/bin/sh"}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(relaunchEnvironmentOfCaller(account, in), want);
}

TEST_F(VerifiedPayload, CallerTokenLaunchRefusesARelativePath) {
  CallerAccount account{.uid = ::getuid(), .gid = ::getgid(), .name = "caller", .home = "/home/caller",
                        .shell = "/bin/sh", .groups = {::getgid()}};
  CallerTokenWindowsLauncher launcher(account, {"PATH=/usr/bin"});
  const UniqueHandle exe(::open(executable().c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(messageOf([&] { launcher.launch(exe.get(), "bin/tarvik"); }), "caller-token relaunch path is invalid");
  EXPECT_FALSE(fs::exists(report()));
}

// A helper that runs as the caller's own user (not root) cannot change its groups; the
// launcher for that caller starts the program as that user, with the caller's search path
// and settings.
TEST_F(VerifiedPayload, ASameUserHelperRelaunchesTheCallerWithItsEnvironment) {
  const ExpectedPayloadIdentity expected = identityNow();
  const std::string path = "/opt/road/bin:/usr/bin:/bin";
  // In a child: as root it becomes a throwaway user that the password database knows, then
  // holds the environment a program of that user would have.
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    std::string answer = "could not become the throwaway user";
    if (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
      ::clearenv();
      ::setenv("PATH", path.c_str(), 1);
      ::setenv("TARVIK_CLOUD_API", "http://127.0.0.1:9/road", 1);
      answer = messageOf([&] {
        CallerTokenWindowsLauncher launcher(lookUpCallerAccount(::getuid()), currentEnvironment());
        AuthenticodeWindowsPayloadVerifier verifier(expected, roots_);
        VerifiedRelaunchRequest request(expected, verifier, launcher);
        request.verifyActivatedExecutable(app().string());
      });
    }
    (void)!::write(out[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string failure;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) failure.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  ASSERT_EQ(failure, "");
  const std::string report = awaitReport();
  EXPECT_NE(report.find("uid=" + std::to_string(::geteuid() == 0 ? 65534 : ::getuid()) + "\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("path=" + path + "\n"), std::string::npos) << report;
  EXPECT_NE(report.find("cloud=http://127.0.0.1:9/road\n"), std::string::npos) << report;
  EXPECT_NE(report.find("restarted=1\n"), std::string::npos) << report;
}

TEST_F(VerifiedPayload, CallerTokenLaunchRunsAsTheCallerWhenRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to change user";
  // A throwaway account; the password database need not know it.
  CallerAccount account{.uid = 41001, .gid = 41001, .name = "ferrow-caller", .home = "/nonexistent/caller",
                        .shell = "/bin/sh", .groups = {41001, 41002}};
  CallerTokenWindowsLauncher launcher(account, {"LD_PRELOAD=/tmp/evil.so", "DISPLAY=:5"});
  const ExpectedPayloadIdentity expected = identityNow();
  AuthenticodeWindowsPayloadVerifier verifier(expected, roots_);
  VerifiedRelaunchRequest request(expected, verifier, launcher);
  request.verifyActivatedExecutable(app().string());
  const std::string out = awaitReport();
  EXPECT_NE(out.find("uid=41001\n"), std::string::npos) << out;
  EXPECT_NE(out.find("groups=41001 41002\n"), std::string::npos) << out;
  EXPECT_NE(out.find("home=/nonexistent/caller\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ld=\n"), std::string::npos) << out;
  EXPECT_NE(out.find("restarted=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("argc=0\n"), std::string::npos) << out;
}

}  // namespace verified_relaunch_test
}  // namespace ferrow::transactions
