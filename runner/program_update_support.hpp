// What the roads of the installed program share: signed releases laid out as installed, the
// user's desktop they run in, devcloud publishing the next release, and the road's set-up
// that installs the first release into the user's prefix.
#pragma once

#include "install_helper/installer/tarvik_installer.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/zip/zip_writer.hpp"
#include "runner/program_customer_support.hpp"

#include <sodium.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::runner::update_testing {

using namespace program_testing;
namespace json = ferrow::runtime::internal;

// The same-user helper refuses to run elevated, so the program runs as an ordinary user:
// as the tests themselves when they are not root, else as this one.
constexpr uid_t kUser = 65534;
constexpr const char* kExecutables[] = {"tarvik", "ferrow_install_helper"};

using ferrow::runtime::internal::testing::base64OfBytes;

inline std::string sha256Hex(const std::string& bytes) {
  const auto digest = platform::sha256(bytes);
  return platform::toHex(digest.data(), digest.size());
}

/// A release key: the install helper's test key, with the seed devcloud makes it from.
struct SigningKey : ferrow::runtime::internal::testing::TestSigningKey {
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  explicit SigningKey(unsigned char seedByte) : TestSigningKey(seedByte) { seed.fill(seedByte); }
  std::string publicBytes() const { return publicKeyBytes(); }
  std::string sign(const std::string& message) const { return signatureBase64(message); }
  /// The key id devcloud gives its release key.
  std::string releaseKeyId() const {
    const auto digest = platform::sha256(publicBytes());
    return "release-" + platform::toHex(digest.data(), 12);
  }
};

/// The detached signature of a file whose digest is `digest`: the signer certified by the
/// release root.
inline std::string signatureDocument(const SigningKey& root, const SigningKey& signer, const std::string& digest) {
  json::JsonObject certificate;
  certificate["publisher"] = json::JsonValue::fromString("Tarvik Labs");
  certificate["signerPublicKey"] = json::JsonValue::fromString(base64OfBytes(signer.publicBytes()));
  const json::JsonValue certificateValue = json::JsonValue::fromObject(certificate);
  json::JsonObject doc;
  doc["certificate"] = certificateValue;
  doc["certificateSignature"] = json::JsonValue::fromString(root.sign(json::serializeCanonicalJson(certificateValue)));
  doc["fileSha256"] = json::JsonValue::fromString(digest);
  doc["schemaVersion"] = json::JsonValue::fromInteger(1);
  doc["signature"] = json::JsonValue::fromString(signer.sign(digest));
  return json::serializeCanonicalJson(json::JsonValue::fromObject(doc));
}

/// The same-user helper's policy: this program and this helper, releases signed by `root`.
inline std::string policyText(const std::string& programSha256, const std::string& helperSha256,
                              const SigningKey& root) {
  auto s = [](std::string text) { return json::JsonValue::fromString(std::move(text)); };
  auto object = [](json::JsonObject members) { return json::JsonValue::fromObject(std::move(members)); };
  json::JsonObject policy;
  policy["policyVersion"] = json::JsonValue::fromInteger(1);
  policy["policyId"] = s("tarvik.policy");
  policy["applicationPackageId"] = s("tarvik");
  policy["helperServiceId"] = s("ferrow");
  policy["allowedApplicationSigner"] = object({{"kind", s("sha256")}, {"value", s(programSha256)}});
  policy["allowedHelperSigner"] = object({{"kind", s("sha256")}, {"value", s(helperSha256)}});
  policy["allowedTargetClasses"] = json::JsonValue::fromArray({s("sameUserWritable")});
  policy["allowedInstallRoots"] = json::JsonValue::fromArray({});
  policy["releaseRootPublicKeys"] = json::JsonValue::fromArray({object(
      {{"keyId", s(root.releaseKeyId())}, {"algorithm", s("ed25519")}, {"publicKeyBase64", s(base64OfBytes(root.publicBytes()))}})});
  policy["allowedStrategies"] =
      json::JsonValue::fromArray({object({{"strategy", s("directoryReplace")}, {"provider", s("platformDirectory")}})});
  policy["minimumHelperProtocolVersion"] = json::JsonValue::fromInteger(1);
  return json::serializeCanonicalJson(json::JsonValue::fromObject(std::move(policy)));
}

inline void writeFile(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, mode);
}

/// The digest of every file below `folder`, by its path there.
inline std::map<std::string, std::string> digestsBelow(const fs::path& folder) {
  std::map<std::string, std::string> digests;
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    platform::Sha256 hash;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      hash.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    digests[fs::relative(entry.path(), folder).string()] = platform::toHex(hash.finish());
  }
  return digests;
}

