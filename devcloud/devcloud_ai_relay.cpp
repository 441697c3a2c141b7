#include "devcloud/devcloud_ai_relay.hpp"

#include "app/contracts/wire/ide_ai_turn.hpp"
#include "devcloud/devcloud_replies.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/json_text.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/query.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace tarvik::devcloud {

using platform::HttpServerRequest;
using platform::HttpServerResponse;

namespace {

constexpr std::string_view kRelayLogger = "devcloud.ai";
constexpr std::int64_t kRelayKoreanOffset = 9 * 3600;

/// The key alone: the file's text without surrounding white space.
platform::SecretString readKeyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the AI key file " + path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 077) != 0 || info.st_uid != ::geteuid()) {
    ::close(fd);
    throw std::runtime_error("the AI key file " + path + " must be a regular file of this user with mode 0600");
  }
  platform::SecretString key;
  char buffer[4096];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      platform::wipeMemory(buffer, sizeof buffer);
      ::close(fd);
      throw std::runtime_error("cannot read the AI key file " + path);
    }
    if (n == 0) break;
    key.append(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  platform::wipeMemory(buffer, sizeof buffer);
  ::close(fd);
  const auto text = key.view();
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) throw std::runtime_error("the AI key file " + path + " is empty");
  const auto last = text.find_last_not_of(" \t\r\n");
  return platform::SecretString(text.substr(first, last - first + 1));
}

bool isStringAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string();
}

/// A turn that has the turn's shape, its texts taken out of the JSON it came in.
struct CheckedTurn {
  IdeAiTurn record;
  /// Each tool's input schema, read once.
  std::vector<Json> schemas;
  Json maxOutputTokens;
};

/// The turn as the contract's record, when every member has its type; none otherwise.
/// Takes the texts out of `turn`.
std::optional<CheckedTurn> turnOf(Json& turn) {
  if (!turn.is_object() || !isStringAt(turn, "purpose") || !isStringAt(turn, "system")) return std::nullopt;
  CheckedTurn checked;
  IdeAiTurn& out = checked.record;
  const auto& purpose = turn["purpose"].get_ref<const std::string&>();
  if (purpose == "agent") {
    out.purpose = IdeAiPurpose::agent;
  } else if (purpose == "workspace_edit") {
    out.purpose = IdeAiPurpose::workspaceEdit;
  } else {
    return std::nullopt;
  }
  const auto messages = turn.find("messages");
  const auto tools = turn.find("tools");
  const auto maxTokens = turn.find("maxOutputTokens");
  if (messages == turn.end() || !messages->is_array() || tools == turn.end() || !tools->is_array()) return std::nullopt;
  if (maxTokens == turn.end() || !maxTokens->is_number_integer() || maxTokens->get<std::int64_t>() < 1 ||
      maxTokens->get<std::int64_t>() > IdeAiTurn::kMaxOutputTokens) {
    return std::nullopt;
  }
  const auto take = [](Json& value) { return std::move(value.get_ref<std::string&>()); };
  // Every check comes before the first text is taken, so that a refused turn is left whole.
  for (const auto& message : *messages) {
    if (!message.is_object() || !isStringAt(message, "role")) return std::nullopt;
    const auto& role = message["role"].get_ref<const std::string&>();
    if (role != "user" && role != "assistant") return std::nullopt;
    const auto parts = message.find("parts");
    if (parts == message.end() || !parts->is_array() || parts->empty()) return std::nullopt;
    for (const auto& part : *parts) {
      if (!part.is_object() || !isStringAt(part, "kind")) return std::nullopt;
      const auto& kind = part["kind"].get_ref<const std::string&>();
      const bool sound =
          (kind == "text" && isStringAt(part, "text")) ||
          (kind == "tool_use" && role == "assistant" && isStringAt(part, "toolUseId") &&
           isStringAt(part, "toolName") && isStringAt(part, "inputJson")) ||
          (kind == "tool_result" && role == "user" && isStringAt(part, "toolUseId") && isStringAt(part, "text") &&
           part.contains("isError") && part["isError"].is_boolean());
      if (!sound) return std::nullopt;
    }
  }
  for (const auto& tool : *tools) {
    if (!tool.is_object() || !isStringAt(tool, "name") || !isStringAt(tool, "description") ||
        !isStringAt(tool, "inputSchemaJson")) {
      return std::nullopt;
    }
    auto schema = Json::parse(tool["inputSchemaJson"].get_ref<const std::string&>(), nullptr, false);
    if (schema.is_discarded() || !schema.is_object()) return std::nullopt;
    checked.schemas.push_back(std::move(schema));
  }

  out.system = take(turn["system"]);
  for (auto& message : *messages) {
    IdeAiMessage record{message["role"] == "assistant", {}};
    for (auto& part : message["parts"]) {
      const auto& kind = part["kind"].get_ref<const std::string&>();
      if (kind == "text") {
        record.parts.emplace_back(IdeAiTextPart{take(part["text"])});
      } else if (kind == "tool_use") {
        record.parts.emplace_back(IdeAiToolUsePart{take(part["toolUseId"]), take(part["toolName"]), take(part["inputJson"])});
      } else {
        record.parts.emplace_back(IdeAiToolResultPart{take(part["toolUseId"]), take(part["text"]), part["isError"].get<bool>()});
      }
    }
    out.messages.push_back(std::move(record));
  }
  for (auto& tool : *tools) {
    out.tools.push_back(IdeAiTool{take(tool["name"]), take(tool["description"]), take(tool["inputSchemaJson"])});
  }
  checked.maxOutputTokens = *maxTokens;
  return checked;
}

