#include "app/main_window/renewal_session.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

int renewalSessionColumn(std::string_view status) {
  static constexpr std::array<std::string_view, 5> kAttention{"확인 대기", "검토 대기", "실패", "멈춤",
                                                              "중단됨"};
  static constexpr std::array<std::string_view, 3> kProgress{"진행 중", "실행 중", "준비 중"};
  static constexpr std::array<std::string_view, 2> kDone{"완료", "취소됨"};
  const auto in = [status](const auto& list) {
    for (std::string_view s : list) {
      if (s == status) return true;
    }
    return false;
  };
  if (in(kAttention)) return 0;
  if (in(kProgress)) return 1;
  if (in(kDone)) return 3;
  return 2;
}

int RenewalSession::column() const { return renewalSessionColumn(status); }

const std::array<RenewalBoardColumn, 4>& renewalBoardColumns() {
  static const std::array<RenewalBoardColumn, 4> columns{{
      {0, "0", "확인 대기", RenewalColumnTone::attention},
      {1, "1", "진행 중", RenewalColumnTone::progress},
      {2, "2", "대기", RenewalColumnTone::waiting},
      {3, "3", "완료", RenewalColumnTone::done},
  }};
  return columns;
}

std::string renewalSessionCardId(const RenewalSession& session) {
  // A folder name need not be valid UTF-8; such bytes become U+FFFD rather than throwing.
  return nlohmann::json::array({session.projectPath, session.id})
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string renewalSessionRowKey(const RenewalSession& session) {
  return session.projectPath + "/" + session.id;
}

}  // namespace tarvik
