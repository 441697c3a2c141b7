#include "app/customer/guest/customer_guest_examples.hpp"

namespace tarvik {

namespace {

constexpr std::array<CustomerExample, 4> kGuestExamples{{
    {"맑은피부과 예약", "맑", "맑은피부과", "예약", "예약하기",
     {"10:30 예약 가능", "11:00 예약 가능", "13:30 예약 가능"}, "예약 버튼 초록색", "하루 전 알림 문자"},
    {"학원 수강 · 출결", "학", "우리 학원", "수강 신청", "수강 신청",
     {"영어 회화 · 월요일", "수학 · 화요일", "코딩 · 수요일"}, "수강 신청 버튼 초록색", "출결 현황 추가"},
    {"매장 예약 · 쿠폰", "매", "오늘 매장", "예약", "예약하기", {"오전 10시", "오후 1시", "오후 3시"},
     "예약 버튼 초록색", "쿠폰 안내 추가"},
    {"사내 재고", "재", "사내 재고", "선택", "선택하기", {"노트북 · 12대", "모니터 · 8대", "키보드 · 24개"},
     "선택 버튼 초록색", "재고 현황 추가"},
}};

constexpr std::array<CustomerGuestDevice, 3> kGuestDevices{{
    {"휴대폰", 259.2, 518.4, 30},
    {"태블릿", 420, 560, 18},
    {"데스크탑", 680, 425, 18},
}};

}  // namespace

std::span<const CustomerExample> customerExamples() { return kGuestExamples; }

std::string_view customerExampleReportedName(std::size_t index) {
  if (index == 0) return "피부과 예약";
  return index < kGuestExamples.size() ? kGuestExamples[index].name : std::string_view();
}

std::span<const CustomerGuestDevice> customerGuestDevices() { return kGuestDevices; }

}  // namespace tarvik
