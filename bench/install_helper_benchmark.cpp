// An install through the same-user install helper, from the application's request to the
// relaunch of its new version (request, prepared, commit, the caller's exit, the swap, the
// relaunch), against unzip, sha256sum and mv of the same release.
#include "install_helper/helper/helper_road_fixture.hpp"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ferrow::helper::testing::RoadSite;
using Clock = std::chrono::steady_clock;

constexpr int kPayloadFiles = 20000;
constexpr std::int64_t kPayloadBytes = std::int64_t{200} << 20;

std::uint64_t nextNoise(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

/// 20,000 files of noise in 200 folders, 200 MiB in all: most of a few hundred bytes, one
/// in thirty above 100 KiB, the largest about 300 KiB. Returns the bytes added.
std::int64_t addPayload(tarvik::platform::ZipWriter& zip) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::vector<double> raw(kPayloadFiles);
  double rawTotal = 0;
  for (double& size : raw) {
    const double u = static_cast<double>(nextNoise(state) >> 11) / static_cast<double>(std::uint64_t{1} << 53);
    size = 256.0 * std::pow(1200.0, std::pow(u, 5.0));
    rawTotal += size;
  }
  std::int64_t added = 0;
  std::string content;
  zip.addFolder("data/");
  for (int i = 0; i < kPayloadFiles; ++i) {
    const std::string folder = "data/part" + std::to_string(i / 100) + "/";
    if (i % 100 == 0) zip.addFolder(folder);
    const auto size = std::max<std::int64_t>(
        1, i + 1 == kPayloadFiles ? kPayloadBytes - added
                                  : std::llround(raw[static_cast<std::size_t>(i)] * kPayloadBytes / rawTotal));
    content.resize(static_cast<std::size_t>(size + 7) / 8 * 8);
    for (std::size_t at = 0; at < content.size(); at += 8) {
      const std::uint64_t word = nextNoise(state);
      std::memcpy(content.data() + at, &word, 8);
    }
    content.resize(static_cast<std::size_t>(size));
    zip.addFile(folder + "file" + std::to_string(i) + ".bin", content);
    added += size;
  }
  return added;
}

std::string freshTransactionId() {
  std::random_device device;
  std::mt19937_64 random((std::uint64_t{device()} << 32) | device());
  const std::uint64_t high = random();
  const std::uint64_t low = random();
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%x%03x-%012llx", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>(high >> 16) & 0xffffu, static_cast<unsigned>(high) & 0xfffu,
                8u + static_cast<unsigned>(low >> 62), static_cast<unsigned>(low >> 48) & 0xfffu,
                static_cast<unsigned long long>(low & 0xffffffffffffull));
  return text;
}

/// The installed 1.0.0 application of the helper's socket-road tests, with the same-user
/// helper and its policy beside it, and its release 1.1.0 carrying the payload; the
/// archive also lies alone for the baseline. Made once per run and removed at its end.
struct InstallRoad {
  ferrow::recovery::testing::ScratchStateHome home;
  std::unique_ptr<RoadSite> site;
  fs::path pristine;
  fs::path archivePath;
  std::string archive;
  std::int64_t payloadBytes = 0;

  InstallRoad() {
    fs::create_directories(home.state());
    site = std::make_unique<RoadSite>(home.base(), true);
    archive = site->releaseArchive([this](tarvik::platform::ZipWriter& zip) { payloadBytes = addPayload(zip); });
    pristine = home.base() / "pristine";
    fs::copy(site->target, pristine, fs::copy_options::recursive);
    archivePath = home.base() / "release.zip";
    ferrow::helper::testing::writeTextFile(archivePath, archive);
  }

  /// Puts the 1.0.0 tree back and stages the release again under a new transaction.
  void prepareInstall() {
    std::error_code ignored;
    fs::remove_all(site->target, ignored);
    fs::copy(pristine, site->target, fs::copy_options::recursive);
    for (const char* answer : {"install", "launches", "query"}) fs::remove(site->out / answer, ignored);
    fs::remove_all(site->stage, ignored);
    fs::create_directories(site->stage);
    site->stageRelease(archive);
    site->writeRequest(site->provenanceSha256, freshTransactionId());
  }
};

InstallRoad& installRoad() {
  static InstallRoad road;
  return road;
}

/// Polls the stand-in's answer file every millisecond, for at most `limit`.
std::string awaitAnswer(const RoadSite& site, const std::string& name, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  std::string text;
  while ((text = site.answer(name)).empty() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return text;
}

// The application's request through the real client, the helper's restage, seal and
// preparation, the commit, the application's exit, the swap and the relaunch, timed up to
// the relaunched application's first answer. The road runs as a throwaway user when run as
// root, as the helper's tests run it.
void BM_SameUserInstallToRelaunch_20000Files(benchmark::State& state) {
  auto& road = installRoad();
  for (auto _ : state) {
    road.prepareInstall();
    const std::string outcome = ferrow::recovery::testing::runAsThrowawayUser(road.home, [&]() -> std::string {
      ferrow::helper::testing::enterRoadSession(road.home.base());
      const auto start = Clock::now();
      if (const int code = road.site->runApplication(); code != 0) return "application exit " + std::to_string(code);
      if (const std::string install = road.site->answer("install"); install != "accepted") return "install: " + install;
      if (awaitAnswer(*road.site, "launches", std::chrono::seconds(120)) != "1.1.0") return "no relaunch";
      const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      // The relaunched application asks how the install ended; the next install waits for it.
      if (const std::string query = awaitAnswer(*road.site, "query", std::chrono::seconds(60));
          query != "completed succeeded") {
        return "query: " + query;
      }
      return "ok " + std::to_string(elapsed);
    });
    if (outcome.rfind("ok ", 0) != 0) {
      state.SkipWithError(outcome.c_str());
      return;
    }
    state.SetIterationTime(static_cast<double>(std::stoll(outcome.substr(3))) * 1e-9);
    // The helper ends its cleanup after the relaunch.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  state.SetBytesProcessed(state.iterations() * road.payloadBytes);
}
BENCHMARK(BM_SameUserInstallToRelaunch_20000Files)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Baseline: unzip -q of the same archive into a fresh folder, sha256sum over every file as
// find lists them, and mv of the folder into place.
void BM_UnzipSha256sumMv_20000Files(benchmark::State& state) {
  auto& road = installRoad();
  const fs::path unpacked = road.home.base() / "unpacked";
  const fs::path installed = road.home.base() / "installed";
  const std::string script =
      R"(unzip -q "$1" -d "$2" && find "$2" -type f -print0 | xargs -0 sha256sum > /dev/null && mv "$2" "$3")";
  for (auto _ : state) {
    std::error_code ignored;
    fs::remove_all(unpacked, ignored);
    fs::remove_all(installed, ignored);
    const char* argv[] = {"sh", "-c", script.c_str(), "sh", road.archivePath.c_str(), unpacked.c_str(),
                          installed.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("sh is not available");
      return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (status != 0) {
      state.SkipWithError("unzip, sha256sum or mv failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * road.payloadBytes);
}
BENCHMARK(BM_UnzipSha256sumMv_20000Files)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
