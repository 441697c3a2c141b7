#include "app/projects/project_environment.hpp"

#include "app/workspace/human_edit_writer.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kEnvNames{"development", "staging", "production"};
constexpr std::array<std::string_view, 3> kEnvLabels{"개발", "스테이징", "운영"};
constexpr std::array<std::string_view, 3> kEnvFiles{".env.development", ".env.staging", ".env.production"};

constexpr const char* kUnsupported = "지원하지 않는 .env 형식입니다. 코드 편집기에서 확인해 주세요.";
constexpr const char* kUnclosed = "여러 줄 또는 닫히지 않은 값은 코드 편집기에서 확인해 주세요.";
constexpr const char* kTooLargeToImport = ".env 파일은 256 KB 이하로 가져와 주세요.";
constexpr const char* kTooLargeToSave = ".env 파일은 256 KB 이하로 저장해 주세요.";
constexpr const char* kBadChange = "변수 이름과 값을 확인해 주세요.";
constexpr const char* kBadPath = "환경 파일의 형식과 접근 권한을 확인해 주세요.";
constexpr const char* kUnreadable = "환경 파일을 읽지 못했어요.";
constexpr const char* kConflict = "파일이 바뀌었어요. 새로고침한 뒤 다시 저장해 주세요.";
constexpr const char* kUnsaved = "환경 파일을 저장하지 못했어요.";

bool isEnvAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string trimUnicode(std::string_view line) {
  if (!platform::isValidUtf8(line)) return std::string(line);
  auto points = platform::toCodePoints(line);
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && isUnicodeSpace(points[begin])) ++begin;
  while (end > begin && isUnicodeSpace(points[end - 1])) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) platform::appendUtf8(out, points[i]);
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool isEnvNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isEnvNameChar(char c) { return isEnvNameStart(c) || (c >= '0' && c <= '9'); }

bool isVariableName(std::string_view name) {
  return !name.empty() && isEnvNameStart(name[0]) && std::all_of(name.begin(), name.end(), isEnvNameChar);
}

