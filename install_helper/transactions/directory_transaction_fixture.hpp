#pragma once

// Test support shared by the transaction and recovery tests: a temporary application
// folder with an old target and a new stage beside it, a payload verifier that proves a
// tree by its seal, and a runner for work that must die in a child process.

#include "install_helper/transactions/payload_seal.hpp"
#include "install_helper/transactions/windows_directory_transaction.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ferrow::transactions::testing {

namespace fs = std::filesystem;

/// A fresh folder (0755) for files that must lie below folders only root can change: in the
/// working folder when its whole chain is such, else (as root) under /run, since a checkout
/// below a world-writable /tmp fails every ownership check of the chain.
inline fs::path protectedTestFolder(const std::string& prefix) {
  const auto onlyRootChanges = [](fs::path folder) {
    for (folder = fs::absolute(folder);; folder = folder.parent_path()) {
      struct stat status {};
      if (::lstat(folder.c_str(), &status) != 0 || status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return false;
      }
      if (folder == folder.root_path()) return true;
    }
  };
  fs::path parent = fs::current_path();
  if (!onlyRootChanges(parent) && ::geteuid() == 0 && onlyRootChanges("/run")) {
    parent = "/run/tarvik-tests";
    fs::create_directories(parent);
    fs::permissions(parent, fs::perms(0755));
  }
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  const fs::path folder = fs::canonical(pattern);
  fs::permissions(folder, fs::perms(0755));
  return folder;
}

inline const std::string kTransactionId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string kOtherTransactionId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

inline ExpectedPayloadIdentity basePayloadIdentity() {
  const std::string digest(64, 'c');
  return {.packageId = "tarvik.desktop",
          .authenticodePublisher = "Tarvik Labs",
          .packageIdentitySha256 = digest,
          .stageProvenanceSha256 = digest,
          .artifactSha256 = digest,
          .executableRelativePath = "bin/tarvik",
          .executableSha256 = digest,
          .payloadSealSha256 = std::string(64, '0')};
}

/// Proves a tree by its payload seal alone (the signed executable is another test's).
class SealPayloadVerifier final : public WindowsInstallPayloadVerifier {
 public:
  ExpectedPayloadIdentity verify(int directory, std::string_view name) override {
    std::vector<UniqueHandle> handles;
    const ExpectedPayloadIdentity base = basePayloadIdentity();
    const PayloadSeal seal = sealNamedPayloadDirectory(directory, name, base.packageId, base.packageIdentitySha256,
                                                       base.artifactSha256, &handles);
    ExpectedPayloadIdentity proved = base;
    proved.payloadSealSha256 = seal.sealSha256;
    retained_ = std::move(handles);
    ++verifications_;
    return proved;
  }
  void releaseRetainedHandles() override { retained_.clear(); }
  std::size_t retained() const { return retained_.size(); }
  int verifications() const { return verifications_; }

 private:
  std::vector<UniqueHandle> retained_;
  int verifications_ = 0;
};

/// Stops the process (or throws) at the n-th fault point reached, counting every
/// occurrence; `reached` lists the points seen so far.
class FaultAtOccurrence final : public WindowsTransactionFaultInjector {
 public:
  enum class Action { exitProcess, throwError };
  explicit FaultAtOccurrence(int occurrence, Action action = Action::exitProcess)
      : occurrence_(occurrence), action_(action) {}
  void reachFaultPoint(int point) override {
    reached.push_back(point);
    if (static_cast<int>(reached.size()) != occurrence_) return;
    if (action_ == Action::exitProcess) ::_exit(0);
    throw std::runtime_error("injected fault");
  }
  std::vector<int> reached;

 private:
  int occurrence_;
  Action action_;
};

inline void writeTextFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// Every path below `root` with "dir" or its content, so two trees compare file by file.
inline std::map<std::string, std::string> treeContents(const fs::path& root) {
  std::map<std::string, std::string> contents;
  if (!fs::exists(root)) return contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    contents[relative] = entry.is_directory() ? "dir" : readTextFile(entry.path());
  }
  return contents;
}

inline std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Runs `body` in a forked child and returns what it returned, or "died" when the child
/// ended without returning (a fault point that exits), or "error: " and the message.
inline std::string inForkedChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      out = "returned: " + body();
    } catch (const std::exception& error) {
      out = std::string("error: ") + error.what();
    }
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out.empty()) return "died";
  if (out.rfind("returned: ", 0) == 0) return out.substr(10);
  return out;
}

/// A temporary folder "apps" holding the installed "app" (old) and the staged "stage" (new).
class TransactionSite {
 public:
  TransactionSite() {
    std::string pattern = (fs::temp_directory_path() / "ferrow-dirtx-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    base = pattern;
    apps = base / "apps";
    reset();
  }
  ~TransactionSite() { fs::remove_all(base); }
  TransactionSite(const TransactionSite&) = delete;
  TransactionSite& operator=(const TransactionSite&) = delete;

  void reset() {
    fs::remove_all(apps);
    writeTextFile(apps / "app" / "bin" / "tarvik", "old tarvik\n");
    writeTextFile(apps / "app" / "share" / "old.txt", "old only\n");
    writeTextFile(apps / "stage" / "bin" / "tarvik", "new tarvik\n");
    writeTextFile(apps / "stage" / "share" / "new.txt", "new only\n");
    fs::create_directories(apps / "stage" / "empty");
    oldTree = treeContents(apps / "app");
    newTree = treeContents(apps / "stage");
  }

  fs::path target() const { return apps / "app"; }
  fs::path stage() const { return apps / "stage"; }

  /// The identity the stage proves now.
  ExpectedPayloadIdentity stageIdentity() {
    const UniqueHandle parent(::open(apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    SealPayloadVerifier verifier;
    return verifier.verify(parent.get(), "stage");
  }

  std::unique_ptr<WindowsDirectoryTransaction> transaction(WindowsInstallPayloadVerifier& verifier,
                                                           WindowsTransactionFaultInjector* injector = nullptr,
                                                           WindowsTransactionCompletionCallbacks callbacks = {},
                                                           const std::string& id = kTransactionId,
                                                           const std::string& stageName = "stage") {
    const UniqueHandle parent(::open(apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueHandle root(::open((apps / stageName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return std::make_unique<WindowsDirectoryTransaction>(
        target().string(), (apps / stageName).string(), id, static_cast<std::uint32_t>(::getpid()),
        stageIdentityNamed(stageName), verifier, parent.get(), root.get(), injector, std::move(callbacks),
        std::nullopt, nullptr, nullptr);
  }

  ExpectedPayloadIdentity stageIdentityNamed(const std::string& name) {
    const UniqueHandle parent(::open(apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    SealPayloadVerifier verifier;
    return verifier.verify(parent.get(), name);
  }

  fs::path base;
  fs::path apps;
  std::map<std::string, std::string> oldTree;
  std::map<std::string, std::string> newTree;
};

}  // namespace ferrow::transactions::testing
