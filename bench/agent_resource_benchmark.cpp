// One resource sample of the whole process table, with 500 extra processes running,
// against `ps -e -o pid,ppid,rss,time` reading the same table at the same moment.
// Report the ratio of the two means; the sample should take no longer than `ps`.

#include "app/agent_team/agent_resource_reader.hpp"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

/// 500 sleeping children for the length of the program.
class ProcessCrowd {
 public:
  ProcessCrowd() {
    char sleep[] = "sleep";
    char seconds[] = "600";
    char* argv[] = {sleep, seconds, nullptr};
    for (int i = 0; i < 500; ++i) {
      pid_t pid = 0;
      if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
  }
  ~ProcessCrowd() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

ProcessCrowd& crowd() {
  static ProcessCrowd processes;
  return processes;
}

void BM_ResourceSample(benchmark::State& state) {
  crowd();
  std::size_t count = 0;
  for (auto _ : state) {
    auto processes = tarvik::ResourceReader::readProcesses();
    count = processes.size();
    benchmark::DoNotOptimize(processes);
  }
  state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(BM_ResourceSample)->Unit(benchmark::kMillisecond);

void BM_PsBaseline(benchmark::State& state) {
  crowd();
  std::size_t lines = 0;
  for (auto _ : state) {
    FILE* ps = ::popen("ps -e -o pid,ppid,rss,time", "r");
    char buffer[4096];
    std::string out;
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, ps)) out.append(buffer, n);
    ::pclose(ps);
    lines = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    benchmark::DoNotOptimize(out);
  }
  state.counters["processes"] = static_cast<double>(lines > 0 ? lines - 1 : 0);
}
BENCHMARK(BM_PsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
