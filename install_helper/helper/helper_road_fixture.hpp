#pragma once

// Test support for the whole road of an install over the caller's socket: an installed
// application folder with the signed stand-in application, a stage of its next version,
// and the session the stand-in runs in. The includer defines FERROW_INSTALL_HELPER_PATH
// and FERROW_HELPER_TEST_CALLER_PATH, the programs copied into the folder.

#include "ferrow_plugin/install_helper_client.hpp"
#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/helper/install_authorizers.hpp"
#include "install_helper/helper/install_identity_checks.hpp"
#include "install_helper/recovery/recovery_site_fixture.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/runtime/stage_provenance_reader.hpp"
#include "platform/zip/zip_writer.hpp"

#include <linux/close_range.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ferrow::helper::testing {

namespace road_fs = std::filesystem;
namespace road_json = runtime::internal;
using transactions::testing::readTextFile;
using transactions::testing::writeTextFile;

inline const std::string kRoadTransaction = "6f1c2a9e-3b4d-4c5e-9f60-718293a4b5c6";
inline const std::string kRoadStageNonce = "9d2e4f60-1a2b-4c3d-8e4f-5a6b7c8d9e0f";
inline const std::string kRoadMarker = R"({"packageId":"tarvik.desktop","schemaVersion":1})";

/// An installed application folder holding the signed stand-in application (and, for the
/// same-user helper, the signed helper and its policy beside it; the protected helper lies
/// outside, in a folder of root's); a stage of its next version as the application writes
/// it; and the request file and answer folder the stand-in reads and writes.
class RoadSite {
 public:
  /// The installation lies in `base`; the stage, the request and the answers in the user's
  /// `userBase` (by default the same folder).
  RoadSite(const road_fs::path& base, bool portable, const std::vector<std::string>& extraSettings = {},
           road_fs::path userBase = {})
      : portable_(portable), base_(userBase.empty() ? base : userBase) {
    target = base / (portable ? "prefix" : "apps") / "tarvik";
    helperPath = portable ? target / kHelperExecutableName : base / "helper" / kHelperExecutableName;
    stage = base_ / "stages" / (std::string(kStageNamePrefix) + kRoadStageNonce);
    out = base_ / "out";
    for (const auto& folder : {target / "share", helperPath.parent_path(), stage, out}) {
      road_fs::create_directories(folder);
    }
    appSha256 = copySigned(FERROW_HELPER_TEST_CALLER_PATH, target / "tarvik");
    helperSha256 = copySigned(FERROW_INSTALL_HELPER_PATH, helperPath);
    writeTextFile(helperPath.parent_path() / kHelperPolicyFileName,
                  portable ? helperPolicyText(true, helperSha256, appSha256, rootKey, {})
                           : helperPolicyText(false, helperSha256, kHelperPublisher, rootKey,
                                                       {base.string()}));
    writeTextFile(target / "share" / "version.txt", "1.0.0\n");
    std::string settings = "out=" + out.string() + "\nrequest=" + requestPath().string() + "\n";
    for (const auto& line : extraSettings) settings += line + "\n";
    writeTextFile(target / "share" / "test_caller.txt", settings);
    writeTextFile(target / kInstallIdentityMarkerFileName, kRoadMarker);
    writeStage();
  }

