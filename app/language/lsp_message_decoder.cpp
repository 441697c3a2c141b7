#include "app/language/lsp_message_decoder.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace tarvik {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

std::string_view trim(std::string_view text) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

/// The value of the first Content-Length line, as text; none when no line names it.
std::optional<std::string> contentLengthField(std::string_view header) {
  const std::string text = platform::decodeUtf8Tolerant(header);
  std::string_view rest = text;
  while (true) {
    const auto end = rest.find("\r\n");
    const auto line = rest.substr(0, end);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && equalsIgnoringCase(trim(line.substr(0, colon)), "content-length")) {
      return std::string(trim(line.substr(colon + 1)));
    }
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + 2);
  }
}

/// A decimal length: none when the value is not all digits; a value beyond the cap (however
/// many digits) answers the cap plus one.
std::optional<std::size_t> parseLength(std::string_view value) {
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (error != std::errc() || end != value.data() + value.size() || parsed > LspMessageDecoder::kMaxContentLength) {
    return LspMessageDecoder::kMaxContentLength + 1;
  }
  return static_cast<std::size_t>(parsed);
}

}  // namespace

std::string LspMessageDecoder::encode(const Json& message) {
  const std::string body = message.dump(-1, ' ', false, Json::error_handler_t::strict);
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame += body;
  return frame;
}

LspMessageDecoder::Frames LspMessageDecoder::frame(std::string_view chunk) {
  Frames frames;
  if (!failure_.empty()) {
    frames.fault = failure_;
    return frames;
  }
  buffer_.append(chunk);
  while (true) {
    const std::string_view pending = std::string_view(buffer_).substr(consumed_);
    const auto headerEnd = pending.find(kHeaderEnd);
    // A header of up to kMaxHeaderLength bytes ends within that many bytes and its blank
    // line, so both tests refuse the same headers however the bytes arrive.
    if (headerEnd == std::string_view::npos) {
      if (pending.size() >= kMaxHeaderLength + kHeaderEnd.size()) failure_ = "LSP frame header is longer than 64 KiB";
      break;
    }
    if (headerEnd > kMaxHeaderLength) {
      failure_ = "LSP frame header is longer than 64 KiB";
      break;
    }
    const auto field = contentLengthField(pending.substr(0, headerEnd));
    const auto length = field ? parseLength(*field) : std::nullopt;
    if (!length) {
      // The block says nothing usable about a body: drop it alone and read what follows
      // as the next frame.
      consumed_ += headerEnd + kHeaderEnd.size();
      continue;
    }
    if (*length > kMaxContentLength) {
      failure_ = "LSP frame Content-Length \"" + field->substr(0, 24) + "\" is beyond 64 MiB";
      break;
    }
    const std::size_t bodyStart = headerEnd + kHeaderEnd.size();
    if (pending.size() - bodyStart < *length) break;
    frames.bodies.emplace_back(pending.substr(bodyStart, *length));
    consumed_ += bodyStart + *length;
  }
  if (!failure_.empty()) {
    buffer_.clear();
    consumed_ = 0;
    frames.fault = failure_;
  } else if (consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  } else if (consumed_ > 0) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  return frames;
}

std::optional<LspMessage> LspMessageDecoder::parse(std::string_view body) {
  // The JSON reader refuses ill-formed UTF-8 itself, so the body is read in one pass.
  auto json = Json::parse(body, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  return LspMessage(std::move(json));
}

std::vector<LspMessage> LspMessageDecoder::decode(std::string_view chunk) {
  auto frames = frame(chunk);
  std::vector<LspMessage> messages;
  for (const auto& body : frames.bodies) {
    if (auto message = parse(body)) messages.push_back(std::move(*message));
  }
  if (frames.fault) throw LspProtocolError(*frames.fault, std::move(messages));
  return messages;
}

}  // namespace tarvik
