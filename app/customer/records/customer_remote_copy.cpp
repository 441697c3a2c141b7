#include "app/customer/records/customer_remote_copy.hpp"

#include "app/customer/records/customer_remote_records.hpp"

#include <array>
#include <utility>

namespace tarvik {

std::string toString(const CustomerRemoteNotice& notice) { return "CustomerRemoteNotice(" + notice.title + ")"; }

std::ostream& operator<<(std::ostream& out, const CustomerRemoteNotice& notice) { return out << toString(notice); }

namespace CustomerRemoteCopy {

namespace {

struct RefusalRow {
  std::string_view code;
  std::string_view title;
  std::string_view body;
  bool restart = false;
};

constexpr std::array kRefusals{
    RefusalRow{"REMOTE_UNAVAILABLE", "지금은 풀스택 앱을 쓸 수 없어요", "잠시 후 다시 확인해 주세요. 만든 앱은 그대로 남아 있어요."},
    RefusalRow{"HOST_UNAVAILABLE", "지금은 점검 중이에요", "작업 공간을 점검하고 있어요. 잠시 후 다시 시도해 주세요."},
    RefusalRow{"TURN_IN_PROGRESS", "진행 중인 수정이 있어요", "한 번에 한 가지씩 고쳐요. 지금 요청이 끝나면 다시 보내 주세요."},
    RefusalRow{"REMOTE_DAILY_LIMIT", "오늘 쓸 수 있는 횟수를 다 썼어요", "내일 다시 요청할 수 있어요. 만든 앱과 미리보기는 그대로 쓸 수 있어요."},
    RefusalRow{"ai_credit_limit", "이번 달 사용 한도에 도달했어요", "이번 달에 쓸 수 있는 AI 사용량을 다 썼어요. 다음 달에 다시 요청할 수 있어요."},
    RefusalRow{"ai_company_limit", "지금은 새 요청을 받을 수 없어요", "서비스 전체 AI 사용량이 한도에 닿았어요. 잠시 후 다시 시도해 주세요."},
    RefusalRow{"REMOTE_PROJECT_LIMIT", "만들 수 있는 앱 수를 다 채웠어요", "쓰지 않는 풀스택 앱을 지우면 새로 만들 수 있어요."},
    RefusalRow{"REMOTE_SESSION_LIMIT", "다른 앱의 작업 공간이 켜져 있어요", "작업 공간은 한 번에 하나만 켤 수 있어요. 켜져 있는 앱에서 작업 공간을 끈 뒤 다시 열어 주세요."},
    RefusalRow{"REMOTE_SESSION_REQUIRED", "작업 공간이 꺼져 있어요", "다시 켠 뒤 요청해 주세요.", true},
    RefusalRow{"REMOTE_PROJECT_NOT_READY", "앱이 아직 준비되지 않았어요", "앱을 만드는 중이거나 만들지 못했어요. 잠시 후 다시 확인해 주세요."},
    RefusalRow{"REMOTE_PROJECT_NOT_FOUND", "앱을 찾지 못했어요", "이미 지운 앱일 수 있어요. 내 앱에서 다시 확인해 주세요."},
    RefusalRow{"REMOTE_TURN_NOT_FOUND", "요청을 찾지 못했어요", "이미 끝났거나 지운 요청이에요. 목록을 새로 불러왔어요."},
    RefusalRow{"REMOTE_SESSION_NOT_FOUND", "작업 공간을 찾지 못했어요", "다시 켜면 이어서 쓸 수 있어요.", true},
    RefusalRow{"REMOTE_COMMIT_NOT_FOUND", "되돌릴 시점을 찾지 못했어요", "변경 기록을 새로 불러온 뒤 다시 골라 주세요."},
    RefusalRow{"PROJECT_NAME_MISMATCH", "앱 이름이 일치하지 않아요", "지우려는 앱의 이름을 그대로 적어 주세요."},
};

CustomerRemoteNotice remoteNotice(std::string_view title, std::string_view body, bool restart = false,
                                  bool inProgress = false) {
  return CustomerRemoteNotice{std::string(title), std::string(body), restart, inProgress};
}

bool isAiLimit(const std::optional<std::string>& code) {
  return code && (*code == "ai_credit_limit" || *code == "ai_company_limit");
}

constexpr std::string_view kStartingTitle = "작업 공간을 켜는 중이에요";
constexpr std::string_view kStartingBody = "1~2분쯤 걸려요. 준비되면 미리보기가 열려요.";

}  // namespace

CustomerRemoteNotice refusal(std::string_view code) {
  for (const auto& row : kRefusals) {
    if (row.code == code) return remoteNotice(row.title, row.body, row.restart);
  }
  return genericNotice();
}

std::string turnFailure(const CustomerRemoteTurn& turn) {
  const auto& code = turn.errorCode;
  if (code == "HOST_LOST" || code == "HOST_UNAVAILABLE") {
    return "작업 공간과 연결이 끊겨 끝내지 못했어요. 잠시 후 다시 요청해 주세요.";
  }
  if (code == "REMOTE_SESSION_LOST") return "작업 공간이 꺼져 끝내지 못했어요. 다시 켠 뒤 요청해 주세요.";
  if (code == "TURN_TIMEOUT") return "요청이 너무 오래 걸려 멈췄어요. 더 작게 나눠 다시 요청해 주세요.";
  if (isAiLimit(code)) return refusal(*code).body;
  if (turn.kind == "create") return "앱을 만들지 못했어요. 잠시 후 다시 시도해 주세요.";
  return "요청을 끝내지 못했어요. 잠시 후 다시 요청해 주세요.";
}

CustomerRemoteNotice turnFailed(const CustomerRemoteTurn& turn) {
  if (isAiLimit(turn.errorCode)) return refusal(*turn.errorCode);
  return CustomerRemoteNotice{turn.kind == "create" ? "앱을 만들지 못했어요" : "요청을 끝내지 못했어요", turnFailure(turn)};
}

std::string turnsLeft(std::int64_t count) {
  if (count <= 0) return "오늘 쓸 수 있는 횟수를 다 썼어요";
  return "오늘 " + std::to_string(count) + "번 더 요청할 수 있어요";
}

std::optional<CustomerRemoteNotice> session(const CustomerRemoteSession* session, bool waking) {
  if (session == nullptr) return remoteNotice(kStartingTitle, kStartingBody, false, true);
  if (session->waitCode == "HOST_UNAVAILABLE") {
    return remoteNotice("지금은 점검 중이에요", "작업 공간을 점검하고 있어요. 끝나면 자동으로 이어져요.", false, true);
  }
  if (session->waitCode == "CAPACITY_FULL") {
    const std::string body = session->queuePosition
                                 ? "대기 순번 " + std::to_string(*session->queuePosition) + "번이에요. 자리가 나면 자동으로 켜져요."
                                 : std::string("자리가 나면 자동으로 켜져요.");
    return remoteNotice("지금은 자리가 없어요", body, false, true);
  }
  if (session->ready()) return std::nullopt;
  if (session->starting()) {
    if (waking) {
      return remoteNotice("작업 공간을 깨우는 중이에요", "잠시 쉬던 작업 공간을 다시 켜고 있어요. 1분쯤 걸려요.", false, true);
    }
    return remoteNotice(kStartingTitle, kStartingBody, false, true);
  }
  if (session->suspended()) {
    return remoteNotice("작업 공간이 쉬고 있어요", "한동안 쓰지 않아 잠시 꺼 두었어요. 다시 켜면 이어서 쓸 수 있어요.", true);
  }
  if (session->state == "failed") {
    return remoteNotice("작업 공간을 켜지 못했어요", "잠시 후 다시 켜 주세요. 만든 앱은 그대로 남아 있어요.", true);
  }
  return remoteNotice("작업 공간이 꺼져 있어요", "다시 켜면 미리보기가 열려요.", true);
}

CustomerRemoteNotice nameLengthNotice() { return remoteNotice("앱 이름을 1자 이상 60자 이하로 적어 주세요.", ""); }
CustomerRemoteNotice loadingNotice() { return remoteNotice("불러오는 중이에요", "", false, true); }
CustomerRemoteNotice listFailedNotice() {
  return remoteNotice("앱 목록을 불러오지 못했어요", "인터넷 연결을 확인하고 다시 시도해 주세요.");
}
CustomerRemoteNotice previewOpeningNotice() { return remoteNotice("미리보기를 여는 중이에요", "", false, true); }
CustomerRemoteNotice unavailableNotice() { return refusal("REMOTE_UNAVAILABLE"); }
CustomerRemoteNotice readOnlyNotice() {
  return remoteNotice("지금은 풀스택 앱을 쓸 수 없어요", "만든 앱은 그대로 남아 있어요. 지금은 앱을 보고 지울 수만 있어요.");
}
CustomerRemoteNotice signInAgainNotice() { return remoteNotice("계정을 다시 확인해야 해요", "설정에서 다시 로그인해 주세요."); }
CustomerRemoteNotice tooManyRequestsNotice() {
  return remoteNotice("요청이 많아 잠시 쉬고 있어요", "잠시 후 다시 시도해 주세요.");
}
CustomerRemoteNotice connectionNotice() {
  return remoteNotice("서비스에 연결하지 못했어요", "인터넷 연결을 확인하고 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.");
}
CustomerRemoteNotice genericNotice() {
  return remoteNotice("요청을 처리하지 못했어요", "잠시 후 다시 시도해 주세요. 입력한 내용은 그대로 남아 있어요.");
}

}  // namespace CustomerRemoteCopy

}  // namespace tarvik
