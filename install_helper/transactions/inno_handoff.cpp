#include "install_helper/transactions/inno_handoff.hpp"

#include "install_helper/runtime/helper_executable_trust.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace ferrow::transactions {
namespace {

[[noreturn]] void handoffFail(const std::string& message) { throw WindowsInnoPolicyError(message); }

bool isCanonicalDirectory(std::string_view path, InnoPathRules rules) {
  if (rules == InnoPathRules::windows) {
    if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
    if (path.size() == 3) return true;
    path.remove_prefix(3);
  } else {
    if (path.empty() || path.front() != '/') return false;
    if (path == "/") return true;
    path.remove_prefix(1);
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = rules == InnoPathRules::windows ? path.find_first_of("\\/", start) : path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // A final separator stays in the normal form.
    if (part.empty() && end == path.size() && start == path.size() && start > 0) break;
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string joinLogPath(std::string_view directory, std::string_view leaf, InnoPathRules rules) {
  const char separator = rules == InnoPathRules::windows ? '\\' : '/';
  std::string path(directory);
  if (path.empty() || path.back() != separator) path += separator;
  return path + std::string(leaf);
}

// Every child of this process, as the kernel lists them per thread.
std::vector<pid_t> ownChildren() {
  std::vector<pid_t> children;
  std::ifstream in("/proc/self/task/" + std::to_string(::getpid()) + "/children");
  pid_t pid;
  while (in >> pid) children.push_back(pid);
  return children;
}

struct InnoRunReport {
  pid_t installer = 0;
  int status = 0;
  int startError = 0;
};

// The job process: a subreaper that starts the installer in a new process group, waits
// for it, then kills what it left (its group, and anything that was reparented here).
[[noreturn]] void runInnoJob(const std::string& installerPath, const std::vector<std::string>& arguments,
                             const std::string& folder, int reportPipe) {
  InnoRunReport report;
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    report.startError = errno;
    (void)!::write(reportPipe, &report, sizeof report);
    ::_exit(1);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(installerPath.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int execPipe[2];
  if (::pipe2(execPipe, O_CLOEXEC) != 0) ::_exit(1);
  const pid_t installer = ::fork();
  if (installer == 0) {
    ::close(execPipe[0]);
    ::setpgid(0, 0);
    if (::chdir(folder.c_str()) == 0) ::execv(installerPath.c_str(), argv.data());
    const int code = errno;
    (void)!::write(execPipe[1], &code, sizeof code);
    ::_exit(127);
  }
  ::close(execPipe[1]);
  report.installer = installer;
  if (installer > 0) {
    ::setpgid(installer, installer);
    int code = 0;
    if (::read(execPipe[0], &code, sizeof code) == static_cast<ssize_t>(sizeof code)) report.startError = code;
    while (::waitpid(installer, &report.status, 0) < 0 && errno == EINTR) {
    }
  } else {
    report.startError = errno;
  }
  ::close(execPipe[0]);
  if (installer > 0) ::kill(-installer, SIGKILL);
  // Reparented descendants: kill and reap until none is left.
  while (true) {
    for (pid_t pid : ownChildren()) ::kill(pid, SIGKILL);
    int status = 0;
    const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
    if (reaped < 0 && errno == ECHILD) break;
    if (reaped == 0) ::usleep(5'000);  // one still dying, or one that just arrived here
  }
  (void)!::write(reportPipe, &report, sizeof report);
  ::_exit(0);
}

}  // namespace

std::vector<std::string> makeInnoArgumentVector(const WindowsInnoInstallBlock& install,
                                                std::string_view installDirectory, std::string_view logDirectory,
                                                InnoPathRules rules) {
  if (!install.inheritInstallDirectory || !isCanonicalDirectory(installDirectory, rules) ||
      !isCanonicalDirectory(logDirectory, rules) || !isValidInnoLeafName(install.logFileName)) {
    handoffFail("Inno execution paths are not canonical absolute paths");
  }
  std::vector<std::string> arguments = install.silentArgs;
  arguments.push_back("/DIR=" + std::string(installDirectory));
  arguments.push_back("/LOG=" + joinLogPath(logDirectory, install.logFileName, rules));
  return arguments;
}

std::string quoteWindowsArgument(std::string_view argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string innoCommandLine(std::string_view installerPath, const std::vector<std::string>& arguments) {
  std::string line = quoteWindowsArgument(installerPath);
  for (const std::string& argument : arguments) line += " " + quoteWindowsArgument(argument);
  return line;
}

void checkInnoAuthenticodeIdentity(std::string_view path, std::span<const std::string> allowedSigners,
                                   std::string_view expectedSha256, std::span<const std::string> rootKeys) {
  const helper::VerifiedExecutableIdentity identity = helper::openFixedHelperExecutable(path, rootKeys);
  const bool allowed = std::find(allowedSigners.begin(), allowedSigners.end(), identity.signerCertificateSha256) !=
                       allowedSigners.end();
  if (!identity.trusted || (!expectedSha256.empty() && identity.sha256 != expectedSha256) || !allowed ||
      !helper::pathMatchesFileIdentity(path, identity)) {
    handoffFail("protected Inno Authenticode identity mismatch");
  }
}

AuthenticodeProtectedWindowsInnoVerifier::AuthenticodeProtectedWindowsInnoVerifier(
    std::vector<std::string> rootKeys, std::filesystem::path recordsDirectory)
    : rootKeys_(std::move(rootKeys)), recordsDirectory_(std::move(recordsDirectory)) {}

void AuthenticodeProtectedWindowsInnoVerifier::verifyInstaller(const WindowsInnoExpectation& expectation) {
  expectation.validate();
  checkInnoAuthenticodeIdentity(expectation.installerPath, expectation.install.sha256Thumbprints,
                                expectation.installerSha256, rootKeys_);
}

void AuthenticodeProtectedWindowsInnoVerifier::verifyInstalledApplication(const WindowsInnoExpectation& expectation) {
  expectation.validate();
  checkInnoAuthenticodeIdentity(expectation.installedExecutablePath(), expectation.install.sha256Thumbprints,
                                expectation.install.installedExecutableSha256, rootKeys_);
  if (!installedApplicationRecordMatches(expectation.installDirectory, expectation.packageId, expectation.version,
                                         expectation.buildNumber, recordsDirectory_)) {
    handoffFail("protected Inno package identity, version, or build mismatch");
  }
}

std::string CreateProcessProtectedWindowsInnoRunner::run(const WindowsInnoExpectation& expectation) {
  expectation.validate();
  const std::vector<std::string> arguments =
      makeInnoArgumentVector(expectation.install, expectation.installDirectory, expectation.logDirectory);
  const std::string& path = expectation.installerPath;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  int reportPipe[2];
  if (::pipe2(reportPipe, O_CLOEXEC) != 0) handoffFail("protected Inno kill-on-close job creation failed");
  const pid_t job = ::fork();
  if (job < 0) {
    ::close(reportPipe[0]);
    ::close(reportPipe[1]);
    handoffFail("protected Inno kill-on-close job creation failed");
  }
  if (job == 0) {
    ::close(reportPipe[0]);
    runInnoJob(path, arguments, folder, reportPipe[1]);
  }
  ::close(reportPipe[1]);
  InnoRunReport report;
  ssize_t got;
  do {
    got = ::read(reportPipe[0], &report, sizeof report);
  } while (got < 0 && errno == EINTR);
  ::close(reportPipe[0]);
  int jobStatus = 0;
  while (::waitpid(job, &jobStatus, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof report)) handoffFail("protected Inno process containment failed");
  if (report.installer <= 0 || report.startError != 0) handoffFail("protected fixed Inno CreateProcessW failed");
  if (!WIFEXITED(report.status) || WEXITSTATUS(report.status) != 0) handoffFail("protected Inno installer failed");
  return "inno-process:" + std::to_string(report.installer);
}

std::string runInnoHandoff(const WindowsInnoExpectation& expectation, ProtectedWindowsInnoVerifier& verifier,
                           ProtectedWindowsInnoRunner& runner) {
  expectation.validate();
  verifier.verifyInstaller(expectation);
  const std::string identity = runner.run(expectation);
  if (identity.empty()) handoffFail("protected Inno transaction identity missing");
  verifier.verifyInstalledApplication(expectation);
  return identity;
}

int classifyInnoOutcome(bool undecidable, bool desiredMatches, bool oldStateMatches) {
  if (undecidable) return 0;
  if (desiredMatches && !oldStateMatches) return 1;
  if (oldStateMatches && !desiredMatches) return 2;
  return 3;
}

}  // namespace ferrow::transactions
