#include "app/contracts/ide_ai_failure.hpp"

#include <string>

namespace tarvik {

IdeAiFailureKind ideAiFailureKindFromCode(std::string_view code) {
  if (code == "ai_allowance_unfunded") return IdeAiFailureKind::unfunded;
  if (code == "ai_credit_limit") return IdeAiFailureKind::creditLimit;
  if (code == "ai_company_limit") return IdeAiFailureKind::companyLimit;
  if (code == "IDE_AI_UNAVAILABLE") return IdeAiFailureKind::unavailable;
  if (code == "IDE_AI_INPUT_TOO_LARGE") return IdeAiFailureKind::tooLarge;
  if (code == "IDE_AI_RATE_LIMITED") return IdeAiFailureKind::rateLimited;
  if (code == "IDE_AI_INVALID_REQUEST" || code == "IDE_AI_REQUEST_REPLAYED") return IdeAiFailureKind::invalid;
  return IdeAiFailureKind::failed;
}

IdeAiFailure::IdeAiFailure(IdeAiFailureKind kind)
    : std::runtime_error("IdeAiFailure(" + std::string(platform::enumValueName(kind)) + ")"), kind_(kind) {}

}  // namespace tarvik
