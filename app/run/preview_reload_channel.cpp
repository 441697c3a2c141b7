#include "app/run/preview_reload_channel.hpp"

#include "platform/base/errors.hpp"
#include "platform/paths/xdg.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPidFileLimit = 64;

/// Our folder in the private runtime folder, made when missing; refused unless it is a
/// real folder of ours that nobody else may enter.
fs::path privateRunFolder() {
  const auto runtime = platform::xdgRuntimeDir();
  if (runtime.empty()) throw platform::StateError("NO_RUNTIME_DIR", "XDG_RUNTIME_DIR is not set");
  const auto folder = runtime / "tarvik";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), "lstat " + folder.string());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    throw platform::StateError("UNSAFE_RUNTIME_DIR", folder.string() + " is not a private folder of ours");
  }
  return folder;
}

std::optional<std::string> readWithoutFollowing(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string buffer(kPidFileLimit, '\0');
    const auto n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) text = buffer.substr(0, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<long long> decimalOf(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

PreviewReloadChannel::PreviewReloadChannel(fs::path pidFile, Signaller signal, FileReader read)
    : pidFile_(std::move(pidFile)), signal_(std::move(signal)), read_(std::move(read)) {}

PreviewReloadChannel PreviewReloadChannel::forRun(std::string_view runId, int processGroup) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const auto name = "tarvik-preview-" + std::to_string(::getpid()) + "-" + std::to_string(micros) + "-" +
                    std::to_string(std::hash<std::string_view>{}(runId)) + ".pid";
  auto path = privateRunFolder() / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "create " + path.string());
  ::close(fd);
  auto signal = [processGroup](int pid, int number) {
    // The number in the file could name any process; only the run's own may be signalled.
    return processGroup > 1 && ::getpgid(pid) == processGroup && ::kill(pid, number) == 0;
  };
  return PreviewReloadChannel(std::move(path), std::move(signal), readWithoutFollowing);
}

bool PreviewReloadChannel::send(FlutterReloadKind kind) const {
  const auto text = read_(pidFile_);
  if (!text) return false;
  const auto pid = decimalOf(trimmed(*text));
  if (!pid || *pid <= 1 || *pid > std::numeric_limits<int>::max()) return false;
  return signal_(static_cast<int>(*pid), kind == FlutterReloadKind::restart ? SIGUSR2 : SIGUSR1);
}

}  // namespace tarvik
