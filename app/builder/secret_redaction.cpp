#include "app/builder/secret_redaction.hpp"

#include "app/builder/redaction_pattern.hpp"

#include <algorithm>
#include <array>

namespace tarvik {
namespace {

const RedactionPattern& urlUserInfo() {
  static const RedactionPattern p(R"(\b([a-z][a-z0-9+.\-]*://)[^\s/@]+@)", true);
  return p;
}

std::string maskRules(std::string text) {
  static const RedactionPattern github(R"(\b(?:gh[pousr]_[A-Za-z0-9]*|github_pat_[A-Za-z0-9_]*))");
  static const RedactionPattern provider(R"(\bsk-(?:proj-|ant-)?[A-Za-z0-9_\-]*)");
  static const RedactionPattern google(R"(\bAIza[A-Za-z0-9_\-]*)");
  static const RedactionPattern aws(R"(\b(?:AKIA|ASIA)[A-Z0-9]*\b)");
  static const RedactionPattern bearer(R"(\b(bearer\s+)\S+)", true);
  text = urlUserInfo().replace(text, [&](std::string_view whole, const RedactionPattern::Match& m) {
    return std::string(whole.substr(0, m.groupEnd - m.groupBegin)) + "***@";
  });
  text = github.replace(text, "***");
  text = provider.replace(text, "***");
  text = google.replace(text, "***");
  text = aws.replace(text, "***");
  text = bearer.replace(text, [](std::string_view whole, const RedactionPattern::Match& m) {
    return std::string(whole.substr(0, m.groupEnd - m.groupBegin)) + "***";
  });
  return text;
}

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string maskAssignments(const std::string& text) {
  static const RedactionPattern assignment(
      R"((?:\\*["'])?(?:token|secret|password|passwd|authorization|api[_\-]?key)(?:\\*["'])?\s*[=:]\s*)", true);
  std::string out;
  std::size_t handled = 0;
  bool droppedRest = false;
  assignment.forEach(text, [&](const RedactionPattern::Match& m) {
    if (droppedRest || m.begin < handled) return;
    out.append(text, handled, m.end - handled);
    std::size_t i = m.end;
    std::size_t slashes = 0;
    while (i < text.size() && text[i] == '\\') {
      ++i;
      ++slashes;
    }
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
      std::size_t end = m.end;
      while (end < text.size() && !isSpaceByte(text[end])) ++end;
      out += "***";
      handled = end;
      return;
    }
    const char quote = text[i];
    out.append(text, m.end, i + 1 - m.end);
    out += "***";
    // The closing quote: preceded by as many backslashes as the opening one, or by an even
    // number when the opening one had none.
    for (std::size_t j = i + 1; j < text.size(); ++j) {
      if (text[j] != quote) continue;
      std::size_t before = 0;
      while (before < j - (i + 1) && text[j - 1 - before] == '\\') ++before;
      const bool closes = slashes == 0 ? before % 2 == 0 : before == slashes;
      if (!closes) continue;
      out.append(text, j - before, before + 1);
      handled = j + 1;
      return;
    }
    droppedRest = true;
    handled = text.size();
  });
  if (!droppedRest) out.append(text, handled, std::string::npos);
  return out;
}

}  // namespace

std::string redactSecrets(std::string_view text) { return maskAssignments(maskRules(std::string(text))); }

bool holdsCredential(std::string_view text) {
  static const RedactionPattern pem(R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----)");
  if (urlUserInfo().matches(text) || pem.matches(text)) return true;
  const auto& credentials = credentialPrefixPatterns();
  return std::any_of(credentials.begin(), credentials.end(), [&](const RedactionPattern* p) { return p->matches(text); });
}

bool isSecretBearingPath(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == ".env" || name.starts_with(".env.")) return true;
  if (name == "key.properties" || name == ".npmrc" || name == ".netrc") return true;
  static const std::array<std::string_view, 10> keyEndings{".pem", ".key", ".p12", ".pfx", ".jks", ".keystore",
                                                           ".p8", ".ppk", "id_rsa", "id_ed25519"};
  return std::any_of(keyEndings.begin(), keyEndings.end(), [&](std::string_view ending) { return name.ends_with(ending); }) ||
         name == "id_ecdsa" || name == "id_dsa";
}

}  // namespace tarvik
