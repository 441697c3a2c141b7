#include "app/agent_team/team_verification_report.hpp"

#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace tarvik {

namespace {

bool startsLikeAnObject(std::string_view text) {
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') continue;
    return c == '{';
  }
  return false;
}

bool isTrue(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::int64_t> testIdOf(const nlohmann::json& event) {
  const auto it = event.find("testID");
  if (it == event.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (!it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

/// How many bytes at the end of `bytes` begin a UTF-8 sequence that the next chunk may
/// complete.
std::size_t incompleteUtf8Tail(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t needed = 0;
    if (byte >= 0xC2 && byte <= 0xDF) needed = 2;
    if (byte >= 0xE0 && byte <= 0xEF) needed = 3;
    if (byte >= 0xF0 && byte <= 0xF4) needed = 4;
    return needed > back ? back : 0;
  }
  return 0;
}

}  // namespace

void TeamTestReport::line(std::string_view text) {
  if (overflow_) return;
  if (results_.size() + hidden_.size() + skipped_.size() > kEntryLimit) {
    overflow_ = true;
    return;
  }
  const auto event = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (event.is_discarded()) {
    if (startsLikeAnObject(text)) malformed_ = true;
    return;
  }
  if (!event.is_object()) return;
  const auto type = event.find("type");
  if (type == event.end() || !type->is_string()) return;
  const auto& name = type->get_ref<const std::string&>();
  if (name == "error") {
    error_ = true;
  } else if (name == "done") {
    done_ = isTrue(event, "success");
    if (!done_) error_ = true;
  } else if (name == "testDone") {
    const auto id = testIdOf(event);
    if (!id) return;
    if (isTrue(event, "hidden")) hidden_.insert(*id);
    if (isTrue(event, "skipped")) skipped_.insert(*id);
    const auto result = event.find("result");
    if (result == event.end() || result->is_null()) {
      results_[*id] = "unknown";
    } else if (result->is_string()) {
      results_[*id] = result->get<std::string>();
    } else {
      throw platform::FormatError("testDone: \"result\" is not text");
    }
  }
}

std::int64_t TeamTestReport::passed() const {
  std::int64_t count = 0;
  for (const auto& [id, result] : results_) {
    if (result == "success" && !hidden_.contains(id) && !skipped_.contains(id)) ++count;
  }
  return count;
}

std::int64_t TeamTestReport::failed() const {
  std::int64_t count = 0;
  for (const auto& [id, result] : results_) {
    if (result != "success" && !hidden_.contains(id) && !skipped_.contains(id)) ++count;
  }
  return count;
}

std::int64_t TeamTestReport::skipped() const {
  std::int64_t count = 0;
  for (const auto id : skipped_) {
    if (!hidden_.contains(id)) ++count;
  }
  return count;
}

std::vector<std::string> TeamVerificationLineReader::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  if (overLimit_) return lines;
  pending_.append(bytes);
  const auto complete = pending_.size() - incompleteUtf8Tail(pending_);
  const auto text = platform::decodeUtf8Tolerant(std::string_view(pending_).substr(0, complete));
  pending_.erase(0, complete);
  take(text, lines);
  return lines;
}

std::optional<std::string> TeamVerificationLineReader::finish() {
  std::vector<std::string> lines;
  if (!overLimit_ && !pending_.empty()) take(platform::decodeUtf8Tolerant(pending_), lines);
  pending_.clear();
  if (overLimit_ || line_.empty()) return std::nullopt;
  return std::move(line_);
}

void TeamVerificationLineReader::take(std::string_view text, std::vector<std::string>& lines) {
  while (!overLimit_ && !text.empty()) {
    const auto end = text.find('\n');
    const auto piece = text.substr(0, end);
    lineUnits_ += platform::utf16Length(piece);
    if (lineUnits_ > kLineLimit) {
      overLimit_ = true;
      line_.clear();
      line_.shrink_to_fit();
      return;
    }
    line_.append(piece);
    if (end == std::string_view::npos) return;
    lines.push_back(std::move(line_));
    line_.clear();
    lineUnits_ = 0;
    text.remove_prefix(end + 1);
  }
}

}  // namespace tarvik
