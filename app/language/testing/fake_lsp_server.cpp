// A scripted language server for tests and benchmarks. It reads framed JSON-RPC messages
// on standard input and acts on each as its script says.
//
//   fake_lsp_server --echo            answers every request with its own params
//   fake_lsp_server <script.json>     follows the script:
//
// {
//   "log": "/path",                  every received message, one JSON text per line
//   "stderrBytes": 4194304,          written to standard error before anything else
//   "methods": {                     the rule for a method ("*" for any other)
//     "<method>": {
//       "stderrBytes": 1048576,      written to standard error first
//       "send": [ {...} ],           messages sent first, in order
//       "ask": {...},                a request sent next; the server waits for its answer
//       "raw": "text",               bytes written as they are
//       "result": ..., "error": {...}  the reply (requests only)
//       "noReply": true,             no reply at all
//       "exit": 3                    exit with this code (after the above); a request
//                                    whose rule gives neither "result" nor "error" then
//                                    gets no reply, as from a server that died on it
//     }
//   }
// }
// The server ends when its standard input ends.

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

using Json = nlohmann::ordered_json;

namespace {

std::string pending;

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void sendMessage(const Json& message) {
  const auto body = message.dump();
  writeAll(1, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

void writeStderr(std::size_t bytes) {
  const std::string line(1023, 'e');
  std::size_t done = 0;
  while (done < bytes) {
    writeAll(2, line + "\n");
    done += 1024;
  }
}

std::optional<Json> readMessage() {
  while (true) {
    const auto headerEnd = pending.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      const auto header = pending.substr(0, headerEnd);
      const auto at = header.find("Content-Length:");
      const std::size_t length = at == std::string::npos ? 0 : std::stoul(header.substr(at + 15));
      if (pending.size() >= headerEnd + 4 + length) {
        auto body = pending.substr(headerEnd + 4, length);
        pending.erase(0, headerEnd + 4 + length);
        return Json::parse(body);
      }
    }
    char buffer[65536];
    const auto n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

void echo() {
  while (const auto message = readMessage()) {
    if (message->contains("id") && message->contains("method")) {
      sendMessage(Json{{"jsonrpc", "2.0"}, {"id", (*message)["id"]}, {"result", (*message)["params"]}});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fake_lsp_server --echo | <script.json>\n";
    return 2;
  }
  if (std::string(argv[1]) == "--echo") {
    echo();
    return 0;
  }
  Json script;
  {
    std::ifstream in(argv[1]);
    script = Json::parse(in);
  }
  std::ofstream log;
  if (script.contains("log")) log.open(script["log"].get<std::string>(), std::ios::app);
  if (script.contains("stderrBytes")) writeStderr(script["stderrBytes"].get<std::size_t>());
  const Json rules = script.value("methods", Json::object());

  const auto record = [&](const Json& message) {
    if (log.is_open()) log << message.dump() << std::endl;
  };

  while (auto message = readMessage()) {
    record(*message);
    if (!message->contains("method")) continue;
    const auto method = (*message)["method"].get<std::string>();
    const bool isRequest = message->contains("id");
    Json rule = rules.contains(method) ? rules[method] : rules.value("*", Json::object());
    if (rule.contains("stderrBytes")) writeStderr(rule["stderrBytes"].get<std::size_t>());
    for (const auto& out : rule.value("send", Json::array())) sendMessage(out);
    if (rule.contains("ask")) {
      const auto& ask = rule["ask"];
      sendMessage(ask);
      while (true) {
        auto answer = readMessage();
        if (!answer) return 0;
        record(*answer);
        if (!answer->contains("method") && answer->contains("id") && (*answer)["id"] == ask["id"]) break;
      }
    }
    if (rule.contains("raw")) writeAll(1, rule["raw"].get<std::string>());
    const bool diesUnanswered = rule.contains("exit") && !rule.contains("result") && !rule.contains("error");
    if (isRequest && !rule.value("noReply", false) && !diesUnanswered) {
      Json reply{{"jsonrpc", "2.0"}, {"id", (*message)["id"]}};
      if (rule.contains("error")) {
        reply["error"] = rule["error"];
      } else {
        reply["result"] = rule.contains("result") ? rule["result"] : Json(nullptr);
      }
      sendMessage(reply);
    }
    if (rule.contains("exit")) return rule["exit"].get<int>();
  }
  return 0;
}
