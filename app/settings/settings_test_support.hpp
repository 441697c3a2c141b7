#pragma once

// Test helpers of the settings stores. Include from tests only.

#include <sys/resource.h>

#include <csignal>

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

}  // namespace tarvik::settings_testing