/// The code for a turn that breaks the turn's shape or limits.
std::optional<std::string> refusalOf(const std::optional<CheckedTurn>& turn) {
  if (!turn) return "IDE_AI_INVALID_REQUEST";
  if (!IdeAiLimits::allows(turn->record)) return "IDE_AI_INPUT_TOO_LARGE";
  return std::nullopt;
}

/// The endpoint's request for a checked turn. System text, text parts, tool uses and tool
/// results become the endpoint's messages in order; the texts move over.
Json chatRequestFor(CheckedTurn turn) {
  Json messages = Json::array();
  auto message = [](const char* role) {
    Json out = Json::object();
    out["role"] = role;
    return out;
  };
  if (!turn.record.system.empty()) {
    Json out = message("system");
    out["content"] = std::move(turn.record.system);
    messages.push_back(std::move(out));
  }
  for (auto& record : turn.record.messages) {
    if (record.isAssistant) {
      std::string text;
      Json calls = Json::array();
      for (auto& part : record.parts) {
        if (auto* said = std::get_if<IdeAiTextPart>(&part)) {
          if (text.empty()) {
            text = std::move(said->text);
          } else {
            text += "\n\n";
            text += said->text;
          }
        } else {
          auto& use = std::get<IdeAiToolUsePart>(part);
          Json function = Json::object();
          function["name"] = std::move(use.toolName);
          function["arguments"] = std::move(use.inputJson);
          Json call = Json::object();
          call["id"] = std::move(use.toolUseId);
          call["type"] = "function";
          call["function"] = std::move(function);
          calls.push_back(std::move(call));
        }
      }
      Json out = message("assistant");
      out["content"] = text.empty() && !calls.empty() ? Json(nullptr) : Json(std::move(text));
      if (!calls.empty()) out["tool_calls"] = std::move(calls);
      messages.push_back(std::move(out));
      continue;
    }
    // A user message keeps its order: each run of text parts is one user message, each
    // tool result one tool message.
    std::optional<std::string> text;
    auto flush = [&] {
      if (!text) return;
      Json out = message("user");
      out["content"] = std::move(*text);
      messages.push_back(std::move(out));
      text.reset();
    };
    for (auto& part : record.parts) {
      if (auto* said = std::get_if<IdeAiTextPart>(&part)) {
        if (!text) {
          text = std::move(said->text);
        } else {
          *text += "\n\n";
          *text += said->text;
        }
        continue;
      }
      flush();
      auto& result = std::get<IdeAiToolResultPart>(part);
      Json out = message("tool");
      out["tool_call_id"] = std::move(result.toolUseId);
      out["content"] = result.isError ? "[error] " + result.text : std::move(result.text);
      messages.push_back(std::move(out));
    }
    flush();
  }
  Json request = Json::object();
  // Room for every member first: a growing object copies the members it holds.
  request.get_ref<Json::object_t&>().reserve(8);
  request["messages"] = std::move(messages);
  if (!turn.record.tools.empty()) {
    Json tools = Json::array();
    for (std::size_t i = 0; i < turn.record.tools.size(); ++i) {
      auto& tool = turn.record.tools[i];
      Json function = Json::object();
      function["name"] = std::move(tool.name);
      function["description"] = std::move(tool.description);
      function["parameters"] = std::move(turn.schemas[i]);
      Json out = Json::object();
      out["type"] = "function";
      out["function"] = std::move(function);
      tools.push_back(std::move(out));
    }
    request["tools"] = std::move(tools);
  }
  request["max_tokens"] = std::move(turn.maxOutputTokens);
  return request;
}

