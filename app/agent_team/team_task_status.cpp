#include "app/agent_team/team_task_status.hpp"

namespace tarvik {

std::string_view teamTaskStatusLabel(TeamTaskStatus status) {
  switch (status) {
    case TeamTaskStatus::queued:
      return "대기";
    case TeamTaskStatus::preparing:
      return "준비 중";
    case TeamTaskStatus::running:
      return "실행 중";
    case TeamTaskStatus::review:
      return "검토 대기";
    case TeamTaskStatus::completed:
      return "완료";
    case TeamTaskStatus::failed:
      return "실패";
    case TeamTaskStatus::cancelled:
      return "취소됨";
    case TeamTaskStatus::interrupted:
      return "중단됨";
  }
  return "?";
}

bool isActive(TeamTaskStatus status) {
  return status == TeamTaskStatus::queued || status == TeamTaskStatus::preparing ||
         status == TeamTaskStatus::running;
}

}  // namespace tarvik
