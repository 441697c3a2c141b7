#pragma once

// Test support: a scratch folder with the fake `gh` on PATH and its fixtures. Tests only.

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tarvik::projects_testing {

class FakeGitHub {
 public:
  explicit FakeGitHub(const std::string& name) {
    root = std::filesystem::temp_directory_path() / ("tarvik-gh-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "gh-fixtures");
    std::filesystem::create_directories(root / "aws-fixtures");
    for (const char* tool : {"gh", "aws"}) {
      std::filesystem::copy_file(std::filesystem::path(TARVIK_TEST_DATA_DIR) / "fake-bin" / tool, root / "bin" / tool);
    }
  }
  ~FakeGitHub() { std::filesystem::remove_all(root); }

  std::unique_ptr<ToolchainProcessLauncher> launcher(boost::asio::any_io_executor executor) const {
    ToolchainProcessLauncher::Options options;
    options.parentEnvironment = EnvironmentMap{{"PATH", (root / "bin").string() + ":/usr/bin:/bin"},
                                               {"HOME", root.string()}};
    return std::make_unique<ToolchainProcessLauncher>(executor, options);
  }

  static std::string fileName(const std::string& method, const std::string& address) {
    std::string name = method + " " + address;
    for (auto& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
  }
  void answer(const std::string& method, const std::string& address, const std::string& out, int exit = 0,
              const std::string& err = "") const {
    const auto base = root / "gh-fixtures" / fileName(method, address);
    std::ofstream(base.string() + ".out", std::ios::binary) << out;
    if (exit != 0) std::ofstream(base.string() + ".exit") << exit;
    if (!err.empty()) std::ofstream(base.string() + ".err") << err;
  }
  void mark(const std::string& method, const std::string& address, const std::string& behaviour) const {
    std::ofstream((root / "gh-fixtures" / fileName(method, address)).string() + "." + behaviour);
  }
  void forget(const std::string& method, const std::string& address) const {
    for (const char* ext : {".out", ".err", ".exit", ".hang", ".die"}) {
      std::filesystem::remove((root / "gh-fixtures" / fileName(method, address)).string() + ext);
    }
  }
  std::string read(const char* file) const {
    std::ifstream in(root / "gh-fixtures" / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string calls() const { return read("calls"); }
  std::string bodies() const { return read("bodies"); }
  /// Whether a `gh` that hangs is still alive.
  bool anyHanging() const {
    std::istringstream pids(read("hanging"));
    std::string pid;
    while (pids >> pid) {
      if (::kill(std::stoi(pid), 0) == 0) return true;
    }
    return false;
  }

  /// Writes one fixture of the fake `aws`.
  void awsFixture(const std::string& name, const std::string& text) const {
    std::ofstream(root / "aws-fixtures" / name, std::ios::binary) << text;
  }
  std::string awsRead(const char* file) const {
    std::ifstream in(root / "aws-fixtures" / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path root;
};

}  // namespace tarvik::projects_testing