/// The processes whose executable is `program`.
inline std::vector<pid_t> processesOf(const fs::path& program) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", unreadable);
    if (!unreadable && exe == program) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

/// A program release laid out as it is installed: the program with its application
/// module and plug-ins, the helper, each executable signed, and the helper's policy. The
/// updater's plug-in carries the version.
inline fs::path writeRelease(const fs::path& folder, const fs::path& updaterPlugin, const fs::path& module,
                      const SigningKey& root, const SigningKey& signer) {
  fs::create_directories(folder);
  fs::copy_file(TARVIK_RUNNER_PROGRAM, folder / "tarvik");
  fs::copy_file(TARVIK_INSTALL_HELPER_PROGRAM, folder / "ferrow_install_helper");
  for (const char* name : kExecutables) {
    fs::permissions(folder / name, fs::perms(0755));
    writeFile(folder / (std::string(name) + ".sig"), signatureDocument(root, signer, sha256Hex(readText(folder / name))));
  }
  writeFile(folder / "ferrow_helper_policy.json",
            policyText(sha256Hex(readText(folder / "tarvik")), sha256Hex(readText(folder / "ferrow_install_helper")), root));
  fs::create_hard_link(module, folder / "libtarvik_app.so");
  fs::copy_file(updaterPlugin, folder / "libferrow_plugin.so");
  for (const auto& entry : fs::directory_iterator(fs::path(TARVIK_RUNNER_PROGRAM).parent_path().parent_path() / "pellant_plugin")) {
    if (entry.path().extension() == ".so") fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  return folder;
}

/// One user's desktop for the road: its folders, a session bus with an unlocked keyring,
/// and the commands that run as it.
struct UserSession {
  fs::path home;
  fs::path runtime;
  std::string bus;
  pid_t busPid = -1;

  explicit UserSession(const Scratch& scratch) : home(scratch.dir / "home"), runtime(scratch.dir / "runtime") {
    for (const char* folder : {"config", "data", "state", "cache"}) fs::create_directories(home / folder);
    bus = "unix:path=" + (scratch.dir / "bus").string();
  }
  ~UserSession() {
    if (busPid > 0) {
      ::kill(busPid, SIGTERM);
      waitExit(busPid, 5s);
    }
  }
  static bool root() { return ::geteuid() == 0; }
  /// `argv` as the user.
  static std::vector<std::string> asUser(std::vector<std::string> argv) {
    if (!root()) return argv;
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
                               "--clear-groups", "--"});
    return argv;
  }
  /// Hands `folder` and everything in it to the user.
  static void give(const fs::path& folder) {
    if (!root()) return;
    (void)!::chown(folder.c_str(), kUser, kUser);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) (void)!::lchown(entry.path().c_str(), kUser, kUser);
  }
  std::map<std::string, std::optional<std::string>> environment() const {
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"DBUS_SESSION_BUS_ADDRESS", bus}};
  }
  bool start(const fs::path& log) {
    busPid = spawn(asUser({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus}), environment(), log);
    const fs::path socket = bus.substr(std::string("unix:path=").size());
    if (!waitFor([&] { return fs::exists(socket); }, 10s)) return false;
    const pid_t keyring = spawn(asUser({"sh", "-c", "printf tarvik-road | gnome-keyring-daemon --unlock --components=secrets"}),
                                environment(), log);
    return waitExit(keyring, 20s) == 0;
  }
};

/// devcloud on free ports publishing `release` as `version` (build `build`), with its
/// release key made from `key`'s seed.
struct ReleaseCloud {
  pid_t pid = -1;
  fs::path log;
  std::string api, web, feedUrl, keyId, publicKey;
  fs::path authority;

  ReleaseCloud(const fs::path& scratch, const fs::path& release, const std::string& version, const std::string& build,
               const SigningKey& key) {
    const fs::path data = scratch / "devcloud";
    fs::create_directories(data);
    writeFile(data / "release-signing.key", std::string(key.seed.begin(), key.seed.end()), fs::perms(0600));
    log = scratch / "devcloud.log";
    pid = spawn({TARVIK_DEVCLOUD_PROGRAM, "--port", "0", "--web-port", "0", "--feed-port", "0", "--data", data.string(),
                 "--publish-release", release.string(), "--release-version", version, "--release-build", build},
                {}, log);
    waitFor([&] { return readText(log).find("devcloud: release key") != std::string::npos; }, 60s);
    const std::string text = readText(log);
    const auto server = wordsAfter(text, "devcloud: api ");
    if (server.empty()) return;
    api = server.front();
    web = after(server, "web");
    // The user's program reads the feed's authority from a file of its own.
    authority = scratch / "feed-authority.pem";
    writeFile(authority, readText(after(server, "authority")));
    const auto feed = wordsAfter(text, "devcloud: update feed ");
    if (!feed.empty()) feedUrl = feed.front();
    const auto published = wordsAfter(text, "devcloud: release key ");
    if (published.size() == 2) {
      keyId = published[0];
      publicKey = published[1];
    }
  }
  ~ReleaseCloud() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      waitExit(pid, 10s);
    }
  }
};

