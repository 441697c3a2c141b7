#pragma once

#include "platform/async/event_loop.hpp"
#include "platform/crypto/sha256.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik::testing {

/// A fresh project folder under the temporary directory and an event loop to run the
/// code under test on; removed afterwards.
class TempWorkspace : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenSSL's one-time set-up leaves per-thread state that the leak checker reports
    // when it first happens on a worker thread; let it happen here.
    platform::sha256("");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (auto& c : name) {
      if (c == '/') c = '_';
    }
    base = std::filesystem::temp_directory_path() / ("tarvik-ws-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(base);
    root = base / "project";
    std::filesystem::create_directories(root);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(base, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(base, ignored);
  }

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }

  void put(const std::string& relative, const std::string& bytes) const {
    const auto path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string get(const std::string& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  bool exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(root / relative));
  }
  /// Every entry below `relative`, as "/"-separated paths, sorted.
  std::vector<std::string> tree(const std::string& relative = "") const {
    std::vector<std::string> out;
    const auto start = relative.empty() ? root : root / relative;
    if (!std::filesystem::exists(start)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(start)) {
      out.push_back(entry.path().lexically_relative(root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  platform::EventLoop loop;
  std::filesystem::path base;
  std::filesystem::path root;
};

}  // namespace tarvik::testing
