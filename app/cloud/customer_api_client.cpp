#include "app/cloud/customer_api_client.hpp"

#include "app/cloud/customer_errors.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/net/json_text.hpp"
#include "platform/text/utf8.hpp"

#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace tarvik {

using namespace std::chrono_literals;
using platform::FormatError;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::SecretString;

namespace {

constexpr auto kRefreshTimeout = 8s;

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The charset parameter of a content type, lower case, without quotes or blanks.
std::optional<std::string> charsetOf(std::string_view contentType) {
  const auto type = lowerAscii(contentType);
  const auto at = type.find("charset=");
  if (at == std::string::npos) return std::nullopt;
  auto value = type.substr(at + 8);
  if (auto end = value.find(';'); end != std::string::npos) value.resize(end);
  std::erase(value, '"');
  std::erase(value, ' ');
  return value;
}

// `bytes` in `charset` as UTF-8 through iconv; none when the charset is unknown to it.
// Throws `FormatError` on bytes that are not text in that charset.
std::optional<SecretString> iconvToUtf8(const std::string& charset, std::string_view bytes) {
  // A name with "/" would pass conversion flags ("//IGNORE") to iconv: no charset has one.
  if (charset.empty() || charset.find('/') != std::string::npos) return std::nullopt;
  iconv_t converter = ::iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  struct Closer {
    iconv_t converter;
    ~Closer() { ::iconv_close(converter); }
  } closer{converter};

  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* next = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (::iconv(converter, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1)) continue;
    if (errno != E2BIG) {
      platform::wipeString(out);
      throw FormatError("Invalid API response");
    }
    const auto used = static_cast<std::size_t>(next - out.data());
    std::string larger(out.size() * 2, '\0');
    std::copy_n(out.data(), used, larger.data());
    platform::wipeString(out);
    out = std::move(larger);
    next = out.data() + used;
    outLeft = out.size() - used;
  }
  // Flush a stateful encoding's final shift sequence.
  if (::iconv(converter, nullptr, nullptr, &next, &outLeft) == static_cast<std::size_t>(-1)) {
    platform::wipeString(out);
    throw FormatError("Invalid API response");
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  SecretString text(out);
  platform::wipeString(out);
  return text;
}

SecretString replyText(const HttpResponse& reply) {
  return customerReplyText(reply.header("content-type").value_or(""), reply.body.view());
}

SecretString jsonBody(const Json& body) {
  // The fast writer passes bytes that are not UTF-8 as they are; `dump()` refuses them.
  auto text = platform::compactJsonText(body);
  if (!platform::isValidUtf8(std::string_view(text.data(), text.size()))) (void)body.dump();
  return SecretString(std::move(text));
}

}  // namespace

bool isCustomerTransientFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::HttpTimeoutError&) {
    return true;
  } catch (const platform::HttpClientError&) {
    return true;
  } catch (const boost::system::system_error&) {
    return true;
  } catch (const CustomerApiException& e) {
    return e.status() == 408 || e.status() == 429 || e.status() >= 500;
  } catch (...) {
    return false;
  }
}

