#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ferrow::recovery::testing {

/// A scratch folder used as the user's state folder for the length of one test.
class ScratchStateHome {
 public:
  ScratchStateHome() {
    char pattern[] = "/tmp/ferrow-portable-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    base_ = made;
    if (const char* old = std::getenv("XDG_STATE_HOME")) previous_ = old;
    ::setenv("XDG_STATE_HOME", state().c_str(), 1);
  }
  ~ScratchStateHome() {
    if (previous_) {
      ::setenv("XDG_STATE_HOME", previous_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  ScratchStateHome(const ScratchStateHome&) = delete;
  ScratchStateHome& operator=(const ScratchStateHome&) = delete;

  const std::filesystem::path& base() const { return base_; }
  std::filesystem::path state() const { return base_ / "state"; }
  void pointAt(const std::string& path) const { ::setenv("XDG_STATE_HOME", path.c_str(), 1); }

 private:
  std::filesystem::path base_;
  std::optional<std::string> previous_;
};

/// Gives `path` an access ACL that also grants uid 4242 everything. False when the file
/// system keeps no ACLs.
inline bool addForeignAclEntry(const std::filesystem::path& path) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
  };
  std::vector<std::uint8_t> blob(4);
  const std::uint32_t version = 2;
  std::memcpy(blob.data(), &version, 4);
  for (const Entry entry : {Entry{0x01, 7, 0xFFFFFFFFu}, Entry{0x02, 7, 4242}, Entry{0x04, 0, 0xFFFFFFFFu},
                            Entry{0x10, 7, 0xFFFFFFFFu}, Entry{0x20, 0, 0xFFFFFFFFu}}) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&entry);
    blob.insert(blob.end(), bytes, bytes + sizeof entry);
  }
  return ::setxattr(path.c_str(), "system.posix_acl_access", blob.data(), blob.size(), 0) == 0;
}

/// Runs `body` as an ordinary user: directly when the test is not root, else in a child
/// that becomes uid and gid 65534 after `home`'s folder is given to it. The body answers
/// what went wrong, empty when nothing did.
inline std::string runAsThrowawayUser(const ScratchStateHome& home, const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.base())) {
    if (::lchown(entry.path().c_str(), 65534, 65534) != 0) return "chown failed";
  }
  if (::chown(home.base().c_str(), 65534, 65534) != 0) return "chown failed";
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(out[0]);
    std::string answer;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      answer = "could not become the throwaway user";
    } else {
      try {
        answer = body();
      } catch (const std::exception& error) {
        answer = std::string("threw: ") + error.what();
      }
    }
    (void)!::write(out[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return answer;
}

}  // namespace ferrow::recovery::testing
