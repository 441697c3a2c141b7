#include "app/agent_team/agent_team_executor.hpp"

#include "platform/text/utf8.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace tarvik {

namespace {

constexpr std::string_view kUnreadableJson = "에이전트 JSON 결과를 확인할 수 없습니다.";
constexpr std::string_view kErrorOrDenial = "에이전트 오류 또는 권한 거부가 발생했습니다. 출력을 확인하세요.";
constexpr std::string_view kNoFinalResult = "에이전트 최종 결과를 확인할 수 없습니다.";
constexpr std::string_view kReportedError = "에이전트가 오류를 보고했습니다. 출력을 확인하세요.";
constexpr std::string_view kNoCompletion = "에이전트 완료 이벤트가 없습니다.";

std::optional<nlohmann::json> jsonObject(std::string_view text) {
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  return json;
}

std::string typeOf(const nlohmann::json& event) {
  const auto it = event.find("type");
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> claudeVerdict(std::string_view output) {
  const auto result = jsonObject(output);
  if (!result) return std::string(kUnreadableJson);
  const auto isError = result->find("is_error");
  if (isError != result->end() && isError->is_boolean() && isError->get<bool>()) return std::string(kErrorOrDenial);
  const auto denials = result->find("permission_denials");
  if (denials != result->end() && denials->is_array() && !denials->empty()) return std::string(kErrorOrDenial);
  if (typeOf(*result) != "result") return std::string(kNoFinalResult);
  return std::nullopt;
}

std::vector<std::string_view> outputLines(std::string_view output) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] != '\n' && output[i] != '\r') continue;
    lines.push_back(output.substr(start, i - start));
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < output.size()) lines.push_back(output.substr(start));
  return lines;
}

std::optional<std::string> eventLinesVerdict(CodingAgent provider, std::string_view output) {
  bool completed = false;
  for (const auto line : outputLines(output)) {
    const auto event = jsonObject(line);
    if (!event) continue;
    const auto type = typeOf(*event);
    if (type == "turn.failed" || type == "error") return std::string(kReportedError);
    if (provider == CodingAgent::codex) {
      if (type == "turn.completed") completed = true;
    } else if (type == "step_start") {
      completed = false;
    } else if (type == "step_finish") {
      const auto part = event->find("part");
      completed = false;
      if (part != event->end() && part->is_object()) {
        const auto reason = part->find("reason");
        completed = reason != part->end() && reason->is_string() && reason->get<std::string>() == "stop";
      }
    }
  }
  if (completed) return std::nullopt;
  return std::string(kNoCompletion);
}

/// The length of a control sequence "ESC [ parameters intermediates final" at `at`, or 0.
std::size_t controlSequenceLength(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '\x1B' || text[at + 1] != '[') return 0;
  std::size_t i = at + 2;
  while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
  while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
  if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) return i + 1 - at;
  return 0;
}

bool isDroppedControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F);
}

}  // namespace

std::optional<std::string> AgentTeamExecutor::resultError(CodingAgent provider, std::string_view output,
                                                          int exitCode) {
  if (exitCode != 0) return "에이전트 종료 코드: " + std::to_string(exitCode);
  if (provider == CodingAgent::claude) return claudeVerdict(output);
  return eventLinesVerdict(provider, output);
}

std::string AgentTeamExecutor::bounded(std::string_view text) {
  std::string decoded;
  if (!platform::isValidUtf8(text)) {
    decoded = platform::decodeUtf8Tolerant(text);
    text = decoded;
  }
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const auto skip = controlSequenceLength(text, i)) {
      i += skip;
      continue;
    }
    if (!isDroppedControl(text[i])) clean.push_back(text[i]);
    ++i;
  }
  const auto length = platform::utf16Length(clean);
  if (length <= kOutputLimit) return clean;
  const auto firstKept = length - kOutputLimit;
  auto byte = platform::byteOffsetOfUtf16(clean, firstKept);
  // The cut fell inside a surrogate pair: drop that whole character.
  if (platform::utf16OffsetOfByte(clean, byte) < firstKept) byte += 4;
  return clean.substr(byte);
}

}  // namespace tarvik
