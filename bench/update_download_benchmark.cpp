// Download, verify and stage of a release from devcloud's HTTPS feed, against curl of the
// same artifact followed by sha256sum and unzip -q.
#include "app/updater/ferrow/update_client.hpp"
#include "bench/release_file_content.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/http_client.hpp"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> benchWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.size()) {
    const auto end = std::min(line.find_first_of(" \n", start), line.size());
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

/// A devcloud process serving one published release of 20,000 files of 16 KiB (about
/// 200 MB deflated) over HTTPS, made once per run.
struct PublishedFeed {
  fs::path dir = fs::temp_directory_path() / ("tarvik-download-bench-" + std::to_string(::getpid()));
  pid_t pid = 0;
  std::string authorityPem;
  std::string feedUrl;
  std::string artifactUrl;
  std::string keyId;
  std::string publicKey;
  std::string error;

  PublishedFeed() {
    fs::create_directories(dir / "release");
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string content;
    for (int i = 0; i < 20000; ++i) {
      tarvik::bench::releaseFileContent(state, content);
      const auto folder = dir / "release" / "app" / ("part" + std::to_string(i / 100));
      if (i % 100 == 0) fs::create_directories(folder);
      std::ofstream(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary) << content;
    }
    const std::string data = (dir / "data").string();
    const std::string release = (dir / "release").string();
    const char* argv[] = {TARVIK_DEVCLOUD_PROGRAM, "--port", "0", "--web-port", "0", "--feed-port", "0", "--data",
                          data.c_str(), "--publish-release", release.c_str(), "--release-version", "1.1.0",
                          "--release-build", "11", nullptr};
    int out[2];
    if (::pipe(out) != 0) {
      error = "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      error = "devcloud did not start";
      ::close(out[0]);
      return;
    }
    FILE* stream = ::fdopen(out[0], "r");
    std::vector<std::vector<std::string>> lines;
    char line[1024] = {};
    while (lines.size() < 4 && std::fgets(line, sizeof line, stream) != nullptr) lines.push_back(benchWords(line));
    std::fclose(stream);
    if (lines.size() < 4 || lines[0].size() < 11 || lines[1].size() < 5 || lines[2].size() < 4 || lines[3].size() < 5) {
      error = "devcloud did not publish";
      return;
    }
    authorityPem = tarvik::platform::readFileBytes(lines[0][10]);
    feedUrl = lines[2][3];
    keyId = lines[3][3];
    publicKey = lines[3][4];
  }
  ~PublishedFeed() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
  }
};

const PublishedFeed& publishedFeed() {
  static const PublishedFeed feed;
  return feed;
}

void BM_UpdateClient_DownloadVerifyStage(benchmark::State& state) {
  const auto& feed = publishedFeed();
  if (!feed.error.empty()) {
    state.SkipWithError(feed.error.c_str());
    return;
  }
  tarvik::platform::EventLoop loop;
  tarvik::platform::SystemClock clock(loop.context());
  tarvik::platform::HttpClient http(loop.executor(), clock,
                                    {.useSystemTrust = false, .extraCertificateAuthorities = feed.authorityPem});
  tarvik::VerifiedStageRegistry registry;
  tarvik::UpdateClientEnvironment environment;
  environment.http = &http;
  environment.clock = &clock;
  environment.stagingParent = feed.dir / "cache";
  environment.registry = &registry;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(environment.stagingParent);
    tarvik::UpdateClient client(feed.feedUrl, tarvik::DesktopVersionInfo::fromParts("1.0.0", "10"), "tarvik",
                                {{feed.keyId, feed.publicKey}}, environment);
    auto result = loop.runUntilComplete(client.checkForUpdate());
    if (!result) {
      state.SkipWithError("the check found no release");
      return;
    }
    bytes = result->descriptor.artifact.length;
    state.ResumeTiming();
    loop.runUntilComplete(client.downloadVerifyAndStage(*result));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_UpdateClient_DownloadVerifyStage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Baseline: the same artifact fetched by curl, hashed by sha256sum and unpacked by unzip.
void BM_CurlSha256sumUnzip(benchmark::State& state) {
  const auto& feed = publishedFeed();
  if (!feed.error.empty()) {
    state.SkipWithError(feed.error.c_str());
    return;
  }
  const auto authority = feed.dir / "authority.pem";
  std::ofstream(authority) << feed.authorityPem;
  const auto out = feed.dir / "curl";
  const std::string archive = (out / "artifact.zip").string();
  const std::string unpacked = (out / "unzipped").string();
  // The descriptor names the artifact; read it once with curl as well.
  std::string artifactUrl;
  {
    tarvik::platform::EventLoop loop;
    tarvik::platform::SystemClock clock(loop.context());
    tarvik::platform::HttpClient http(loop.executor(), clock,
                                      {.useSystemTrust = false, .extraCertificateAuthorities = feed.authorityPem});
    tarvik::VerifiedStageRegistry registry;
    tarvik::UpdateClientEnvironment environment;
    environment.http = &http;
    environment.clock = &clock;
    environment.stagingParent = feed.dir / "cache";
    environment.registry = &registry;
    tarvik::UpdateClient client(feed.feedUrl, tarvik::DesktopVersionInfo::fromParts("1.0.0", "10"), "tarvik",
                                {{feed.keyId, feed.publicKey}}, environment);
    const auto result = loop.runUntilComplete(client.checkForUpdate());
    if (!result) {
      state.SkipWithError("the check found no release");
      return;
    }
    artifactUrl = result->descriptor.artifact.url;
  }
  const auto runProgram = [](std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    if (!runProgram({"curl", "-s", "--cacert", authority.string(), "-o", archive, artifactUrl}) ||
        !runProgram({"sh", "-c", "sha256sum \"$0\" >/dev/null", archive}) ||
        !runProgram({"unzip", "-q", archive, "-d", unpacked})) {
      state.SkipWithError("curl, sha256sum or unzip failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(archive)));
}
BENCHMARK(BM_CurlSha256sumUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
