// Listing and searching a generated git repository the size of a real firmware tree:
// 40,000 tracked files in about 3,000 folders with 53 ignore files, and 35,000 ignored
// build files beside them (object files, their command files, a /build-out folder of
// 20,000 and generated headers). Folder by folder as the explorer and the search
// candidates list it, against `git ls-files -co --exclude-standard` and `rg --files`; a
// literal search over the kept files against ripgrep over the same files; regular
// expressions over a folder of their own against ripgrep over it.

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/ignore_matcher.hpp"
#include "app/workspace/testing/folder_walk.hpp"
#include "app/workspace/workspace_scanner.hpp"
#include "app/workspace/workspace_search.hpp"
#include "bench/busy_cores.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace tarvik;

namespace {

constexpr const char* kNeedle = "needle_literal_42";

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Built by appending: g++ 12 warns falsely (-Wrestrict) about "literal" + std::string here.
std::string numbered(std::string_view prefix, int n, std::string_view suffix) {
  std::string name(prefix);
  name += std::to_string(n);
  name += suffix;
  return name;
}

std::string source(int n) {
  std::string text = "/* generated source " + std::to_string(n) + " */\n#include <stdint.h>\n\nstatic int value_" +
                     std::to_string(n) + " = " + std::to_string(n) + ";\n\nint read_" + std::to_string(n) +
                     "(void) {\n  return value_" + std::to_string(n) + ";\n}\n";
  if (n % 50 == 0) text += std::string("/* ") + kNeedle + " */\n";
  return text;
}

std::string shell(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[65536];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

const fs::path& tree() {
  static const fs::path root = [] {
    const auto dir = fs::temp_directory_path() / ("tarvik-bench-repo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    write(dir / ".gitignore", "*.o\n.*.o.cmd\n/build*/\n*~\n");
    int made = 0;
    // 30 drivers x 100 folders x 13 sources, and 1,000 more at the top of each driver.
    for (int d = 0; d < 30; ++d) {
      const auto driver = dir / ("drv" + std::to_string(d));
      write(driver / ".gitignore", "generated/\n*.tmp\n");
      for (int f = 0; f < 33 + (d < 10 ? 1 : 0); ++f) write(driver / ("top" + std::to_string(f) + ".c"), source(made++));
      for (int l = 0; l < 100; ++l) {
        const auto folder = driver / ("part" + std::to_string(l));
        if (d < 22 && l == 0) write(folder / ".gitignore", "/local.cfg\n");
        for (int f = 0; f < 13; ++f) write(folder / numbered("f", f, ".c"), source(made++));
        // Ignored build output beside the sources.
        write(folder / "f0.o", "");
        write(folder / "f1.o", "");
        write(folder / ".f0.o.cmd", "");
      }
      for (int g = 0; g < 200; ++g) write(driver / "generated" / ("gen" + std::to_string(g) + ".h"), "#define X 1\n");
    }
    for (int b = 0; b < 200; ++b) {
      for (int f = 0; f < 100; ++f) write(dir / "build-out" / ("obj" + std::to_string(b)) / numbered("o", f, ".o"), "");
    }
    // No automatic gc after the commit: it would repack the 40,000 new objects in the
    // background while the first cases run, on the same cores.
    const std::string git = "cd '" + dir.string() + "' && git -c user.name=b -c user.email=b@b -c gc.auto=0 "
                            "-c maintenance.auto=false ";
    std::system((git + "init -q -b main && " + git + "add -A && " + git + "commit -q -m tree").c_str());
    std::cerr << "generated " << made << " sources\n";
    return dir;
  }();
  return root;
}

struct Services {
  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  ToolchainProcessLauncher launcher{loop.executor(), ToolchainProcessLauncher::Options{}};

  std::vector<std::string> list() {
    auto matcher = loop.runUntilComplete(IgnoreMatcher::open(launcher, clock, tree()));
    auto files = loop.runUntilComplete(testing::walkKeptFiles(WorkspaceScanner(tree()), *matcher));
    most = std::max(most, matcher->mostGitProcessesAtOnce());
    return files;
  }
  std::size_t most = 0;
};

void BM_ListRepository(benchmark::State& state) {
  Services services;
  std::vector<std::string> files;
  for (auto _ : state) files = services.list();
  std::sort(files.begin(), files.end());
  std::vector<std::string> git;
  const auto listed = shell("cd '" + tree().string() + "' && git -c core.quotePath=false ls-files -co --exclude-standard");
  for (std::size_t start = 0; start < listed.size();) {
    const auto end = listed.find('\n', start);
    git.push_back(listed.substr(start, end - start));
    start = end + 1;
  }
  std::sort(git.begin(), git.end());
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["sameAsGit"] = files == git ? 1 : 0;
  state.counters["gitAtOnce"] = static_cast<double>(services.most);
}

void BM_GitLsFiles(benchmark::State& state) {
  const auto command = "cd '" + tree().string() + "' && git ls-files -co --exclude-standard";
  std::size_t files = 0;
  for (auto _ : state) files = lines(shell(command));
  state.counters["files"] = static_cast<double>(files);
}

// The listing and `git ls-files -co --exclude-standard` in the same iterations, one right
// after the other and each first in turn, with the ratio of their sums for each
// repetition; beside 0 or 12 threads that keep the cores busy.
void BM_ListRepositoryVsGit(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  bench::BusyCores busy(static_cast<int>(state.range(0)));
  Services services;
  const auto command = "cd '" + tree().string() + "' && git ls-files -co --exclude-standard";
  double oursSeconds = 0;
  double gitSeconds = 0;
  std::size_t files = 0;
  std::size_t gitFiles = 0;
  long iteration = 0;
  for (auto _ : state) {
    const auto timeOurs = [&] {
      const auto t0 = Clock::now();
      files = services.list().size();
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    const auto timeGit = [&] {
      const auto t0 = Clock::now();
      gitFiles = lines(shell(command));
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double ours = 0;
    double git = 0;
    if (++iteration % 2 == 0) {
      ours = timeOurs();
      git = timeGit();
    } else {
      git = timeGit();
      ours = timeOurs();
    }
    oursSeconds += ours;
    gitSeconds += git;
    state.SetIterationTime(ours);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = oursSeconds / n * 1e3;
  state.counters["git_ms"] = gitSeconds / n * 1e3;
  state.counters["ratio"] = oursSeconds / gitSeconds;
  state.counters["sameCount"] = files == gitFiles ? 1 : 0;
}

// ripgrep leaves hidden files out unless told; git lists them, and so do we.
const std::string kRgFilter = " --hidden -g '!.git' ";

void BM_RgFiles(benchmark::State& state) {
  const auto command = "cd '" + tree().string() + "' && rg --files" + kRgFilter;
  std::size_t files = 0;
  for (auto _ : state) files = lines(shell(command));
  state.counters["files"] = static_cast<double>(files);
}

void BM_SearchLiteral(benchmark::State& state) {
  Services services;
  const auto candidates = services.list();
  std::size_t hits = 0;
  for (auto _ : state) {
    WorkspaceSearch search(
        services.loop.executor(),
        [&candidates]() -> awaitable<std::vector<std::string>> { co_return candidates; }, tree());
    auto count = [](WorkspaceSearch& s) -> awaitable<std::size_t> {
      SearchRequest request{kNeedle, false, true, false, {}};
      auto stream = co_await s.search(std::move(request));
      std::size_t n = 0;
      while (auto hit = co_await stream.next()) ++n;
      co_return n;
    };
    hits = services.loop.runUntilComplete(count(search));
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["files"] = static_cast<double>(candidates.size());
}

void BM_RgLiteral(benchmark::State& state) {
  const auto command = "cd '" + tree().string() + "' && rg -F -c" + kRgFilter + kNeedle;
  std::size_t files = 0;
  for (auto _ : state) files = lines(shell(command));
  state.counters["filesWithHits"] = static_cast<double>(files);
}

// Regular expressions over the same candidates as ripgrep: a folder of its own with 2,000
// source files of 150 lines, every tenth line with a Greek comment. Each case searches every candidate with
// the workspace search (hits in candidate order, columns in UTF-16) against `rg` over the
// same folder, which holds only the candidates; both are pinned to the same cores by
// whoever runs the benchmark.

constexpr int kRegexFiles = 2000;
constexpr int kRegexLines = 150;

struct RegexTree {
  std::filesystem::path root;
  std::vector<std::string> candidates;
};

const RegexTree& regexTree() {
  static const RegexTree tree = [] {
    RegexTree out;
    out.root = std::filesystem::temp_directory_path() / ("tarvik-bench-regex-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out.root);
    const char* greek[] = {"λόγος", "Αθήνα", "ψυχή", "θάλασσα"};
    for (int f = 0; f < kRegexFiles; ++f) {
      const auto relative = "src/mod" + std::to_string(f % 40) + "/unit" + std::to_string(f) + ".c";
      std::filesystem::create_directories((out.root / relative).parent_path());
      std::ofstream file(out.root / relative, std::ios::binary);
      for (int l = 0; l < kRegexLines; ++l) {
        const int n = f * kRegexLines + l;
        switch (l % 6) {
          case 0: file << "static int value_" << n << " = " << n << ";\n"; break;
          case 1: file << "int read_" << n << "(struct dev *d) {\n"; break;
          case 2: file << "  int ret = d->ops->probe(d, " << n << ");\n"; break;
          case 3: file << "  if (ret < 0) goto fail_" << n << ";\n"; break;
          case 4: file << "  return ret_" << n % 7 << "(d) + ret;\n"; break;
          default: file << "}\n"; break;
        }
        if (l % 10 == 9) file << "/* " << greek[n % 4] << " note " << n << " */\n";
      }
      out.candidates.push_back(relative);
    }
    return out;
  }();
  static const struct Removal {
    ~Removal() { std::filesystem::remove_all(tree.root); }
  } removal;
  return tree;
}

// Word boundaries, alternatives, anchors and a Unicode script.
const std::vector<std::string> kRegexes{R"(\bret\b)", R"(goto|return|probe)", R"(^\s*return\b.*;$)", R"(\p{Greek}+)"};

void BM_RegexSearch(benchmark::State& state) {
  const auto& tree = regexTree();
  const auto& expression = kRegexes[static_cast<std::size_t>(state.range(0))];
  platform::EventLoop loop;
  std::size_t hits = 0;
  for (auto _ : state) {
    WorkspaceSearch search(
        loop.executor(), [&tree]() -> awaitable<std::vector<std::string>> { co_return tree.candidates; }, tree.root);
    auto count = [&](WorkspaceSearch& s) -> awaitable<std::size_t> {
      // A named request: g++ 12 destroys a braced temporary in a co_await argument twice.
      SearchRequest request{expression, true, true, false, {}};
      auto stream = co_await s.search(std::move(request));
      std::size_t n = 0;
      while (auto hit = co_await stream.next()) ++n;
      co_return n;
    };
    hits = loop.runUntilComplete(count(search));
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetLabel(expression);
}

// ripgrep counting the matches alone.
void BM_Baseline_RgRegexCount(benchmark::State& state) {
  const auto& tree = regexTree();
  const auto& expression = kRegexes[static_cast<std::size_t>(state.range(0))];
  const auto command = "cd '" + tree.root.string() + "' && rg --count-matches --no-filename -e '" + expression + "' .";
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    const auto out = shell(command);
    for (std::size_t start = 0; start < out.size();) {
      const auto end = out.find('\n', start);
      hits += std::stoul(out.substr(start, end - start));
      start = end + 1;
    }
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetLabel(expression);
}

// ripgrep printing every match as the search delivers it (path, line, column and the
// line's text), one line each.
void BM_Baseline_RgRegex(benchmark::State& state) {
  const auto& tree = regexTree();
  const auto& expression = kRegexes[static_cast<std::size_t>(state.range(0))];
  const auto command = "cd '" + tree.root.string() + "' && rg --vimgrep -e '" + expression + "' .";
  std::size_t hits = 0;
  for (auto _ : state) hits = lines(shell(command));
  state.counters["hits"] = static_cast<double>(hits);
  state.SetLabel(expression);
}


}  // namespace

BENCHMARK(BM_ListRepository)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GitLsFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Each repetition reports its own ratio.
BENCHMARK(BM_ListRepositoryVsGit)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);
BENCHMARK(BM_RgFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SearchLiteral)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RgLiteral)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RegexSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_RgRegex)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Baseline_RgRegexCount)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tree();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(tree(), ignored);
  return 0;
}