  road_fs::path requestPath() const { return base_ / "request.txt"; }
  road_fs::path socketFolder() const { return base_ / "run" / "ferrow"; }
  /// The client as the stand-in application would set it up, run from this process.
  InstallHelperClientOptions clientOptions() const {
    InstallHelperClientOptions options;
    options.executablePath = (target / "tarvik").string();
    options.socketDirectory = socketFolder().string();
    options.currentVersion = "1.0.0";
    options.currentBuildNumber = "41";
    options.connectLimit = std::chrono::milliseconds(5'000);
    options.answerLimit = std::chrono::milliseconds(5'000);
    return options;
  }

  /// The release 1.1.0: the same programs and policy, another version file.
  void writeStage() { stageRelease(releaseArchive()); }

  /// The archive of the release `releaseVersion`; `payload` adds further entries to it.
  std::string releaseArchive(const std::function<void(tarvik::platform::ZipWriter&)>& payload = {}) const {
    tarvik::platform::ZipWriter zip;
    zip.addFolder("share/");
    tarvik::platform::ZipWriter::FileOptions executable;
    executable.mode = 0100755;
    std::vector<std::string> programs{"tarvik"};
    if (portable_) programs.push_back(kHelperExecutableName);
    for (const std::string& name : programs) {
      const std::string bytes = readTextFile(target / name);
      zip.addFile(name, bytes, executable);
      zip.addFile(name + kSignatureSuffix,
                  name == "tarvik" && applicationSigner != nullptr
                      ? recovery::testing::signatureDocument(kHelperPublisher, rootKey, *applicationSigner,
                                                             sha256HexOf(bytes))
                      : readTextFile(target / (name + kSignatureSuffix)));
    }
    if (portable_) zip.addFile(kHelperPolicyFileName, readTextFile(target / kHelperPolicyFileName));
    zip.addFile("share/version.txt", releaseVersion + "\n");
    zip.addFile("share/test_caller.txt", readTextFile(target / "share" / "test_caller.txt"));
    if (payload) payload(zip);
    return zip.finish();
  }

  /// Writes the stage of `archive` as the application does: the archive, its signed
  /// descriptor, the identity marker and the provenance marker over them.
  void stageRelease(const std::string& archive) {
    writeTextFile(stage / ".ferrow_artifact.zip", archive);
    artifactSha256 = sha256HexOf(archive);

    road_json::JsonObject descriptor = runtime::internal::testing::validDescriptorMembers();
    descriptor["packageId"] = road_json::JsonValue::fromString("tarvik.desktop");
    descriptor["version"] = road_json::JsonValue::fromString(releaseVersion);
    descriptor["buildNumber"] = road_json::JsonValue::fromInteger(releaseBuild);
    descriptor["artifact"].object["sha256"] = road_json::JsonValue::fromString(artifactSha256);
    descriptor["artifact"].object["length"] = road_json::JsonValue::fromInteger(static_cast<std::int64_t>(archive.size()));
    descriptor["signature"].object["publicKeyId"] = road_json::JsonValue::fromString("root-1");
    const std::string text = runtime::internal::testing::signedDescriptorText(descriptor, rootKey);
    writeTextFile(stage / std::string(kReleaseManifestFileName), text + "\n");
    writeTextFile(stage / std::string(kInstallIdentityMarkerFileName), kRoadMarker);
    const StageProvenanceMarker provenance{
        .nonce = kRoadStageNonce,
        .packageId = "tarvik.desktop",
        .descriptorSha256 = sha256HexOf(text),
        .artifactSha256 = artifactSha256,
        .entries = buildStageInventory(stage.string(), [](std::string_view bytes) { return sha256Of(bytes); })};
    const std::string provenanceText = road_json::serializeCanonicalJson(provenance.toJson());
    writeTextFile(stage / std::string(kStageProvenanceFileName), provenanceText);
    provenanceSha256 = sha256HexOf(provenanceText);
  }

  /// The nine fields of "installUpdate", one a line, as the stand-in reads them.
  road_fs::path writeRequest(const std::string& provenance, const std::string& transactionId = kRoadTransaction) const {
    const road_fs::path file = requestPath();
    writeTextFile(file, stage.string() + "\ntarvik.desktop\n" + releaseVersion + "\n" + std::to_string(releaseBuild) +
                            "\nlinux\nstable\n" + artifactSha256 + "\n" + provenance + "\n" + transactionId + "\n");
    return file;
  }

  std::string answer(const std::string& name) const {
    std::error_code missing;
    if (!road_fs::exists(out / name, missing)) return "";
    std::string text = readTextFile(out / name);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  /// Waits up to `limitMs` for the answer file to appear.
  std::string awaitAnswer(const std::string& name, int limitMs) const {
    for (int waited = 0; waited < limitMs; waited += 25) {
      const std::string text = answer(name);
      if (!text.empty()) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "";
  }

  /// Starts the stand-in as the installed application and returns its exit status.
  int runApplication() const {
    std::string program = (target / "tarvik").string();
    char* argv[] = {program.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  /// Signs the release's application in place of the installed signature, when set.
  const TestSigningKey* applicationSigner = nullptr;
  /// The release the stage holds, as its signed descriptor names it.
  std::string releaseVersion = "1.1.0";
  std::int64_t releaseBuild = 42;
  road_fs::path target;
  road_fs::path helperPath;
  road_fs::path stage;
  road_fs::path out;
  std::string appSha256;
  std::string helperSha256;
  std::string artifactSha256;
  std::string provenanceSha256;
  TestSigningKey rootKey{31};
  TestSigningKey signer{32};

 private:
  std::string copySigned(const road_fs::path& from, const road_fs::path& to) {
    road_fs::copy_file(from, to, road_fs::copy_options::overwrite_existing);
    road_fs::permissions(to, road_fs::perms(0755));
    const std::string digest = sha256HexOf(readTextFile(to));
    writeTextFile(to.string() + kSignatureSuffix,
                  recovery::testing::signatureDocument(kHelperPublisher, rootKey, signer, digest));
    return digest;
  }
  bool portable_;
  road_fs::path base_;
};

/// The search path and cloud address of the road's session; the relaunched application
/// must have them too.
inline constexpr const char* kRoadSearchPath = "/usr/local/bin:/usr/bin:/bin:/opt/road/bin";
inline constexpr const char* kRoadCloudAddress = "http://127.0.0.1:9/road";
inline std::string roadEnvironmentAnswer() {
  return std::string("PATH=") + kRoadSearchPath + " TARVIK_CLOUD_API=" + kRoadCloudAddress;
}

/// The user's runtime and configuration folders, search path and cloud address, as a
/// session would have them; children that outlive the body must not hold the answer pipe
/// open.
inline void enterRoadSession(const road_fs::path& base) {
  road_fs::create_directories(base / "run");
  road_fs::permissions(base / "run", road_fs::perms(0700));
  road_fs::create_directories(base / "config");
  ::setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  ::setenv("PATH", kRoadSearchPath, 1);
  ::setenv("TARVIK_CLOUD_API", kRoadCloudAddress, 1);
  ::unsetenv("FERROW_RESTARTED");
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
}

}  // namespace ferrow::helper::testing
