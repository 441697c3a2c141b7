#include "app/updater/ferrow/io/update_transport.hpp"

#include "app/updater/ferrow/io/update_transport_http.hpp"
#include "devcloud/devcloud_releases.hpp"
#include "devcloud/devcloud_server.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/http_errors.hpp"
#include "platform/net/local_certificate_authority.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using devcloud::ArtifactFault;

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string artifactBytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  return bytes;
}

struct Progress {
  std::int64_t received;
  std::optional<std::int64_t> total;
  bool operator==(const Progress&) const = default;
};

/// Downloads against devcloud on loopback, over HTTPS with a certificate of a local
/// authority that only this test's client trusts (plain HTTP where a test says so). Time is a fake clock that moves only while the
/// loop has nothing to do, so idle limits and pauses between attempts pass at once.
class UpdateTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarvik-update-transport-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base = pattern;
    fs::create_directories(base / "releases");
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.releasesDirectory = (base / "releases").string();
    options.feedTls = authority.issueLoopbackIdentity();
    options.feedPort = 0;
    server = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
    server->start();
  }
  void TearDown() override {
    client.close();
    server->close();
    loop.runUntilComplete(server->drained());
    fs::remove_all(base);
  }

  std::string publish(const std::string& name, const std::string& bytes) {
    writeFile(base / "releases" / name, bytes);
    return server->feedBase() + "releases/" + name;
  }

  /// Runs `task` to its end, moving the fake clock a second whenever the loop idles.
  std::exception_ptr drive(awaitable<void> task) {
    bool done = false;
    std::exception_ptr failure;
    boost::asio::co_spawn(loop.executor(), std::move(task), [&](std::exception_ptr error) {
      failure = error;
      done = true;
    });
    auto& context = loop.context();
    while (!done) {
      if (context.stopped()) context.restart();
      if (context.run_for(20ms) == 0 && !done) clock.advance(1s);
    }
    return failure;
  }

  std::exception_ptr download(const std::string& uri, std::int64_t maximumBytes, UpdateTransport* through = nullptr) {
    auto& transport = through ? *through : static_cast<UpdateTransport&>(http);
    return drive(transport.downloadBounded(uri, destination(), maximumBytes,
                                           [this](std::int64_t received, std::optional<std::int64_t> total) {
                                             progress.push_back({received, total});
                                           }));
  }

  fs::path destination() const { return base / "stage" / "artifact.zip"; }
  fs::path partial() const { return partialPathOf(destination()); }
  std::string destinationBytes() const { return platform::readFileBytes(destination()); }
  void placePartial(const std::string& bytes) {
    fs::create_directories(destination().parent_path());
    writeFile(partial(), bytes);
  }
  const std::vector<std::string>& ranges() { return server->releases().ranges(); }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  platform::LocalCertificateAuthority authority{"Tarvik Test Authority"};
  platform::HttpClient client{
      loop.executor(), clock, {.useSystemTrust = false, .extraCertificateAuthorities = authority.certificatePem()}};
  std::vector<platform::Duration> delays;
  HttpUpdateTransport http{client, clock, {}, [this](platform::Duration wait) {
                             delays.push_back(wait);
                             return clock.sleepFor(wait);
                           }};
  fs::path base;
  std::unique_ptr<devcloud::DevCloudServer> server;
  std::vector<Progress> progress;
};

std::string textOf(const std::exception_ptr& error) { return error ? platform::errorText(error) : "<none>"; }

TEST_F(UpdateTransportTest, ResumesAPartialFileFromItsLengthAfterCheckingTheRange) {
  const auto bytes = artifactBytes(200);
  const auto uri = publish("app.zip", bytes);
  placePartial(bytes.substr(0, 100));
  writeFile(destination(), "an older download");

  EXPECT_EQ(textOf(download(uri, 200)), "<none>");
  EXPECT_EQ(destinationBytes(), bytes);
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=100-"});
  ASSERT_FALSE(progress.empty());
  EXPECT_GT(progress.front().received, 100);
  EXPECT_EQ(progress.back(), (Progress{200, 200}));
}