std::string stopReasonOf(const Json& finish) {
  if (!finish.is_string()) return "other";
  const auto reason = finish.get<std::string>();
  if (reason == "stop") return "end_turn";
  if (reason == "length") return "max_tokens";
  if (reason == "tool_calls" || reason == "function_call") return "tool_use";
  return "other";
}

std::int64_t koreanMonthStart(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_seconds(std::chrono::seconds(seconds + kRelayKoreanOffset)));
  const year_month_day date(day);
  return duration_cast<std::chrono::seconds>(sys_days(date.year() / date.month() / 1).time_since_epoch()).count() -
         kRelayKoreanOffset;
}

std::optional<std::string> bearerTokenOf(const HttpServerRequest& request) {
  auto header = request.header("authorization");
  if (!header || header->rfind("Bearer ", 0) != 0) return std::nullopt;
  return std::string(header->substr(7));
}

}  // namespace

struct DevCloudAiRelay::Impl {
  Impl(boost::asio::any_io_executor executor, DevCloudStore& store, WallClock now)
      : store(store),
        now(std::move(now)),
        clock(static_cast<boost::asio::io_context&>(boost::asio::query(executor, boost::asio::execution::context))),
        http(executor, clock) {}

  DevCloudStore& store;
  WallClock now;
  platform::SystemClock clock;
  platform::HttpClient http;
  std::optional<AiEndpointSettings> settings;
  platform::SecretString key;

  std::int64_t nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  }
};

DevCloudAiRelay::DevCloudAiRelay(boost::asio::any_io_executor executor, DevCloudStore& store, WallClock now)
    : impl_(std::make_unique<Impl>(std::move(executor), store, std::move(now))) {
  store.database().execute(R"sql(
    CREATE TABLE IF NOT EXISTS ai_request_keys (
      account_id TEXT NOT NULL,
      request_key TEXT NOT NULL,
      at INTEGER NOT NULL,
      PRIMARY KEY (account_id, request_key)
    );
    CREATE TABLE IF NOT EXISTS ai_turn_tokens (
      account_id TEXT NOT NULL,
      at INTEGER NOT NULL,
      input_tokens INTEGER NOT NULL,
      output_tokens INTEGER NOT NULL
    );
    CREATE INDEX IF NOT EXISTS ai_turn_tokens_at ON ai_turn_tokens (at);
  )sql");
}

DevCloudAiRelay::~DevCloudAiRelay() { impl_->http.close(); }

void DevCloudAiRelay::configure(std::optional<AiEndpointSettings> settings) {
  platform::SecretString key;
  if (settings && !settings->keyFile.empty()) key = readKeyFile(settings->keyFile);
  impl_->key = std::move(key);
  impl_->settings = std::move(settings);
}

bool DevCloudAiRelay::isConfigured() const { return impl_->settings.has_value(); }

std::optional<std::string> DevCloudAiRelay::checkTurn(const Json& turn) {
  Json copy = turn;
  return refusalOf(turnOf(copy));
}

Json DevCloudAiRelay::chatRequestOf(const Json& turn) {
  Json copy = turn;
  auto checked = turnOf(copy);
  if (!checked) throw platform::ArgumentError("turn", "does not have the turn's shape");
  return chatRequestFor(std::move(*checked));
}

