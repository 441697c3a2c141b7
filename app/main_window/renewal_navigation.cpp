#include "app/main_window/renewal_navigation.hpp"

#include <cstddef>
#include <utility>

namespace tarvik {

namespace {

struct RenewalDestinationRow {
  std::string_view label;
  std::string_view iconKey;
};

constexpr std::array<RenewalDestinationRow, 13> kRenewalDestinations{{
    {"대시보드", "home"},
    {"앱", "apps"},
    {"새 앱", "apps"},
    {"작업 보드", "board"},
    {"지식", "knowledge"},
    {"멀티에이전트", "members"},
    {"배포", "deploy"},
    {"스토어 스크린샷", "deploy"},
    {"사용량", "usage"},
    {"로그", "logs"},
    {"멤버 · 권한", "members"},
    {"설정 / 계정", "settings"},
    {"작업 공간", "apps"},
}};

const RenewalDestinationRow& rowOf(RenewalDestination destination) {
  return kRenewalDestinations.at(static_cast<std::size_t>(destination));
}

}  // namespace

std::string_view renewalDestinationLabel(RenewalDestination destination) { return rowOf(destination).label; }

std::string_view renewalDestinationIconKey(RenewalDestination destination) { return rowOf(destination).iconKey; }

const RenewalNavigationRequest& renewalNavigationRequest(RenewalDestination destination) {
  static const auto requests = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<RenewalNavigationRequest, sizeof...(I)>{RenewalNavigationRequest(static_cast<RenewalDestination>(I))...};
  }(std::make_index_sequence<kRenewalDestinations.size()>());
  return requests.at(static_cast<std::size_t>(destination));
}

}  // namespace tarvik
