#include "app/builder/ide_ai_copy.hpp"

namespace tarvik {

std::string IdeAiCopy::of(IdeAiFailureKind kind) {
  switch (kind) {
    case IdeAiFailureKind::unfunded:
      return "AI 를 쓸 수 있는 사용량이 남아 있지 않아요. 요금제와 크레딧 잔액을 확인해 주세요.";
    case IdeAiFailureKind::creditLimit:
      return "사용 가능한 AI 예산에 도달했어요. 포함 사용량과 크레딧 잔액을 확인해 주세요.";
    case IdeAiFailureKind::companyLimit:
      return "이번 달 회사 AI 한도에 도달했어요. 회사 관리자에게 문의해 주세요.";
    case IdeAiFailureKind::unavailable:
      return "지금은 AI 기능을 쓸 수 없어요. 잠시 후 다시 확인해 주세요.";
    case IdeAiFailureKind::tooLarge:
      return "보낸 내용이 너무 커요. 요청을 줄여서 다시 보내 주세요.";
    case IdeAiFailureKind::rateLimited:
      return "요청이 많아 잠시 쉬고 있어요. 잠시 후 다시 시도해 주세요.";
    case IdeAiFailureKind::offline:
      return "서비스에 연결하지 못했어요. 인터넷 연결을 확인하고 다시 시도해 주세요.";
    case IdeAiFailureKind::timeout:
      return "응답이 늦어지고 있어요. 잠시 후 다시 시도해 주세요.";
    case IdeAiFailureKind::truncated:
      return "답변이 길어 끝까지 받지 못했어요. 요청을 나눠서 다시 보내 주세요.";
    case IdeAiFailureKind::signedOut:
      return "계정 권한을 확인하지 못했어요. 설정에서 다시 로그인해 주세요.";
    case IdeAiFailureKind::failed:
    case IdeAiFailureKind::invalid:
      break;
  }
  return "요청을 처리하지 못했어요. 잠시 후 다시 시도해 주세요.";
}

std::optional<std::string> IdeAiCopy::maybeOf(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const IdeAiFailure& failure) {
    return of(failure.kind());
  } catch (...) {
    return std::nullopt;
  }
}

bool IdeAiCopy::sessionSurvives(IdeAiFailureKind kind) {
  return kind != IdeAiFailureKind::tooLarge && kind != IdeAiFailureKind::signedOut &&
         kind != IdeAiFailureKind::invalid;
}

}  // namespace tarvik