std::optional<AiCompletion> DevCloudAiRelay::completionOf(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto choices = answer.find("choices");
  if (choices == answer.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) {
    return std::nullopt;
  }
  const Json& choice = (*choices)[0];
  const auto message = choice.find("message");
  if (message == choice.end() || !message->is_object()) return std::nullopt;
  std::string text;
  if (const auto content = message->find("content"); content != message->end() && !content->is_null()) {
    if (!content->is_string()) return std::nullopt;
    text = content->get<std::string>();
  }
  // A refusal is what the model says instead of an answer.
  if (const auto refusal = message->find("refusal"); text.empty() && refusal != message->end() && refusal->is_string()) {
    text = refusal->get<std::string>();
  }
  Json calls = Json::array();
  if (const auto list = message->find("tool_calls"); list != message->end() && !list->is_null()) {
    if (!list->is_array()) return std::nullopt;
    for (const auto& call : *list) {
      if (!call.is_object() || !isStringAt(call, "id") || !call.contains("function") || !call["function"].is_object()) {
        return std::nullopt;
      }
      const Json& function = call["function"];
      if (!isStringAt(function, "name") || !isStringAt(function, "arguments")) return std::nullopt;
      calls.push_back(Json{{"id", call["id"]}, {"name", function["name"]}, {"inputJson", function["arguments"]}});
    }
  }
  AiCompletion out;
  const auto finish = choice.find("finish_reason");
  out.reply = Json{{"text", std::move(text)},
                   {"toolCalls", std::move(calls)},
                   {"stopReason", finish == choice.end() ? std::string("other") : stopReasonOf(*finish)}};
  if (const auto usage = answer.find("usage"); usage != answer.end() && usage->is_object()) {
    const auto count = [&](const char* key) -> std::int64_t {
      const auto it = usage->find(key);
      return it != usage->end() && it->is_number_integer() && it->get<std::int64_t>() > 0 ? it->get<std::int64_t>() : 0;
    };
    out.inputTokens = count("prompt_tokens");
    out.outputTokens = count("completion_tokens");
  }
  return out;
}

awaitable<std::variant<AiCompletion, AiEndpointFailure>> DevCloudAiRelay::complete(Json chatRequest) {
  if (!impl_->settings) co_return AiEndpointFailure{404, "IDE_AI_UNAVAILABLE"};
  const AiEndpointSettings settings = *impl_->settings;
  Json body = Json::object();
  // Room for every member first: a growing object copies the members it holds.
  body.get_ref<Json::object_t&>().reserve(chatRequest.size() + 1);
  body["model"] = settings.model;
  for (auto& [name, value] : chatRequest.items()) body[name] = std::move(value);
  platform::HttpRequest request;
  request.method = "POST";
  request.url = settings.url;
  request.timeout = settings.timeout;
  request.headers.push_back({"Content-Type", "application/json"});
  if (!impl_->key.empty()) {
    platform::SecretString authorization("Bearer ");
    authorization.append(impl_->key.view());
    request.headers.push_back({"Authorization", std::move(authorization)});
  }
  // The turn's text holds no credential (the key goes in its header): no wiping.
  request.body = platform::SecretString(platform::compactJsonText(body, platform::BufferWiping::plain));

  std::optional<platform::HttpResponse> response;
  std::optional<AiEndpointFailure> failure;
  try {
    response.emplace(co_await impl_->http.send(std::move(request)));
  } catch (const platform::HttpTimeoutError&) {
    failure = AiEndpointFailure{504, "IDE_AI_UPSTREAM_TIMEOUT"};
  } catch (const std::exception&) {
    failure = AiEndpointFailure{503, "IDE_AI_UNAVAILABLE"};
  }
  if (failure) {
    platform::logWarning(kRelayLogger, "the AI endpoint did not answer: " + failure->code);
    co_return *failure;
  }
  const int status = response->status;
  if (status != 200) {
    platform::logWarning(kRelayLogger, "the AI endpoint answered status " + std::to_string(status));
    if (status == 429) co_return AiEndpointFailure{429, "IDE_AI_RATE_LIMITED"};
    if (status == 413) co_return AiEndpointFailure{413, "IDE_AI_INPUT_TOO_LARGE"};
    if (status == 400) {
      const auto error = Json::parse(response->body.view(), nullptr, false);
      const bool tooLong = error.is_object() && error.contains("error") && error["error"].is_object() &&
                           error["error"].value("code", Json()) == "context_length_exceeded";
      if (tooLong) co_return AiEndpointFailure{413, "IDE_AI_INPUT_TOO_LARGE"};
    }
    if (status >= 500) co_return AiEndpointFailure{503, "IDE_AI_UNAVAILABLE"};
    co_return AiEndpointFailure{502, "IDE_AI_UPSTREAM_FAILED"};
  }
  const auto answer = Json::parse(response->body.view(), nullptr, false);
  auto completion = completionOf(answer);
  if (!completion) {
    platform::logWarning(kRelayLogger, "the AI endpoint's answer is not a chat completion");
    co_return AiEndpointFailure{502, "IDE_AI_UPSTREAM_INVALID"};
  }
  co_return std::move(*completion);
}

