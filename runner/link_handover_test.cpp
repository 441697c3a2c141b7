#include "runner/link_handover.hpp"

#include "platform/async/event_loop.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tarvik::runner {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kLoginLink = "tarvik://desktop/auth/email#token=abc&state=xyz";

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tarvik-handover.XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
};

struct Listener {
  platform::EventLoop loop;
  TempDir dir;
  fs::path folder = dir.path / "tarvik";
  std::vector<std::string> links;
  std::unique_ptr<LinkHandoverServer> server;

  explicit Listener(std::chrono::milliseconds readTimeout = 2s)
      : server(LinkHandoverServer::listen(
            loop, folder, [this](std::string link) { links.push_back(std::move(link)); }, readTimeout)) {}

  /// Runs `client` on a thread of its own while the loop serves, then lets the loop finish.
  template <class F>
  auto whileServing(F client) {
    std::atomic<bool> done = false;
    decltype(client()) result{};
    std::thread t([&] {
      result = client();
      boost::asio::post(loop.context(), [&] { done = true; });
    });
    while (!done) loop.context().run_one();
    t.join();
    for (int i = 0; i < 20; ++i) loop.poll();
    return result;
  }
};

/// A raw connection to the listener's socket.
int connectRaw(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/// Sends `bytes` (and ends the sending side when `finish`), then reads the answer.
std::string exchangeRaw(const fs::path& socket, const std::string& bytes, bool finish = true) {
  const int fd = connectRaw(socket);
  if (fd < 0) return "no connection";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (finish) ::shutdown(fd, SHUT_WR);
  char buf[16];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ::close(fd);
  return std::string(buf, n > 0 ? std::size_t(n) : 0);
}

TEST(LinkHandover, LinksPassInOrderToTheRunningInstance) {
  Listener l;
  ASSERT_TRUE(l.server);
  struct stat st {};
  ASSERT_EQ(::stat(l.folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "the folder is made private";

  EXPECT_EQ(l.whileServing([&] { return handOverLink(l.folder, kLoginLink); }), HandoverResult::handedOver);
  const std::string longest = "tarvik:" + std::string(kMaxHandoverLinkBytes - 7, 'a');
  EXPECT_EQ(l.whileServing([&] { return handOverLink(l.folder, longest); }), HandoverResult::handedOver);
  EXPECT_EQ(l.links, (std::vector<std::string>{kLoginLink, longest}));

  const fs::path socket = l.server->socketPath();
  l.server.reset();
  EXPECT_FALSE(fs::exists(socket)) << "the socket goes with the listener";
}

TEST(LinkHandover, WithoutARunningInstanceTheLaunchIsTheFirst) {
  TempDir dir;
  const fs::path folder = dir.path / "tarvik";
  EXPECT_EQ(handOverLink(folder, kLoginLink), HandoverResult::noInstance) << "no folder";
  EXPECT_EQ(handOverLink(fs::path(), kLoginLink), HandoverResult::noInstance) << "no runtime folder";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(handOverLink(folder, kLoginLink), HandoverResult::noInstance) << "no socket";

  // A socket left by an instance that died: nobody answers, and the next listener replaces it.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (folder / "app-links.sock").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  EXPECT_EQ(handOverLink(folder, kLoginLink), HandoverResult::noInstance) << "a stale socket";
  platform::EventLoop loop;
  auto server = LinkHandoverServer::listen(loop, folder, [](std::string) {});
  ASSERT_TRUE(server);
  // A second instance finds the first one listening and stands back.
  EXPECT_FALSE(LinkHandoverServer::listen(loop, folder, [](std::string) {}));
}

TEST(LinkHandover, AFolderOpenToOthersOrOwnedByAnotherUserIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
  };
  const std::vector<Case> cases = {
      {"group and others may enter", [](const fs::path& f) { ::chmod(f.c_str(), 0755); }},
      {"others may enter", [](const fs::path& f) { ::chmod(f.c_str(), 0701); }},
      {"set-gid", [](const fs::path& f) { ::chmod(f.c_str(), 02700); }},
      {"a symbolic link to a private folder",
       [](const fs::path& f) {
         fs::rename(f, f.string() + ".real");
         fs::create_directory_symlink(f.string() + ".real", f);
       }},
      {"owned by another user", [](const fs::path& f) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "owned by another user" && ::geteuid() != 0) continue;
    Listener l;
    ASSERT_TRUE(l.server) << c.name;
    c.spoil(l.folder);
    EXPECT_TRUE(checkHandoverFolder(l.folder, false).has_value()) << c.name;
    EXPECT_EQ(handOverLink(l.folder, kLoginLink), HandoverResult::refused) << c.name;
    l.server.reset();
    EXPECT_FALSE(LinkHandoverServer::listen(l.loop, l.folder, [](std::string) {})) << c.name;
    EXPECT_TRUE(l.links.empty());
  }
}

TEST(LinkHandover, OnlyOneTarvikLinkOfAtMost8KiBPasses) {
  Listener l;
  ASSERT_TRUE(l.server);
  const std::string tooLong = "tarvik:" + std::string(kMaxHandoverLinkBytes - 6, 'a');
  // The sending launch does not even try.
  EXPECT_EQ(handOverLink(l.folder, tooLong), HandoverResult::refused);
  EXPECT_EQ(handOverLink(l.folder, "https://example.com/"), HandoverResult::refused);

  // A sender that ignores the rules is answered with nothing.
  const fs::path socket = l.server->socketPath();
  for (const std::string& bytes : {tooLong, std::string(3 * kMaxHandoverLinkBytes, 'x'), std::string("https://a/"),
                                   std::string("tarvik://a\nsecond"), std::string("tarvik://\xFF"), std::string()}) {
    EXPECT_EQ(l.whileServing([&] { return exchangeRaw(socket, bytes); }), "") << bytes.substr(0, 20);
  }
  EXPECT_TRUE(l.links.empty());
  // The listener still serves a proper link afterwards.
  EXPECT_EQ(l.whileServing([&] { return exchangeRaw(socket, kLoginLink); }), "ok");
  EXPECT_EQ(l.links, std::vector<std::string>{kLoginLink});
}

TEST(LinkHandover, ASenderThatStallsIsCutOff) {
  Listener l(100ms);
  ASSERT_TRUE(l.server);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(l.whileServing([&] { return exchangeRaw(l.server->socketPath(), "tarvik://half", false); }), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(l.links.empty());
}

TEST(LinkHandover, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Listener l;
  ASSERT_TRUE(l.server);
  const fs::path socket = l.server->socketPath();
  // Let the other user reach the socket, so that only the peer check stands in its way.
  ::chmod(l.dir.path.c_str(), 0711);
  ::chmod(l.folder.c_str(), 0711);
  ::chmod(socket.c_str(), 0777);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    const int fd = connectRaw(socket);
    if (fd < 0) ::_exit(2);
    ::send(fd, kLoginLink.data(), kLoginLink.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char buf[8];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ::_exit(n > 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    l.loop.poll();
    std::this_thread::sleep_for(5ms);
  }
  for (int i = 0; i < 20; ++i) l.loop.poll();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the link was accepted; 2: no connection; 3: cannot change user";
  EXPECT_TRUE(l.links.empty());
}

}  // namespace
}  // namespace tarvik::runner
