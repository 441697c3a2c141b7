#include "devcloud/devcloud_preview_page.hpp"

#include "devcloud/devcloud_replies.hpp"

#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvik::devcloud {

namespace {

constexpr std::size_t kMaxTexts = 24;
constexpr std::size_t kMaxTextLength = 200;
constexpr std::string_view kDefaultAccent = "3182f6";

bool isDart(const std::string& path) { return path.rfind("lib/", 0) == 0 && path.ends_with(".dart"); }

/// Cuts `text` to at most `limit` bytes, not inside a UTF-8 sequence.
std::string cut(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

/// The string literal opening at `source[at]` (a quote), with its simple escapes undone;
/// none when it does not close on its line.
std::optional<std::string> literalAt(std::string_view source, std::size_t at) {
  const char quote = source[at];
  std::string value;
  for (std::size_t i = at + 1; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\n') return std::nullopt;
    if (c == quote) return value;
    if (c == '\\' && i + 1 < source.size()) {
      const char next = source[++i];
      value += next == 'n' ? '\n' : next;
      continue;
    }
    value += c;
  }
  return std::nullopt;
}

/// The literal texts of `Text(...)` calls, in order.
void collectTexts(std::string_view source, std::vector<std::string>& texts) {
  for (std::size_t at = source.find("Text("); at != std::string_view::npos && texts.size() < kMaxTexts;
       at = source.find("Text(", at + 5)) {
    // `RichText(` and the like are other calls.
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_')) continue;
    std::size_t i = at + 5;
    while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    if (i >= source.size() || (source[i] != '\'' && source[i] != '"')) continue;
    if (auto text = literalAt(source, i); text && !text->empty()) texts.push_back(cut(std::move(*text), kMaxTextLength));
  }
}

/// The red, green and blue digits of the first `Color(0xAARRGGBB)` in `source`.
std::optional<std::string> accentOf(std::string_view source) {
  for (std::size_t at = source.find("Color(0x"); at != std::string_view::npos; at = source.find("Color(0x", at + 8)) {
    const std::size_t digits = at + 8;
    if (digits + 9 > source.size() || source[digits + 8] != ')') continue;
    bool hex = true;
    for (std::size_t i = digits; i < digits + 8; ++i) hex = hex && std::isxdigit(static_cast<unsigned char>(source[i]));
    if (!hex) continue;
    std::string rgb(source.substr(digits + 2, 6));
    for (char& c : rgb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return rgb;
  }
  return std::nullopt;
}

}  // namespace

std::string revisionPreviewPage(const std::string& appName, const std::string& label,
                                const std::map<std::string, std::string>& files) {
  // The entry point first, then the rest of the code in path order.
  std::vector<const std::string*> sources;
  if (auto main = files.find("lib/main.dart"); main != files.end()) sources.push_back(&main->second);
  for (const auto& [path, content] : files) {
    if (isDart(path) && path != "lib/main.dart") sources.push_back(&content);
  }
  std::vector<std::string> texts;
  std::optional<std::string> accent;
  for (const std::string* source : sources) {
    collectTexts(*source, texts);
    if (!accent) accent = accentOf(*source);
  }
  std::vector<std::string> requests;
  if (auto log = files.find("lib/requests.md"); log != files.end()) {
    std::string_view rest = log->second;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      if (line.rfind("- ", 0) == 0 && line.size() > 2) requests.push_back(cut(std::string(line.substr(2)), kMaxTextLength));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }

  std::string html =
      "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
      htmlEscaped(appName) +
      "</title><style>"
      ":root{--accent:#" +
      (accent ? *accent : std::string(kDefaultAccent)) +
      "}body{margin:0;font:15px/1.5 system-ui,sans-serif;color:#1d2025;background:#fff}"
      "header{padding:14px 16px;font-weight:700}"
      ".hero{margin:0 16px;padding:20px 16px;min-height:120px;border-radius:16px;background:var(--accent);color:#fff}"
      ".hero small{display:block;opacity:.8}.hero b{display:block;font-size:18px;margin-top:4px}"
      "main{padding:8px 16px 24px}h2{font-size:16px;margin:16px 0 8px}ul,ol{margin:0;padding-left:20px}"
      "li{padding:6px 0;border-bottom:2px solid #e5e8eb}"
      "</style></head><body><header>" +
      htmlEscaped(appName) + "</header><section class=\"hero\"><small>지금 보고 있는 버전</small><b>" + htmlEscaped(label) +
      "</b></section><main>";
  if (!texts.empty()) {
    html += "<h2>화면에 보이는 글</h2><ul>";
    for (const auto& text : texts) html += "<li>" + htmlEscaped(text) + "</li>";
    html += "</ul>";
  }
  if (!requests.empty()) {
    html += "<h2>요청한 변경</h2><ol>";
    for (const auto& request : requests) html += "<li>" + htmlEscaped(request) + "</li>";
    html += "</ol>";
  }
  html += "</main></body></html>";
  return html;
}

}  // namespace tarvik::devcloud