void DevCloudAiRelay::recordUsage(const std::string& accountId, std::int64_t inputTokens, std::int64_t outputTokens) {
  auto& database = impl_->store.database();
  const auto at = impl_->nowSeconds();
  database.prepare("INSERT INTO ai_usage (account_id, at, job_id) VALUES (?1, ?2, NULL)").bind(1, accountId).bind(2, at).run();
  database.prepare("INSERT INTO ai_turn_tokens (account_id, at, input_tokens, output_tokens) VALUES (?1, ?2, ?3, ?4)")
      .bind(1, accountId)
      .bind(2, at)
      .bind(3, inputTokens)
      .bind(4, outputTokens)
      .run();
}

bool DevCloudAiRelay::overBudget() {
  if (!impl_->settings || !impl_->settings->monthlyTokenBudget) return false;
  auto query = impl_->store.database().prepare(
      "SELECT COALESCE(SUM(input_tokens + output_tokens), 0) FROM ai_turn_tokens WHERE at >= ?1");
  query.bind(1, koreanMonthStart(impl_->nowSeconds()));
  query.step();
  return query.integer(0) >= *impl_->settings->monthlyTokenBudget;
}

awaitable<HttpServerResponse> DevCloudAiRelay::serveTurn(HttpServerRequest request) {
  if (request.method != "POST") co_return workspaceError(405, "method_not_allowed");
  const auto bearer = bearerTokenOf(request);
  if (!bearer) co_return jsonResponse(401, Json{{"className", "serverpod.AuthenticationRequired"}});
  const auto [check, accountId] = impl_->store.checkAccess(*bearer);
  if (check != AccessCheck::valid || !accountId || !impl_->store.account(*accountId)) {
    co_return jsonResponse(401, Json{{"className", "serverpod.AuthenticationRequired"}});
  }
  if (!impl_->settings) co_return workspaceError(404, "IDE_AI_UNAVAILABLE");

  auto body = platform::parseJsonText(request.body.view());
  {
    // Read: its buffer goes now, and the endpoint's request takes it while it is still in
    // the cache.
    const platform::SecretString read = std::move(request.body);
  }
  if (body.is_discarded() || !body.is_object() || !isStringAt(body, "requestKey") ||
      body["requestKey"].get<std::string>().empty() || body["requestKey"].get<std::string>().size() > 128 ||
      !body.contains("request")) {
    co_return workspaceError(400, "IDE_AI_INVALID_REQUEST");
  }
  // A key already used by the account is kept as it was and refuses the turn.
  auto& database = impl_->store.database();
  database.prepare("INSERT OR IGNORE INTO ai_request_keys (account_id, request_key, at) VALUES (?1, ?2, ?3)")
      .bind(1, *accountId)
      .bind(2, body["requestKey"].get_ref<const std::string&>())
      .bind(3, impl_->nowSeconds())
      .run();
  if (database.changes() == 0) co_return workspaceError(409, "IDE_AI_REQUEST_REPLAYED");
  auto turn = turnOf(body["request"]);
  if (auto refused = refusalOf(turn)) {
    co_return workspaceError(*refused == "IDE_AI_INPUT_TOO_LARGE" ? 413 : 400, *refused);
  }
  if (overBudget()) co_return workspaceError(402, "ai_company_limit");

  const std::string account = *accountId;
  auto outcome = co_await complete(chatRequestFor(std::move(*turn)));
  if (auto* failure = std::get_if<AiEndpointFailure>(&outcome)) co_return workspaceError(failure->status, failure->code);
  auto& completion = std::get<AiCompletion>(outcome);
  recordUsage(account, completion.inputTokens, completion.outputTokens);
  co_return jsonResponse(200, completion.reply);
}

}  // namespace tarvik::devcloud
