#include "app/updater/ferrow/core/update_diagnostics.hpp"

#include "app/updater/ferrow/core/release_signatures.hpp"
#include "platform/base/errors.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>

namespace tarvik {
namespace {

constexpr std::string_view kDiagnosticsSecretName =
    R"([A-Za-z0-9_-]*(?:token|signature|password|secret|authorization|credentials|credential|key)[A-Za-z0-9_-]*)";

struct DiagnosticsPattern {
  pcre2_code* code = nullptr;
  explicit DiagnosticsPattern(const std::string& expression, std::uint32_t options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                         options | PCRE2_CASELESS, &error, &offset, nullptr);
    if (code == nullptr) throw platform::StateError("REDACTION_PATTERN", expression);
  }
  ~DiagnosticsPattern() { pcre2_code_free(code); }
  DiagnosticsPattern(const DiagnosticsPattern&) = delete;
  DiagnosticsPattern& operator=(const DiagnosticsPattern&) = delete;
};

// Runs `pattern` over `text` and rebuilds it, each match replaced by what `replace` makes
// of its capture groups.
template <typename Replace>
std::string diagnosticsReplaceAll(const DiagnosticsPattern& pattern, std::string_view text, Replace replace) {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(pattern.code, nullptr), &pcre2_match_data_free);
  std::string out;
  PCRE2_SIZE position = 0;
  while (position <= text.size()) {
    const int rc = pcre2_match(pattern.code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), position, 0,
                               data.get(), nullptr);
    if (rc < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const auto group = [&](int i) -> std::string_view {
      if (i >= rc || ovector[2 * i] == PCRE2_UNSET) return {};
      return text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]);
    };
    out.append(text.substr(position, ovector[0] - position));
    out += replace(group);
    if (ovector[1] == ovector[0]) {
      if (ovector[0] < text.size()) out.push_back(text[ovector[0]]);
      position = ovector[1] + 1;
    } else {
      position = ovector[1];
    }
  }
  if (position < text.size()) out.append(text.substr(position));
  return out;
}

const DiagnosticsPattern& diagnosticsAuthorizationPattern() {
  static const DiagnosticsPattern pattern(
      std::string(R"(\b(authorization)\s*:\s*[^\r\n,;]+?(?=\s+)") + std::string(kDiagnosticsSecretName) +
          R"(\s*[=:]|[\r\n,;]|$))",
      PCRE2_MULTILINE);
  return pattern;
}

const DiagnosticsPattern& diagnosticsSecretPattern() {
  static const DiagnosticsPattern pattern(
      "\\b(" + std::string(kDiagnosticsSecretName) + R"()\s*([=:])\s*[^&\s,;]+)", 0);
  return pattern;
}

std::string diagnosticsErrorText(const std::exception_ptr& error) {
  if (!error) return "null";
  return platform::errorText(error);
}

std::string diagnosticsUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Microseconds diagnosticsNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace

std::string redactUpdateText(std::string_view text) {
  const std::string headerless =
      diagnosticsReplaceAll(diagnosticsAuthorizationPattern(), text, [](const auto& group) {
        return std::string(group(1)) + ": <redacted>";
      });
  return diagnosticsReplaceAll(diagnosticsSecretPattern(), headerless, [](const auto& group) {
    return std::string(group(1)) + (group(2) == ":" ? ": " : "=") + "<redacted>";
  });
}

UpdateProblemReport::UpdateProblemReport(Microseconds generatedAt, std::vector<UpdateDiagnosticEntry> entries,
                                         std::size_t omittedEntries, std::exception_ptr failure,
                                         std::optional<std::string> appVersion,
                                         std::optional<std::string> updateVersion,
                                         std::optional<std::string> stagingPath, std::string platform)
    : generatedAt(generatedAt),
      packageVersion(kUpdaterPackageVersion),
      platform(std::move(platform)),
      channel("stable"),
      entries(std::move(entries)),
      omittedEntries(omittedEntries),
      appVersion(std::move(appVersion)),
      updateVersion(std::move(updateVersion)),
      stagingPath(std::move(stagingPath)),
      failure(std::move(failure)) {
  if (this->entries.size() > kMaxEntries) {
    const auto dropped = this->entries.size() - kMaxEntries;
    this->entries.erase(this->entries.begin(), this->entries.begin() + static_cast<std::ptrdiff_t>(dropped));
    this->omittedEntries += dropped;
  }
}

std::string UpdateProblemReport::toPlainText() const {
  std::string text = "Update Problem Report\n";
  text += "Generated: " + formatFeedInstant(generatedAt) + "\n";
  text += "Package version: " + redactUpdateText(packageVersion) + "\n";
  text += "Platform: " + redactUpdateText(platform) + "\n";
  text += "Channel: " + redactUpdateText(channel) + "\n";
  const auto writeOptional = [&](std::string_view label, const std::optional<std::string>& value) {
    if (value && !value->empty()) text.append(label).append(": ").append(redactUpdateText(*value)).append("\n");
  };
  writeOptional("App version", appVersion);
  writeOptional("Update version", updateVersion);
  writeOptional("Staging path", stagingPath);
  text += "Failure: " + redactUpdateText(diagnosticsErrorText(failure)) + "\n";
  text += "\nDiagnostics:\n";
  if (omittedEntries > 0) text += "Entries omitted: " + std::to_string(omittedEntries) + " older entries\n";
  for (const auto& entry : entries) {
    text += "[" + formatFeedInstant(entry.timestamp) + "] " + diagnosticsUpper(platform::enumValueName(entry.level)) +
            " " + std::string(platform::enumValueName(entry.stage)) + ": " + redactUpdateText(entry.message) + "\n";
    if (entry.error) text += "  Error: " + redactUpdateText(diagnosticsErrorText(entry.error)) + "\n";
  }
  const auto end = text.find_last_not_of(" \t\r\n\f\v");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

UpdateDiagnosticsRecorder::UpdateDiagnosticsRecorder(Clock clock, std::string platform)
    : clock_(clock ? std::move(clock) : Clock(diagnosticsNow)), platform_(std::move(platform)) {}

void UpdateDiagnosticsRecorder::record(UpdateDiagnosticLevel level, std::string message, UpdateDiagnosticStage stage,
                                       std::exception_ptr error) {
  if (entries_.size() >= kMaxEntries) {
    entries_.erase(entries_.begin());
    ++omitted_;
  }
  entries_.push_back({clock_(), stage, level, std::move(message), std::move(error)});
}

void UpdateDiagnosticsRecorder::clear() {
  entries_.clear();
  omitted_ = 0;
}

UpdateProblemReport UpdateDiagnosticsRecorder::buildReport(std::optional<std::string> appVersion,
                                                           std::exception_ptr failure,
                                                           std::optional<std::string> stagingPath,
                                                           std::optional<std::string> updateVersion) const {
  return UpdateProblemReport(clock_(), entries_, omitted_, std::move(failure), std::move(appVersion),
                             std::move(updateVersion), std::move(stagingPath), platform_);
}

}  // namespace tarvik