SecretString customerReplyText(std::string_view contentType, std::string_view body) {
  const auto charset = charsetOf(contentType);
  const bool json = lowerAscii(contentType).rfind("application/json", 0) == 0;
  if (charset ? (*charset == "utf-8" || *charset == "utf8") : json) return SecretString(body);
  if (charset) {
    if (auto text = iconvToUtf8(*charset, body)) return std::move(*text);
  }
  auto converted = latin1ToUtf8(body);
  SecretString text(converted);
  platform::wipeString(converted);
  return text;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool isCustomerLoopbackHost(std::string_view host) {
  const auto h = lowerAscii(host);
  return h == "127.0.0.1" || h == "localhost";
}

std::optional<Json> parseCustomerJson(std::string_view text) {
  auto value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

platform::Duration customerRequestTimeout(std::string_view endpoint, std::string_view method) {
  if (endpoint == "productAnalytics") return 5s;
  if (endpoint == "customerWorkspace" && method == "snapshot") return 8s;
  if (endpoint == "customerWorkspace" && method == "plan") return 300s;
  if (endpoint == "customerIdeAi") return 300s;
  return 30s;
}

bool customerRefreshRefusesSession(const HttpResponse& reply) {
  if (reply.status == 401 || reply.status == 403) return true;
  if (reply.status != 400) return false;
  std::optional<Json> body;
  try {
    body = parseCustomerJson(replyText(reply).view());
  } catch (const FormatError&) {
    return false;
  }
  if (!body || !body->is_object()) return false;
  const auto className = jsonText(*body, "className").value_or("");
  static const char* const kRefused[] = {
      "serverpod_auth_core.RefreshTokenMalformedException",   "serverpod_auth_core.RefreshTokenNotFoundException",
      "serverpod_auth_core.RefreshTokenExpiredException",     "serverpod_auth_core.RefreshTokenInvalidSecretException",
      "serverpod_auth_core.AuthUserBlockedException",         "serverpod_auth_core.AuthUserNotFoundException",
  };
  return std::any_of(std::begin(kRefused), std::end(kRefused), [&](const char* name) { return className == name; });
}

std::optional<std::string> customerWebOriginOf(const std::string& apiBaseAddress) {
  auto parsed = boost::urls::parse_uri(apiBaseAddress);
  if (!parsed) return std::nullopt;
  const std::string scheme(parsed->scheme());
  const auto host = lowerAscii(parsed->host());
  if (isCustomerLoopbackHost(host)) return scheme + "://" + host + ":8082/";
  if (host.size() > 3 && host.rfind("api", 0) == 0 && (host[3] == '.' || host[3] == '-')) {
    return scheme + "://web" + host.substr(3) + "/";
  }
  return std::nullopt;
}

bool customerApiAddressAllowed(std::string_view apiBaseAddress) {
  auto parsed = boost::urls::parse_uri(apiBaseAddress);
  if (!parsed || !parsed->has_authority() || parsed->host().empty()) return false;
  const auto scheme = lowerAscii(parsed->scheme());
  return scheme == "https" || (scheme == "http" && isCustomerLoopbackHost(parsed->host()));
}

std::string customerAddressForDisplay(std::string_view address) {
  constexpr std::size_t kLongest = 120;
  std::string shown(address);
  if (auto parsed = boost::urls::parse_uri_reference(address)) {
    boost::urls::url url(*parsed);
    url.remove_userinfo();
    url.remove_query();
    url.remove_fragment();
    shown = std::string(url.buffer());
  }
  if (shown.size() > kLongest) {
    std::size_t cut = kLongest;
    // Whole UTF-8 characters only.
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "…";
  }
  return shown;
}

CustomerApiClient::CustomerApiClient(boost::asio::any_io_executor executor, platform::Clock& clock,
                                     platform::HttpClientOptions http, std::string apiBaseAddress,
                                     std::function<void()> aiLimitCallback)
    : apiBase_(std::move(apiBaseAddress)), aiLimitCallback_(std::move(aiLimitCallback)) {
  if (!customerApiAddressAllowed(apiBase_)) throw platform::ArgumentError("apiBaseAddress", "Customer API must use HTTPS");
  loopback_ = isCustomerLoopbackHost(boost::urls::parse_uri(apiBase_)->host());
  if (apiBase_.back() != '/') apiBase_ += '/';
  http_ = std::make_unique<platform::HttpClient>(std::move(executor), clock, std::move(http));
}

CustomerApiClient::~CustomerApiClient() = default;

void CustomerApiClient::close() { http_->close(); }

awaitable<HttpResponse> CustomerApiClient::send(const std::string& endpoint, const std::string& method,
                                                const Json& body, std::optional<platform::HttpHeader> authorization,
                                                std::optional<platform::CancelSignal> abort) {
  HttpRequest outgoing;
  outgoing.url = apiBase_ + endpoint + "/" + method;
  outgoing.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
  if (authorization) outgoing.headers.push_back(std::move(*authorization));
  outgoing.body = jsonBody(body);
  outgoing.timeout = customerRequestTimeout(endpoint, method);

  if (!abort) co_return co_await http_->send(std::move(outgoing));
  HttpResponse reply;
  bool aborted = false;
  try {
    reply = co_await http_->send(std::move(outgoing), abort);
  } catch (const platform::HttpAbortedError&) {
    aborted = true;
  }
  if (aborted) throw CustomerIdeAiException("IDE_AI_CANCELLED");
  co_return reply;
}

std::optional<Json> CustomerApiClient::replyJson(const HttpResponse& reply) {
  try {
    return parseCustomerJson(replyText(reply).view());
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

Json CustomerApiClient::decode(const std::string& endpoint, const HttpResponse& reply) {
  if (reply.status >= 200 && reply.status < 300) {
    const auto text = replyText(reply);
    if (text.empty() || text.view() == "null") return Json::object();
    auto value = parseCustomerJson(text.view());
    if (!value || !value->is_object()) throw FormatError("Invalid API response");
    return std::move(*value);
  }
  throwMappedError(endpoint, reply.status, reply.body.view());
}

awaitable<HttpResponse> CustomerApiClient::refreshAccessToken(std::string refreshToken) {
  HttpRequest outgoing;
  outgoing.url = apiBase_ + "refreshJwtTokens/refreshAccessToken";
  outgoing.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
  {
    Json body = {{"refreshToken", refreshToken}};
    outgoing.body = jsonBody(body);
    wipeJson(body);
    platform::wipeString(refreshToken);
  }
  outgoing.timeout = kRefreshTimeout;
  co_return co_await http_->send(std::move(outgoing));
}

void CustomerApiClient::reportAiLimit() {
  if (!aiLimitCallback_) return;
  try {
    aiLimitCallback_();
  } catch (...) {
    platform::ignoreFailure("tarvik.cloud", "the limit report must never turn into the call's failure");
  }
}

void CustomerApiClient::throwMappedError(const std::string& endpoint, int status, std::string_view body) {
  std::optional<Json> code;
  if (auto value = parseCustomerJson(body); value && value->is_object()) {
    auto data = value->find("data");
    if (jsonText(*value, "className") == "customer.CustomerWorkspaceException" && data != value->end() &&
        data->is_object()) {
      auto member = data->find("code");
      if (member != data->end()) code = *member;
    }
  }
  const std::optional<std::string> text =
      code && code->is_string() ? std::optional<std::string>(code->get<std::string>()) : std::nullopt;
  const bool limitCode = text == "ai_credit_limit" || text == "ai_company_limit";
  if (endpoint == "customerRemote" && text) {
    if (limitCode) reportAiLimit();
    throw CustomerRemoteException(*text);
  }
  if (endpoint == "customerIdeAi" && text) {
    if (limitCode) reportAiLimit();
    throw CustomerIdeAiException(*text);
  }
  if (text == "builder_unavailable") throw CustomerServiceUnavailable();
  if (text && text->rfind("knowledge_", 0) == 0) throw CustomerKnowledgeException(*text);
  if (text == "ai_token_limit") {
    reportAiLimit();
    throw CustomerAiTokenLimit();
  }
  if (limitCode || text == "ai_allowance_unfunded") {
    reportAiLimit();
    throw CustomerBuildFailed(text);
  }
  if (endpoint == "customerRemote" && status == 404) throw CustomerRemoteException("REMOTE_UNAVAILABLE");
  if (endpoint == "customerIdeAi" && status == 404) throw CustomerIdeAiException("IDE_AI_UNAVAILABLE");
  throw CustomerApiException(status);
}

}  // namespace tarvik
