#include "app/run/preview/preview_background_bridge.hpp"

#include "app/run/preview/preview_page_scripts.hpp"

#include "platform/async/awaitable.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace tarvik {

namespace {

bool backgroundIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool backgroundIsDigit(char c) { return c >= '0' && c <= '9'; }

/// Reads the text of a CSS colour in the two forms pages report.
class BackgroundColourText {
 public:
  explicit BackgroundColourText(std::string_view text) : text_(text) {}

  std::optional<engine::Color> parse() {
    if (text_.size() == 7 && text_[0] == '#') return hex();
    return functional();
  }

 private:
  std::optional<engine::Color> hex() const {
    std::uint32_t rgb = 0;
    for (char c : text_.substr(1)) {
      int digit = 0;
      if (backgroundIsDigit(c)) digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return std::nullopt;
      rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
    }
    return engine::Color(0xFF000000u | rgb);
  }

  std::optional<engine::Color> functional() {
    if (!take("rgb")) return std::nullopt;
    take("a");
    if (!take("(")) return std::nullopt;
    std::array<int, 3> channels{};
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (i > 0 && !takeComma()) return std::nullopt;
      skipSpace();
      const auto digits = span([](char c) { return backgroundIsDigit(c); });
      if (digits.empty()) return std::nullopt;
      const auto error = std::from_chars(digits.data(), digits.data() + digits.size(), channels[i]).ec;
      if (error != std::errc() || channels[i] > 255) return std::nullopt;
      skipSpace();
    }
    if (takeComma()) {
      skipSpace();
      const auto alpha = span([](char c) { return backgroundIsDigit(c) || c == '.'; });
      if (alpha.empty() || !isOne(alpha)) return std::nullopt;
      skipSpace();
    }
    if (!take(")") || pos_ != text_.size()) return std::nullopt;
    return engine::Color::fromARGB(255, channels[0], channels[1], channels[2]);
  }

  static bool isOne(std::string_view number) {
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size() && value == 1.0;
  }

  bool take(std::string_view token) {
    if (text_.substr(pos_).starts_with(token)) {
      pos_ += token.size();
      return true;
    }
    return false;
  }
  bool takeComma() {
    const std::size_t start = pos_;
    skipSpace();
    if (take(",")) return true;
    pos_ = start;
    return false;
  }
  void skipSpace() {
    while (pos_ < text_.size() && backgroundIsSpace(text_[pos_])) ++pos_;
  }
  template <class Pred>
  std::string_view span(Pred pred) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && pred(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

awaitable<std::optional<engine::Color>> PreviewBackgroundBridge::read() {
  co_return parse(co_await runScript_(std::string(previewBackgroundScript())));
}

std::optional<engine::Color> PreviewBackgroundBridge::parse(std::string_view scriptResult) {
  // The runner gives JSON: a text arrives quoted, and a page that stringified its answer
  // arrives quoted twice.
  std::string text(scriptResult);
  for (int depth = 0; !text.empty() && text.front() == '"'; ++depth) {
    if (depth == 2) return std::nullopt;
    const auto decoded = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!decoded.is_string()) return std::nullopt;
    text = decoded.get<std::string>();
  }
  if (text == scriptResult) return std::nullopt;  // not a text at all
  return BackgroundColourText(text).parse();
}

}  // namespace tarvik
