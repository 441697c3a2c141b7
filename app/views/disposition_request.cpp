#include "app/views/disposition_request.hpp"

#include "platform/base/overloaded.hpp"

namespace tarvik::views {

namespace {

struct ChoiceRow {
  std::string_view label;
  std::string_view viewKey;
  bool destructive;
};

// In the order of `TarvikDispositionChoice`.
constexpr ChoiceRow kChoices[] = {
    {"저장", "tarvik.disposition.save_button", false},
    {"폐기", "tarvik.disposition.discard_button", true},
    {"취소", "tarvik.disposition.cancel_button", false},
    {"모두 저장하고 계속", "tarvik.disposition.save_all_and_continue_button", false},
    {"모두 폐기하고 계속", "tarvik.disposition.discard_all_and_continue_button", true},
    {"멈추고 계속", "tarvik.disposition.stop_and_continue_button", false},
    {"다시 시도", "tarvik.disposition.retry_button", false},
    {"실패분 폐기하고 계속", "tarvik.disposition.discard_failed_and_continue_button", true},
};

const ChoiceRow& rowOf(TarvikDispositionChoice choice) { return kChoices[static_cast<std::size_t>(choice)]; }

struct PurposeRow {
  std::string_view stopTitle;
  std::string_view stopLabel;
};

constexpr PurposeRow kPurposes[] = {
    {"실행 중인 것을 멈추고 옮길까요?", "멈추고 옮기기"},
    {"실행 중인 것을 멈추고 닫을까요?", "멈추고 닫기"},
    {"실행 중인 것을 멈추고 종료할까요?", "멈추고 종료"},
};

}  // namespace

std::string_view label(TarvikDispositionChoice choice) { return rowOf(choice).label; }
std::string_view viewKey(TarvikDispositionChoice choice) { return rowOf(choice).viewKey; }
bool isDestructive(TarvikDispositionChoice choice) { return rowOf(choice).destructive; }

std::string_view stopTitle(TarvikClosePurpose purpose) { return kPurposes[static_cast<std::size_t>(purpose)].stopTitle; }
std::string_view stopLabel(TarvikClosePurpose purpose) { return kPurposes[static_cast<std::size_t>(purpose)].stopLabel; }

TarvikDispositionPhase phaseOf(const TarvikDispositionRequest& request) {
  return std::visit([](const auto& r) { return r.phase; }, request);
}

TarvikDispositionLayout layoutOf(const TarvikDispositionRequest& request) {
  const auto* batch = std::get_if<TarvikBatchDisposition>(&request);
  const bool projectSwitch = batch && batch->purpose == TarvikClosePurpose::switchWorkspace && batch->projectName &&
                             batch->targetProjectName && !batch->dirtyNames.empty() && batch->failures.empty();
  return projectSwitch ? TarvikDispositionLayout::projectSwitch : TarvikDispositionLayout::standard;
}

std::string titleOf(const TarvikDispositionRequest& request) {
  return std::visit(platform::Overloaded{
                        [](const TarvikSingleDisposition&) { return std::string("저장되지 않은 편집"); },
                        [](const TarvikBatchDisposition& b) {
                          if (!b.failures.empty()) return std::string("일부 파일을 저장하지 못했습니다");
                          if (b.onlyStopsProcesses()) return std::string(stopTitle(b.purpose));
                          return std::string("닫기 전에 처분이 필요합니다");
                        },
                    },
                    request);
}

std::vector<TarvikDispositionChoice> choicesOf(const TarvikDispositionRequest& request) {
  using C = TarvikDispositionChoice;
  return std::visit(platform::Overloaded{
                        [](const TarvikSingleDisposition&) { return std::vector{C::save, C::discard, C::cancel}; },
                        [](const TarvikBatchDisposition& b) {
                          if (!b.failures.empty()) return std::vector{C::retry, C::discardFailedAndContinue, C::cancel};
                          if (b.onlyStopsProcesses()) return std::vector{C::stopAndContinue, C::cancel};
                          return std::vector{C::saveAllAndContinue, C::discardAllAndContinue, C::cancel};
                        },
                    },
                    request);
}

}  // namespace tarvik::views
