// The loopback server in its HTTPS form, with certificates of a local authority.

#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/http_errors.hpp"
#include "platform/net/local_certificate_authority.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarvik::platform {
namespace {

using namespace std::chrono_literals;

class LoopbackHttps : public ::testing::Test {
 protected:
  /// Starts an HTTPS server with `identity` that answers every request with its path.
  void serve(TlsServerIdentity identity) {
    server = std::make_unique<LoopbackHttpServer>(loop.executor(),
                                                  LoopbackHttpServerOptions{.tls = std::move(identity)});
    server->bind(0);
    server->start([](HttpServerRequest request) -> awaitable<HttpServerResponse> {
      HttpServerResponse response;
      response.body = "secure " + request.path();
      co_return response;
    });
  }
  void TearDown() override {
    if (server) {
      server->close();
      loop.runUntilComplete(server->drained());
    }
  }

  HttpResponse get(HttpClient& client, const std::string& scheme, const std::string& host, std::string path = "/") {
    HttpRequest request;
    request.method = "GET";
    request.url = scheme + "://" + host + ":" + std::to_string(server->port()) + path;
    request.headers.push_back({"Authorization", "Bearer must-not-leak"});
    request.timeout = 10s;
    return loop.runUntilComplete(client.send(std::move(request)));
  }

  std::string refusalOf(HttpClient& client, const std::string& scheme, const std::string& host) {
    try {
      get(client, scheme, host);
    } catch (const HttpClientError& error) {
      const std::string text = error.what();
      EXPECT_EQ(text.find("must-not-leak"), std::string::npos) << text;
      return text;
    }
    ADD_FAILURE() << "the request to " << host << " went through";
    return "";
  }

  HttpClientOptions trusting(const LocalCertificateAuthority& authority) {
    return HttpClientOptions{.useSystemTrust = false, .extraCertificateAuthorities = authority.certificatePem()};
  }

  EventLoop loop;
  SystemClock clock{loop.context()};
  LocalCertificateAuthority authority{"Tarvik Test Authority"};
  std::unique_ptr<LoopbackHttpServer> server;
};

TEST_F(LoopbackHttps, AConnectionOpenerChoosesTheAddressAndTheNameIsStillVerified) {
  // A name no resolver knows: the opener alone decides where it goes.
  serve(authority.issueServerIdentity({"app.tarvik.test"}, {}));
  std::vector<std::string> asked;
  std::string answer = "127.0.0.1";
  HttpClientOptions options = trusting(authority);
  options.connectionOpener = [&](HttpConnectTarget target) -> awaitable<HttpConnectTarget> {
    asked.push_back(target.host + ":" + std::to_string(target.port));
    if (answer == "refuse") throw std::runtime_error("not this one");
    co_return HttpConnectTarget{answer, server->port()};
  };
  HttpClient client(loop.executor(), clock, options);
  EXPECT_EQ(get(client, "https", "app.tarvik.test", "/a").body, "secure /a");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "app.tarvik.test:" + std::to_string(server->port()));

  // The certificate must still name the URL's host, wherever the connection went.
  HttpClient wrongName(loop.executor(), clock, options);
  EXPECT_NE(refusalOf(wrongName, "https", "other.tarvik.test").find("certificate verify failed"), std::string::npos);
  // A refusal or an answer that is no address fails the request before any connection.
  for (const char* refusal : {"refuse", "app.tarvik.test"}) {
    answer = refusal;
    EXPECT_NE(refusalOf(client, "https", "app.tarvik.test").find("open with"), std::string::npos) << refusal;
  }
  // Streams go through the opener too; its port wins over the URL's (443 here).
  answer = "127.0.0.1";
  HttpRequest request;
  request.method = "GET";
  request.url = "https://app.tarvik.test/s";
  auto stream = loop.runUntilComplete(client.openStream(std::move(request)));
  EXPECT_EQ(stream->status(), 200);
  EXPECT_EQ(asked.size(), 5u);
}

TEST_F(LoopbackHttps, AClientTrustingTheAuthorityConnectsByNameAndAddress) {
  serve(authority.issueLoopbackIdentity());
  HttpClient client(loop.executor(), clock, trusting(authority));
  EXPECT_EQ(get(client, "https", "localhost", "/a").body, "secure /a");
  EXPECT_EQ(get(client, "https", "127.0.0.1", "/b").body, "secure /b");

  // A streamed body arrives over TLS too.
  HttpRequest request;
  request.method = "GET";
  request.url = "https://127.0.0.1:" + std::to_string(server->port()) + "/streamed";
  auto stream = loop.runUntilComplete(client.openStream(std::move(request)));
  EXPECT_EQ(stream->status(), 200);
  std::string body;
  for (;;) {
    const auto piece = loop.runUntilComplete(stream->read());
    if (piece.empty()) break;
    body += piece;
  }
  EXPECT_EQ(body, "secure /streamed");
}

TEST_F(LoopbackHttps, VerificationStaysOnForOtherAuthoritiesNamesAndPlainClients) {
  const LocalCertificateAuthority stranger("Another Authority");
  // The server names only "localhost".
  serve(authority.issueServerIdentity({"localhost"}, {}));

  HttpClient strangerTrusting(loop.executor(), clock, trusting(stranger));
  EXPECT_NE(refusalOf(strangerTrusting, "https", "localhost").find("certificate verify failed"), std::string::npos);
  // The default client trusts only the system's authorities.
  HttpClient systemOnly(loop.executor(), clock);
  EXPECT_NE(refusalOf(systemOnly, "https", "localhost").find("certificate verify failed"), std::string::npos);
  // The right authority, but the address is not among the certificate's names.
  HttpClient client(loop.executor(), clock, trusting(authority));
  EXPECT_NE(refusalOf(client, "https", "127.0.0.1").find("certificate verify failed"), std::string::npos);
  EXPECT_EQ(get(client, "https", "localhost").body, "secure /");
  // Plain HTTP gets no answer from a TLS server.
  refusalOf(client, "http", "localhost");
}

TEST(LocalCertificateAuthority, RefusesNamesThatAreNotPlainHostsOrAddresses) {
  const LocalCertificateAuthority authority("Tarvik Test Authority");
  EXPECT_THROW(authority.issueServerIdentity({"localhost,DNS:evil.example"}, {}), ArgumentError);
  EXPECT_THROW(authority.issueServerIdentity({}, {"127.0.0.1.5"}), ArgumentError);
  EXPECT_THROW(authority.issueServerIdentity({}, {}), ArgumentError);
  const auto identity = authority.issueServerIdentity({"localhost"}, {"::1"});
  EXPECT_NE(identity.certificateChainPem.find(authority.certificatePem()), std::string::npos);
  EXPECT_NE(identity.privateKeyPem.view().find("PRIVATE KEY"), std::string::npos);
  EXPECT_NE(LocalCertificateAuthority("Other").certificatePem(), authority.certificatePem());
}

}  // namespace
}  // namespace tarvik::platform
