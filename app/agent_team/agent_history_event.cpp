#include "app/agent_team/agent_history_event.hpp"

#include "app/contracts/wire/iso_time.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/text/utf8.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace tarvik {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void historyFormat(std::string message) { throw platform::FormatError(std::move(message)); }

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isEventId(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !isLowerHex(id[i])) return false;
  }
  return true;
}

std::string historyLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

/// Keys in UTF-16 code-unit order. UTF-8 byte order differs from it only where a
/// character above U+FFFF meets one from U+E000 to U+FFFF.
bool utf16LessOf(const std::string& a, const std::string& b) {
  const auto ascii = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) || ascii(b) || !platform::isValidUtf8(a) || !platform::isValidUtf8(b)) return a < b;
  return platform::toUtf16(a) < platform::toUtf16(b);
}

void writeCanonical(const Json& json, std::string& out) {
  if (json.is_object()) {
    std::vector<const std::string*> keys;
    keys.reserve(json.size());
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(&it.key());
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return historyCodeUnitLess(*a, *b); });
    out += '{';
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) out += ',';
      out += Json(*keys[i]).dump();
      out += ':';
      writeCanonical(json.at(*keys[i]), out);
    }
    out += '}';
  } else if (json.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < json.size(); ++i) {
      if (i > 0) out += ',';
      writeCanonical(json[i], out);
    }
    out += ']';
  } else {
    out += json.dump();
  }
}

std::string historyText(const Json& json, std::string_view key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    historyFormat("잘못된 이력: " + std::string(key));
  }
  return it->get<std::string>();
}

}  // namespace

bool historyCodeUnitLess(const std::string& a, const std::string& b) { return utf16LessOf(a, b); }

void validateHistoryPath(std::string_view path) {
  const auto refuse = [&] { historyFormat("복원할 수 없는 경로: " + std::string(path)); };
  if (path.empty() || path.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) refuse();
  if (path.back() == '.' || path.back() == ' ') refuse();
  std::size_t start = 0;
  while (true) {
    const auto end = path.find('/', start);
    const auto segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const auto lower = historyLower(segment);
    if (segment.empty() || segment == "." || segment == ".." || lower == ".git" || lower == ".tarvik") refuse();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string canonicalHistoryJson(const Json& json) {
  std::string out;
  writeCanonical(json, out);
  return out;
}

std::string newHistoryEventId() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::system_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kDigits[bytes[i] >> 4];
    id += kDigits[bytes[i] & 0x0F];
  }
  return id;
}

Json AgentHistoryEvent::toJson() const {
  Json json = Json::object();
  json["version"] = 1;
  json["id"] = id;
  json["runId"] = runId;
  json["taskId"] = taskId;
  json["kind"] = kind;
  json["label"] = label;
  json["timestamp"] = formatIsoDateTime(DateTime{timestamp, true});
  json["parents"] = parents;
  json["details"] = details;
  if (files) {
    Json map = Json::object();
    for (const auto& [path, hash] : *files) map[path] = hash;
    json["files"] = std::move(map);
  }
  return json;
}

AgentHistoryEvent AgentHistoryEvent::fromJson(const Json& json) {
  if (!json.is_object()) historyFormat("지원하지 않는 이력 버전");
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) {
    historyFormat("지원하지 않는 이력 버전");
  }
  AgentHistoryEvent event;
  event.id = historyText(json, "id");
  if (!isEventId(event.id)) historyFormat("잘못된 이벤트 ID");

  const auto parents = json.find("parents");
  const auto details = json.find("details");
  if (parents == json.end() || !parents->is_array() || details == json.end() || !details->is_object()) {
    historyFormat("잘못된 이력 관계");
  }
  for (const auto& parent : *parents) {
    if (!parent.is_string()) historyFormat("잘못된 이력 관계");
    event.parents.push_back(parent.get<std::string>());
  }
  event.details = *details;

  const auto files = json.find("files");
  if (files != json.end()) {
    if (!files->is_object()) historyFormat("잘못된 이력 관계");
    AgentHistoryFiles map;
    for (auto it = files->begin(); it != files->end(); ++it) {
      if (!it->is_string()) historyFormat("잘못된 이력 관계");
      validateHistoryPath(it.key());
      const auto& value = it->get_ref<const std::string&>();
      if (!value.starts_with("sha256:")) throw platform::ArgumentError("encoded", "`sha256:` 접두사가 필요하다", value);
      platform::ContentHash::fromHex(std::string_view(value).substr(7));
      map.emplace_back(it.key(), value);
    }
    event.files = std::move(map);
  }

  event.runId = historyText(json, "runId");
  event.taskId = historyText(json, "taskId");
  event.kind = historyText(json, "kind");
  event.label = historyText(json, "label");
  const auto timestamp = historyText(json, "timestamp");
  try {
    event.timestamp = parseIsoDateTime(timestamp).instant;
  } catch (const platform::FormatError&) {
    historyFormat("잘못된 이력: timestamp");
  }
  return event;
}

}  // namespace tarvik