TEST_F(UpdateTransportTest, AWrongRangeFailsAtOnceAndLeavesNothing) {
  const auto bytes = artifactBytes(200);
  const auto uri = publish("app.zip", bytes);
  placePartial(bytes.substr(0, 100));
  server->releases().addFault(ArtifactFault::wrongContentRange);

  EXPECT_EQ(textOf(download(uri, 200)), "Invalid Content-Range for " + uri + ": bytes 99-199/200");
  EXPECT_EQ(ranges().size(), 1u);
  EXPECT_TRUE(delays.empty());
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(UpdateTransportTest, RetryableStatusesArePausedHalfASecondThenASecond) {
  const auto uri = publish("app.zip", artifactBytes(50));
  for (int i = 0; i < 3; ++i) server->releases().addFault(ArtifactFault::unavailable);

  const auto failure = download(uri, 50);
  EXPECT_EQ(textOf(failure), "Failed to download " + uri + ": HTTP 503");
  EXPECT_EQ(delays, (std::vector<platform::Duration>{500ms, 1s}));
  EXPECT_EQ(ranges().size(), 3u);
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(UpdateTransportTest, ARetryStartsFromTheFirstByteAndSucceeds) {
  const auto bytes = artifactBytes(200);
  const auto uri = publish("app.zip", bytes);
  placePartial(bytes.substr(0, 100));
  server->releases().addFault(ArtifactFault::unavailable);

  EXPECT_EQ(textOf(download(uri, 200)), "<none>");
  EXPECT_EQ(destinationBytes(), bytes);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=100-", ""}));
  EXPECT_EQ(delays, std::vector<platform::Duration>{500ms});
}

// Plain "http" addresses stay allowed: the bytes are checked against the signed digest.
TEST_F(UpdateTransportTest, NotFoundFailsWithoutRetry) {
  const auto uri = server->apiBase() + "releases/missing.zip";
  EXPECT_EQ(textOf(download(uri, 100)), "Failed to download " + uri + ": HTTP 404");
  EXPECT_EQ(ranges().size(), 1u);
  EXPECT_TRUE(delays.empty());
}

TEST_F(UpdateTransportTest, AStalledBodyEndsAtTheIdleLimitAndIsRetried) {
  const auto bytes = artifactBytes(4000);
  const auto uri = publish("app.zip", bytes);
  server->releases().addFault(ArtifactFault::stall);
  const auto start = clock.now();

  EXPECT_EQ(textOf(download(uri, 4000)), "<none>");
  EXPECT_EQ(destinationBytes(), bytes);
  EXPECT_GE(clock.now() - start, 30s);
  EXPECT_LT(clock.now() - start, 40s);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(delays, std::vector<platform::Duration>{500ms});
}

TEST_F(UpdateTransportTest, StallsOnEveryAttemptFailAsATimeOut) {
  const auto uri = publish("app.zip", artifactBytes(4000));
  for (int i = 0; i < 3; ++i) server->releases().addFault(ArtifactFault::stall);

  const auto failure = download(uri, 4000);
  EXPECT_THROW(std::rethrow_exception(failure), platform::HttpTimeoutError);
  EXPECT_EQ(ranges().size(), 3u);
  EXPECT_FALSE(fs::exists(partial()));
}

TEST_F(UpdateTransportTest, TheBoundHoldsForDeclaredAndUndeclaredLengths) {
  struct Case {
    std::size_t size;
    std::int64_t bound;
    std::optional<ArtifactFault> fault;
    std::optional<std::int64_t> observed;  // none: the download succeeds
  };
  for (const auto& c : {Case{0, 0, std::nullopt, std::nullopt},
                        Case{1, 0, std::nullopt, 1},
                        Case{0, 0, ArtifactFault::oneByteTooMany, 1},
                        Case{200, 200, std::nullopt, std::nullopt},
                        Case{200, 199, std::nullopt, 200}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, bound " << c.bound);
    const auto uri = publish("app.zip", artifactBytes(c.size));
    if (c.fault) server->releases().addFault(*c.fault);
    const auto failure = download(uri, c.bound);
    if (!c.observed) {
      EXPECT_EQ(textOf(failure), "<none>");
      EXPECT_EQ(destinationBytes(), artifactBytes(c.size));
    } else {
      try {
        std::rethrow_exception(failure);
      } catch (const UpdateDownloadSizeLimitException& error) {
        EXPECT_EQ(error.observedBytes(), *c.observed);
        EXPECT_EQ(error.maximumBytes(), c.bound);
      } catch (...) {
        ADD_FAILURE() << textOf(failure);
      }
      EXPECT_FALSE(fs::exists(destination()));
    }
    EXPECT_FALSE(fs::exists(partial()));
  }
}

TEST_F(UpdateTransportTest, OneByteMoreThanTheBoundFailsBeforeItIsWritten) {
  const auto bytes = artifactBytes(3000);
  const auto uri = publish("app.zip", bytes);
  server->releases().addFault(ArtifactFault::oneByteTooMany);
  const auto failure = download(uri, 3000);
  EXPECT_EQ(textOf(failure), "Update download from " + uri + " exceeds the 3000-byte limit (3001 bytes).");
  for (const auto& step : progress) EXPECT_LE(step.received, 3000);
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(destination()));
  EXPECT_TRUE(delays.empty());
}

TEST_F(UpdateTransportTest, APartialFileAboveTheBoundFailsBeforeAnyRequest) {
  const auto uri = publish("app.zip", artifactBytes(200));
  placePartial(artifactBytes(101));
  writeFile(destination(), "older");
  EXPECT_EQ(textOf(download(uri, 100)), "Update download from " + uri + " exceeds the 100-byte limit (101 bytes).");
  EXPECT_TRUE(ranges().empty());
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(destination()));
}

/// Replies to a range request that devcloud never gives, from a scripted server.
TEST_F(UpdateTransportTest, RepliesToARangeRequest) {
  struct Case {
    int status;
    std::optional<std::string> contentRange;
    std::size_t bodyBytes;
    std::string error;  // empty: succeeds with the body alone (200) or appended (206)
  };
  const std::vector<Case> cases = {
      {206, "bytes 100-199/200", 100, ""},
      {206, "  bytes\t100-150/200 ", 51, ""},
      {206, "bytes 99-199/200", 101, "Invalid Content-Range for @: bytes 99-199/200"},
      {206, "bytes 100-99/200", 0, "Invalid Content-Range for @: bytes 100-99/200"},
      {206, "bytes 100-200/200", 101, "Invalid Content-Range for @: bytes 100-200/200"},
      {206, "bytes 100-199/200", 99, "Invalid Content-Range length for @: bytes 100-199/200"},
      {206, "bytes 100-199/99999999999999999999", 100, "Invalid Content-Range for @: bytes 100-199/99999999999999999999"},
      {206, "Bytes 100-199/200", 100, "Invalid Content-Range for @: Bytes 100-199/200"},
      {206, std::nullopt, 100, "Invalid Content-Range for @: <missing>"},
      {200, std::nullopt, 150, ""},
      {204, std::nullopt, 0, "Failed to resume @: HTTP 204"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.contentRange.value_or("-") << " " << c.bodyBytes);
    platform::LoopbackHttpServer scripted(loop.executor());
    scripted.bind(0);
    int requests = 0;
    scripted.start([&](platform::HttpServerRequest request) -> awaitable<platform::HttpServerResponse> {
      ++requests;
      EXPECT_EQ(request.header("range").value_or(""), "bytes=100-");
      platform::HttpServerResponse response;
      response.status = c.status;
      if (c.contentRange) response.headers.push_back({"Content-Range", *c.contentRange});
      response.body = std::string(c.bodyBytes, 'z');
      co_return response;
    });
    const auto uri = "http://127.0.0.1:" + std::to_string(scripted.port()) + "/app.zip";
    placePartial(std::string(100, 'p'));
    const auto failure = download(uri, 1000);
    scripted.close();
    loop.runUntilComplete(scripted.drained());
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(fs::exists(partial()));
    if (c.error.empty()) {
      EXPECT_EQ(textOf(failure), "<none>");
      const auto expected = c.status == 206 ? std::string(100, 'p') + std::string(c.bodyBytes, 'z')
                                            : std::string(c.bodyBytes, 'z');
      EXPECT_EQ(destinationBytes(), expected);
    } else {
      auto want = c.error;
      want.replace(want.find('@'), 1, uri);
      EXPECT_EQ(textOf(failure), want);
    }
  }
}

TEST_F(UpdateTransportTest, ANoContentReplyToAFreshRequestGivesAnEmptyFile) {
  platform::LoopbackHttpServer scripted(loop.executor());
  scripted.bind(0);
  scripted.start([](platform::HttpServerRequest) -> awaitable<platform::HttpServerResponse> {
    platform::HttpServerResponse response;
    response.status = 204;
    co_return response;
  });
  EXPECT_EQ(textOf(download("http://127.0.0.1:" + std::to_string(scripted.port()) + "/a", 10)), "<none>");
  EXPECT_EQ(destinationBytes(), "");
  scripted.close();
  loop.runUntilComplete(scripted.drained());
}

TEST_F(UpdateTransportTest, TheCompositeChoosesByScheme) {
  CompositeUpdateTransport composite(http);
  const auto bytes = artifactBytes(300);
  const auto source = base / "source.zip";
  writeFile(source, bytes);

  EXPECT_EQ(textOf(download("FILE://" + source.string(), 300, &composite)), "<none>");
  EXPECT_EQ(destinationBytes(), bytes);
  EXPECT_EQ(progress.back(), (Progress{300, 300}));
  EXPECT_EQ(textOf(download(publish("app.zip", bytes), 300, &composite)), "<none>");
  EXPECT_EQ(ranges().size(), 1u);

  EXPECT_EQ(textOf(download("ftp://example.com/app.zip", 300, &composite)),
            "Unsupported operation: Unsupported update URL scheme: ftp");
  EXPECT_EQ(textOf(download("ftp://example.com/app.zip", 300)),
            "Unsupported operation: HTTP transport cannot fetch ftp.");
  FileUpdateTransport file;
  EXPECT_EQ(textOf(download("http://example.com/app.zip", 300, &file)),
            "Unsupported operation: File transport cannot fetch http.");
  EXPECT_THROW(std::rethrow_exception(download("file://" + source.string(), -1, &composite)), platform::ArgumentError);
}

TEST_F(UpdateTransportTest, TheFileTransportRefusesAMissingOrLongerSource) {
  FileUpdateTransport file;
  const auto source = base / "source.zip";
  const auto missing = download("file://" + source.string(), 10, &file);
  EXPECT_THROW(std::rethrow_exception(missing), fs::filesystem_error);
  EXPECT_NE(textOf(missing).find("Update file not found"), std::string::npos);

  writeFile(source, artifactBytes(11));
  placePartial("left over");
  writeFile(destination(), "older");
  const auto uri = "file://" + source.string();
  EXPECT_EQ(textOf(download(uri, 10, &file)), "Update download from " + uri + " exceeds the 10-byte limit (11 bytes).");
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(destination()));
}

TEST(UpdateRetryPolicy, PausesDoubleUpToTheCap) {
  const UpdateRetryPolicy policy;
  for (auto [attempt, want] : {std::pair{1, platform::Duration(500ms)}, {2, 1s}, {3, 2s}, {4, 4s}, {5, 5s}, {40, 5s}}) {
    EXPECT_EQ(policy.delayAfter(attempt), want) << attempt;
  }
  EXPECT_TRUE(policy.shouldRetryStatusCode(429));
  EXPECT_FALSE(policy.shouldRetryStatusCode(404));
}

}  // namespace
}  // namespace tarvik
