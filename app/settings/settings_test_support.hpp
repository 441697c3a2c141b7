#pragma once

// Test helpers of the settings stores. Include from tests only.

#include "platform/async/event_loop.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

namespace tarvik::settings_testing {

/// While it lives, no file of this process can grow: every write of the preferences file is
/// refused, and reading it still works.
class RefusedWrites {
 public:
  RefusedWrites() {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit none = previous_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~RefusedWrites() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  RefusedWrites(const RefusedWrites&) = delete;
  RefusedWrites& operator=(const RefusedWrites&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

/// A test with its own preferences file in a folder of its own, and the loop.
class PreferencesFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("tarvik-settings-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    file = dir / "tarvik" / "preferences.json";
    prefs = open();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::unique_ptr<platform::PreferencesStore> open() {
    return platform::PreferencesStore::openBlocking(loop.executor(), file);
  }
  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }

  platform::EventLoop loop;
  std::filesystem::path dir;
  std::filesystem::path file;
  std::unique_ptr<platform::PreferencesStore> prefs;
};

}  // namespace tarvik::settings_testing
