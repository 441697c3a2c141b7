#include "app/source_control/git_write_messages.hpp"

#include "platform/base/overloaded.hpp"

namespace tarvik {
namespace {

constexpr const char* kUnconfirmed =
    "Git 작업의 결과를 확인하지 못했어요. 상태를 다시 읽거나 터미널에서 결과를 확인해 주세요.";

/// The first `count` characters (code points) of `text`.
std::string leading(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

std::string gitFailureMessage(const GitWriteFailure& failure) {
  switch (failure.kind()) {
    case GitWriteFailureKind::changed:
      return "저장소나 스테이지한 변경이 바뀌었어요. 다시 확인한 뒤 시도해 주세요.";
    case GitWriteFailureKind::detached:
      return "브랜치를 확인한 뒤 시도해 주세요. 분리된 HEAD에서는 이 동작을 할 수 없어요.";
    case GitWriteFailureKind::empty:
      return "커밋할 변경을 먼저 스테이지해 주세요.";
    case GitWriteFailureKind::message:
      return "커밋 메시지를 1~4096자로 입력해 주세요.";
    case GitWriteFailureKind::conflict:
      return "충돌을 해결하고 스테이지한 뒤 다시 시도해 주세요.";
    case GitWriteFailureKind::identity:
      return "Git 작성자 또는 서명 설정을 확인한 뒤 다시 시도해 주세요.";
    case GitWriteFailureKind::authentication:
      return "인증을 확인한 뒤 다시 시도해 주세요.";
    case GitWriteFailureKind::rejected:
      return "원격에 다른 변경이 있어요. 터미널에서 확인한 뒤 다시 시도해 주세요.";
    case GitWriteFailureKind::remoteMissing:
      return "보낼 원격 저장소를 찾지 못했어요. 터미널에서 원격 주소와 브랜치를 설정해 주세요.";
    case GitWriteFailureKind::timeout:
    case GitWriteFailureKind::uncertain:
      return kUnconfirmed;
    case GitWriteFailureKind::notRepository:
      return "이 폴더는 Git 저장소가 아니에요.";
    case GitWriteFailureKind::cancelled:
      return "Git 작업을 닫았어요. 다시 열어 실제 상태를 확인해 주세요.";
    case GitWriteFailureKind::unavailable:
      break;
  }
  return "Git 작업을 완료하지 못했어요. 터미널에서 설정과 저장소 상태를 확인해 주세요.";
}

std::string gitNoticeTitle(const GitWriteNotice& notice) {
  return std::visit(
      platform::Overloaded{
          [](const GitCommitted& c) -> std::string {
            if (!c.snapshot || !c.snapshot->head) return "커밋했어요";
            return "커밋했어요 (" + leading(*c.snapshot->head, 7) + ")";
          },
          [](const GitPushed& p) -> std::string { return p.upToDate ? "이미 원격에 반영됐어요" : "원격에 올렸어요"; },
          [](const GitWriteProblem& p) -> std::string {
            const auto kind = p.failure.kind();
            if (kind == GitWriteFailureKind::timeout || kind == GitWriteFailureKind::uncertain) {
              return "Git 작업 결과를 확인해 주세요";
            }
            if (p.pushSnapshot) {
              const auto& target = p.pushSnapshot->pushTarget;
              return target && target->pushUrls.size() >= 2 ? "원격 전송을 확인해 주세요" : "원격에 올리지 못했어요";
            }
            return "Git 작업을 완료하지 못했어요";
          },
      },
      notice);
}

std::string gitNoticeMessage(const GitWriteNotice& notice) {
  return std::visit(
      platform::Overloaded{
          [](const GitCommitted& c) -> std::string {
            const std::string branch = c.snapshot && c.snapshot->branch ? *c.snapshot->branch : std::string();
            return "파일 " + std::to_string(c.fileCount) + "개 · " + branch + " 브랜치";
          },
          [](const GitPushed& p) -> std::string {
            std::string text = p.snapshot && p.snapshot->pushTarget ? p.snapshot->pushTarget->label() : std::string();
            if (p.commitCount) text += " · 커밋 " + std::to_string(*p.commitCount) + "개";
            return text;
          },
          [](const GitWriteProblem& p) -> std::string {
            std::string text = gitFailureMessage(p.failure);
            if (p.pushSnapshot && p.pushSnapshot->head) text += " 커밋은 이 컴퓨터에 그대로 있어요.";
            return text;
          },
      },
      notice);
}

std::string gitNoticeCopyText(const GitWriteProblem& problem) {
  const bool github = problem.pushSnapshot && problem.pushSnapshot->pushTarget &&
                      problem.pushSnapshot->pushTarget->githubUri().has_value();
  if (problem.failure.kind() == GitWriteFailureKind::authentication && github) return "gh auth login";
  return "git status";
}

}  // namespace tarvik