/// The road of an installed program: a first release installed into a user's prefix by the
/// installer, devcloud publishing the next one, and the user's desktop to run it in.
class UpdateRoadTest : public ::testing::Test {
 protected:
  explicit UpdateRoadTest(std::string shotPrefix) : shotPrefix_(std::move(shotPrefix)) {}

  void SetUp() override {
    ASSERT_TRUE(x.display) << "cannot start Xvfb";
    prefix = scratch.dir / "prefix" / "tarvik";
    fs::create_directories(prefix.parent_path());
    // The application module without its debugging sections, which the release need not carry.
    const fs::path module = scratch.dir / "libtarvik_app.so";
    const fs::path built = fs::path(TARVIK_RUNNER_PROGRAM).parent_path() / "libtarvik_app.so";
    ASSERT_EQ(waitExit(spawn({"objcopy", "--strip-debug", built.string(), module.string()}, {}), 120s), 0);

    first = digestsBelow(writeRelease(scratch.dir / "first", TARVIK_FERROW_PLUGIN, module, root, signer));
    next = digestsBelow(writeRelease(scratch.dir / "release", TARVIK_NEXT_FERROW_PLUGIN, module, root, signer));

    // The first release through the installer, as the user, into the user's prefix.
    {
      tarvik::platform::ZipWriter payload;
      tarvik::platform::ZipWriter::FileOptions executable;
      executable.mode = 0100755;
      for (const auto& [name, digest] : first) {
        const bool isProgram = name == kExecutables[0] || name == kExecutables[1];
        const std::string bytes = readText(scratch.dir / "first" / name);
        if (isProgram) {
          payload.addFile(name, bytes, executable);
        } else {
          payload.addFile(name, bytes);
        }
      }
      payload.addFile(ferrow::installer::kInstallerManifestName,
                      std::string("{\"buildNumber\":") + TARVIK_CURRENT_BUILD + ",\"packageId\":\"tarvik\",\"version\":\"" +
                          TARVIK_CURRENT_VERSION + "\"}");
      writeFile(scratch.dir / "tarvik-setup",
                ferrow::installer::appendInstallerPayload(readText(TARVIK_INSTALLER_PROGRAM), payload.finish()),
                fs::perms(0755));
    }
    fs::remove_all(scratch.dir / "first");
    UserSession::give(scratch.dir);
    const pid_t setup = spawn(UserSession::asUser({(scratch.dir / "tarvik-setup").string(), "/SP-", "/VERYSILENT",
                                                   "/NORESTART", "/DIR=" + prefix.string(),
                                                   "/LOG=" + (scratch.dir / "setup.log").string()}),
                              {});
    ASSERT_EQ(waitExit(setup, 180s), 0) << readText(scratch.dir / "setup.log");
    fs::remove(scratch.dir / "tarvik-setup");
    std::map<std::string, std::string> installed = digestsBelow(prefix);
    installed.erase(ferrow::installer::kInstallerManifestName);
    ASSERT_EQ(installed.erase(".ferrow_install_identity.json"), 1u);
    ASSERT_EQ(installed, first) << readText(scratch.dir / "setup.log");

    cloud = std::make_unique<ReleaseCloud>(scratch.dir, scratch.dir / "release", TARVIK_NEXT_VERSION, TARVIK_NEXT_BUILD, root);
    ASSERT_FALSE(cloud->api.empty()) << readText(cloud->log);
    ASSERT_EQ(cloud->keyId, root.releaseKeyId()) << readText(cloud->log);

    session = std::make_unique<UserSession>(scratch);
    // The road's user may not read the source tree (a clone in a private folder): the
    // program takes its bundled fonts from a copy beside its other folders.
    const char* source = std::getenv("TARVIK_SOURCE_DIR");
    const fs::path assets = fs::path(source && *source ? source : fs::path(__FILE__).parent_path().parent_path().string()) /
                            ".deps" / "assets" / "node_modules";
    for (const char* fonts : {"pretendard/dist/public/static", "@fontsource/geist-mono/files"}) {
      fs::create_directories(scratch.dir / "assets" / "node_modules" / fonts);
      fs::copy(assets / fonts, scratch.dir / "assets" / "node_modules" / fonts, fs::copy_options::recursive);
    }
    opened = scratch.dir / "opened.txt";
    const fs::path bin = scratch.dir / "bin";
    fs::create_directories(bin);
    writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n", fs::perms(0755));
    UserSession::give(scratch.dir);
    ASSERT_TRUE(session->start(scratch.dir / "session.log")) << readText(scratch.dir / "session.log");

    env = programEnvironment(x.name, scratch);
    for (const auto& [name, value] : session->environment()) env[name] = value;
    env["PATH"] = bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    env["TARVIK_CLOUD_API"] = cloud->api;
    env["TARVIK_ASSETS_DIR"] = (scratch.dir / "assets").string();
    env["TARVIK_UPDATE_FEED_URL"] = cloud->feedUrl;
    env["TARVIK_UPDATE_KEY_ID"] = cloud->keyId;
    env["TARVIK_UPDATE_PUBLIC_KEY"] = cloud->publicKey;
    env["TARVIK_UPDATE_AUTHORITY"] = cloud->authority.string();
    env["FERROW_RESTARTED"] = std::nullopt;
  }