/// NAME, optional blanks, "=", optional blanks, value: the name and the raw value.
std::optional<std::pair<std::string, std::string>> matchBareAssignment(std::string_view line) {
  if (line.empty() || !isEnvNameStart(line[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < line.size() && isEnvNameChar(line[i])) ++i;
  std::string name(line.substr(0, i));
  while (i < line.size() && isEnvAsciiSpace(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return std::nullopt;
  ++i;
  while (i < line.size() && isEnvAsciiSpace(line[i])) ++i;
  return std::pair{name, std::string(line.substr(i))};
}

std::optional<std::pair<std::string, std::string>> matchAssignment(std::string_view line) {
  if (line.starts_with("export") && line.size() > 6 && isEnvAsciiSpace(line[6])) {
    std::size_t i = 6;
    while (i < line.size() && isEnvAsciiSpace(line[i])) ++i;
    if (auto match = matchBareAssignment(line.substr(i))) return match;
  }
  return matchBareAssignment(line);
}

std::string decodeValue(std::string_view raw) {
  if (raw.empty()) return {};
  const char quote = raw[0];
  if (quote != '"' && quote != '\'') {
    auto value = raw.substr(0, raw.find('#'));
    while (!value.empty() && isEnvAsciiSpace(value.back())) value.remove_suffix(1);
    return std::string(value);
  }
  std::string out;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == quote) {
      auto rest = raw.substr(i + 1);
      while (!rest.empty() && isEnvAsciiSpace(rest.front())) rest.remove_prefix(1);
      if (!rest.empty() && rest.front() != '#') throw platform::FormatError(kUnclosed);
      return out;
    }
    if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      switch (next) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '"':
        case '\\':
        case '$': out += next; break;
        default:
          out += '\\';
          out += next;
      }
      continue;
    }
    out += c;
  }
  throw platform::FormatError(kUnclosed);
}

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::system_error(errno, std::generic_category(), "read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string_view labelOf(ProjectEnvironment environment) { return kEnvLabels[static_cast<std::size_t>(environment)]; }
std::string_view fileNameOf(ProjectEnvironment environment) { return kEnvFiles[static_cast<std::size_t>(environment)]; }
std::string toString(ProjectEnvironment environment) {
  return "ProjectEnvironment." + std::string(kEnvNames[static_cast<std::size_t>(environment)]);
}

ProjectEnvironmentDocument::ProjectEnvironmentDocument(ProjectEnvironment environment, std::string text,
                                                       std::optional<ModifiedTime> modified)
    : environment_(environment), text_(std::move(text)), modified_(modified), values_(parse(text_)) {}

EnvironmentValues ProjectEnvironmentDocument::parse(std::string_view text) {
  EnvironmentValues values;
  std::set<std::string> seen;
  for (auto line : splitLines(text)) {
    const auto trimmed = trimUnicode(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    auto match = matchAssignment(trimmed);
    if (!match || !seen.insert(match->first).second) throw platform::FormatError(kUnsupported);
    values.emplace_back(match->first, decodeValue(match->second));
  }
  return values;
}

std::string ProjectEnvironmentDocument::quote(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '$': out += "\\$"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string ProjectEnvironmentDocument::rewrite(std::string_view text, const EnvironmentChanges& changes) {
  for (const auto& [name, value] : changes) {
    if (!isVariableName(name) || (value && value->find('\0') != std::string::npos)) {
      throw platform::FormatError(kBadChange);
    }
  }
  EnvironmentChanges pending = changes;
  const std::string terminator = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<std::string> emitted;
  for (auto line : splitLines(text)) {
    auto match = matchAssignment(trimUnicode(line));
    auto change = match ? std::find_if(pending.begin(), pending.end(),
                                       [&](const auto& c) { return c.first == match->first; })
                        : pending.end();
    if (change == pending.end()) {
      emitted.emplace_back(line);
      continue;
    }
    if (change->second) emitted.push_back(change->first + "=" + quote(*change->second));
    pending.erase(change);
  }
  for (const auto& [name, value] : pending) {
    if (value) emitted.push_back(name + "=" + quote(*value));
  }
  std::string out;
  for (const auto& line : emitted) out += line + terminator;
  return out;
}

fs::path ProjectEnvironmentStore::resolve(ProjectEnvironment environment) const {
  std::error_code error;
  const auto root = fs::canonical(directory_, error);
  if (error) throw EnvironmentFileError(kBadPath);
  auto file = root / fileNameOf(environment);
  const auto type = fs::symlink_status(file, error).type();
  if (type != fs::file_type::not_found && type != fs::file_type::regular) throw EnvironmentFileError(kBadPath);
  return file;
}

awaitable<ProjectEnvironmentDocument> ProjectEnvironmentStore::load(ProjectEnvironment environment) const {
  const auto file = resolve(environment);
  std::error_code error;
  if (fs::symlink_status(file, error).type() == fs::file_type::not_found) {
    co_return ProjectEnvironmentDocument(environment, "", std::nullopt);
  }
  if (fs::file_size(file, error) > kMaxBytes) throw platform::FormatError(kTooLargeToImport);
  HumanEditWriter writer(file.parent_path());
  auto read = co_await writer.read(std::string(fileNameOf(environment)));
  const auto* document = std::get_if<DocumentRead>(&read);
  if (!document) throw EnvironmentFileError(kUnreadable);
  const auto modified = fs::last_write_time(file, error);
  if (error) throw EnvironmentFileError(kUnreadable);
  co_return ProjectEnvironmentDocument(environment, document->text, modified);
}

awaitable<ProjectEnvironmentDocument> ProjectEnvironmentStore::update(ProjectEnvironmentDocument document,
                                                                      EnvironmentChanges changes) {
  auto body = [this, document = std::move(document), changes = std::move(changes)]() mutable {
    return updateNow(std::move(document), std::move(changes));
  };
  auto updated = co_await queue_->run(std::string(), std::move(body));
  co_return updated;
}

awaitable<ProjectEnvironmentDocument> ProjectEnvironmentStore::updateNow(ProjectEnvironmentDocument document,
                                                                         EnvironmentChanges changes) {
  const auto environment = document.environment();
  const auto current = co_await load(environment);
  if (current.text() != document.text() || current.modified() != document.modified()) {
    throw EnvironmentFileError(kConflict);
  }
  std::string bytes = ProjectEnvironmentDocument::rewrite(document.text(), changes);
  if (bytes.size() > kMaxBytes) throw platform::FormatError(kTooLargeToSave);
  const auto file = resolve(environment);
  // The file holds secrets: one the store creates is readable by its owner only. The
  // writer keeps the mode of the file it replaces.
  bool created = false;
  if (!document.modified()) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw EnvironmentFileError(kUnsaved);
    ::close(fd);
    created = true;
  }
  HumanEditWriter writer(file.parent_path());
  auto written = co_await writer.write(std::string(fileNameOf(environment)), std::move(bytes));
  if (!std::holds_alternative<HumanWriteApplied>(written)) {
    if (created) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    throw EnvironmentFileError(kUnsaved);
  }
  co_return co_await load(environment);
}

awaitable<EnvironmentValues> ProjectEnvironmentStore::readImport(fs::path file) const {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (!error && size > kMaxBytes) throw platform::FormatError(kTooLargeToImport);
  auto reading = [file] { return readWhole(file); };
  std::string bytes = co_await platform::runOffLoop(std::move(reading));
  if (bytes.size() > kMaxBytes) throw platform::FormatError(kTooLargeToImport);
  co_return ProjectEnvironmentDocument::parse(platform::decodeUtf8Strict(bytes));
}

}  // namespace tarvik
