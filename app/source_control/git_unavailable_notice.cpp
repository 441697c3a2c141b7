#include "app/source_control/git_unavailable_notice.hpp"

#include "platform/process/shell_word.hpp"

#include <algorithm>

namespace tarvik {
namespace {

bool holdsHangul(std::string_view text) {
  // Hangul syllables (U+AC00 to U+D7A3) are encoded from EA B0 80 to ED 9E A3.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xEA && lead <= 0xED && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) return true;
  }
  return false;
}

std::string_view lineAt(std::string_view text, std::size_t at) {
  const auto end = text.find('\n', at);
  return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

/// The repository git refused for its owner, from either wording git has used:
/// "detected dubious ownership in repository at '<path>'" and, before it,
/// "unsafe repository ('<path>' is owned by someone else)"; an empty path when git only
/// proposes its safe.directory command, and nothing when it did not refuse for the owner.
std::optional<std::string> refusedRepository(std::string_view message) {
  constexpr std::string_view kDubious = "dubious ownership in repository at '";
  constexpr std::string_view kUnsafe = "unsafe repository ('";
  constexpr std::string_view kOwned = "' is owned by someone else";
  if (const auto at = message.find(kDubious); at != std::string_view::npos) {
    const std::string_view rest = lineAt(message, at + kDubious.size());
    const auto close = rest.rfind('\'');
    return std::string(close == std::string_view::npos ? std::string_view() : rest.substr(0, close));
  }
  if (const auto at = message.find(kUnsafe); at != std::string_view::npos) {
    const std::string_view rest = lineAt(message, at + kUnsafe.size());
    const auto owned = rest.rfind(kOwned);
    return std::string(owned == std::string_view::npos ? std::string_view() : rest.substr(0, owned));
  }
  // Another wording, still followed by git's proposal to trust the folder.
  if (message.find("add safe.directory") != std::string_view::npos) return std::string();
  return std::nullopt;
}

/// The value git itself proposes on its "safe.directory <path>" line, when it printed one.
std::string proposedSafeDirectory(std::string_view message) {
  constexpr std::string_view kKey = "safe.directory ";
  const auto at = message.find(kKey);
  if (at == std::string_view::npos) return {};
  std::string_view value = lineAt(message, at + kKey.size());
  while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
  return std::string(value);
}

bool mentions(std::string_view message, std::string_view what) { return message.find(what) != std::string_view::npos; }

/// git's own error output starts with its level; a failure to start it does not.
bool fromGit(std::string_view message) {
  for (const std::string_view level : {"fatal:", "error:", "warning:", "usage:"}) {
    if (message.starts_with(level)) return true;
  }
  return false;
}

}  // namespace

std::string shellQuoted(std::string_view text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./+@%:,=").find(c) != std::string_view::npos;
  });
  return plain ? std::string(text) : platform::singleQuotedShellWord(text);
}

GitUnavailableNotice gitUnavailableNotice(std::string_view message) {
  if (const auto repository = refusedRepository(message)) {
    std::string path = repository->empty() ? proposedSafeDirectory(message) : *repository;
    GitUnavailableNotice notice{
        .text = "다른 사용자 계정의 저장소라서 git 이 열기를 거부했어요. 믿을 수 있는 저장소라면 아래 명령을 터미널에서 "
                "실행한 뒤 다시 시도하세요."};
    if (!path.empty()) notice.command = "git config --global --add safe.directory " + shellQuoted(path);
    return notice;
  }
  // The status reader's own sentences already say what happened in Korean.
  if (holdsHangul(message)) return {.text = std::string(message)};
  if (!fromGit(message)) {
    if (mentions(message, "No such file or directory") || mentions(message, "not found")) {
      return {.text = "git 을 찾지 못했어요. git 을 설치하거나 PATH 에서 찾을 수 있게 한 뒤 다시 시도하세요."};
    }
    if (mentions(message, "Permission denied")) {
      return {.text = "git 을 실행할 권한이 없어요. git 실행 파일의 권한을 확인한 뒤 다시 시도하세요."};
    }
  }
  return {.text = "git 이 오류로 끝나 변경 사항을 읽지 못했어요. 이 폴더에서 터미널로 아래 명령을 실행하면 까닭을 볼 수 "
                  "있어요.",
          .command = "git status"};
}

}  // namespace tarvik