  void TearDown() override {
    // The relaunched program is no child of the test's.
    for (pid_t pid : processesOf(prefix / "tarvik")) ::kill(pid, SIGKILL);
  }

  fs::path shot(const std::string& step) const { return screenshotPath(shotPrefix_ + step + ".png"); }
  fs::path log() const { return scratch.dir / "program.log"; }
  std::string preferences() const { return readText(session->home / "config" / "tarvik" / "preferences.json"); }

  /// Signs in from the login card when the program shows it; the customer workspace then.
  ::testing::AssertionResult reachWorkspace(Window w, const std::string& step) {
    const bool workspace = waitFor(
        [&] { return x.brightnessAt(w, 1230, 14) >= 40 || x.brightnessAt(w, 460, 412) >= 40; }, 60s);
    if (!workspace) return ::testing::AssertionFailure() << "neither the login card nor the workspace";
    std::this_thread::sleep_for(1s);
    if (x.brightnessAt(w, 1230, 14) < 40) {
      x.screenshot(w, shot(step + "-login"));
      auto signedIn = signInToTheCustomerWorkspace(x, w, opened, "mina@example.com", scratch.dir, log());
      if (!signedIn) return signedIn;
    }
    std::this_thread::sleep_for(500ms);
    x.screenshot(w, shot(step + "-workspace"));
    return ::testing::AssertionSuccess();
  }

  /// The account menu's update entry: the dialog checks at once.
  void openUpdateDialog(Window w) {
    click(x.name, w, 1230, 23);
    ASSERT_TRUE(waitForLight(x, w, 1100, 180, 30, 10s)) << "no account menu";
    click(x.name, w, 1019, 238);
  }

  /// The update dialog's "내려받기" on the release it found, up to the stage holding the
  /// release and the dialog offering the restart in the same place.
  void downloadTheRelease(Window w, const std::string& step) {
    openUpdateDialog(w);
    // "내려받기", the light button of a found release.
    ASSERT_TRUE(waitForLight(x, w, 800, 480, 200, 60s)) << "no release offered; " << readText(log());
    std::this_thread::sleep_for(300ms);
    x.screenshot(w, shot(step + "-2-offered"));
    click(x.name, w, 821, 472);
    const fs::path stages = session->home / "cache" / "tarvik" / "updates";
    const auto staged = [&] {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(stages, ec)) {
        if (fs::exists(entry.path() / "libferrow_plugin.so")) return true;
      }
      return false;
    };
    ASSERT_TRUE(waitFor(staged, 240s)) << "no stage holds the release; " << readText(log());
    ASSERT_TRUE(waitForLight(x, w, 800, 480, 200, 60s)) << "no restart offered; " << readText(log());
    std::this_thread::sleep_for(1500ms);
    x.screenshot(w, shot(step + "-3-ready"));
  }

  /// Starts the installed program as the user and brings it to the customer workspace.
  ::testing::AssertionResult startInstalled(StartedProgram& program, const std::string& step) {
    if (auto started = startProgram(x, program, UserSession::asUser({(prefix / "tarvik").string()}), env, log(), 90s);
        !started) {
      return started;
    }
    return reachWorkspace(*program.window, step);
  }

  Xvfb x;
  Scratch scratch;
  SigningKey root{71};
  SigningKey signer{72};
  std::map<std::string, std::string> first, next;
  fs::path prefix, opened;
  std::unique_ptr<ReleaseCloud> cloud;
  std::unique_ptr<UserSession> session;
  std::map<std::string, std::optional<std::string>> env;

 private:
  std::string shotPrefix_;
};

}  // namespace tarvik::runner::update_testing
