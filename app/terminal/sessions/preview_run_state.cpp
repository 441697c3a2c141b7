#include "app/terminal/sessions/preview_run_state.hpp"

#include "app/terminal/flutter_debug_service_parser.hpp"
#include "platform/base/overloaded.hpp"

namespace tarvik {

std::string previewLabelOf(const PreviewRunState& state) {
  return std::visit(platform::Overloaded{
                        [](const PreviewIdle&) -> std::string { return "주소 없음"; },
                        [](const PreviewWaiting&) -> std::string { return "주소 대기"; },
                        [](const PreviewShowing&) -> std::string { return "표시 중"; },
                        [](const PreviewFailed&) -> std::string { return "실행 실패"; },
                        [](const PreviewEnded&) -> std::string { return "러너 종료"; },
                    },
                    state);
}

std::string previewMessageOf(const PreviewRunState& state) {
  return std::visit(
      platform::Overloaded{
          [](const PreviewIdle&) -> std::string { return "미리보기할 앱을 고르고 실행해 주세요"; },
          [](const PreviewWaiting&) -> std::string { return "러너가 앱 주소를 알려 주면 바로 보여 드려요"; },
          [](const PreviewShowing& s) -> std::string { return s.url; },
          [](const PreviewFailed& s) -> std::string { return "미리보기를 실행할 수 없어요: " + s.reason; },
          [](const PreviewEnded& s) -> std::string {
            return s.exitCode ? "마지막 출력은 실행 탭에 남아 있어요. 고친 뒤 다시 실행해 주세요."
                              : "러너가 끝나 주소가 없어요. 다시 실행할 수 있어요.";
          },
      },
      state);
}

std::string toString(const PreviewRunState& state) {
  return std::visit(platform::Overloaded{
                        [](const PreviewIdle&) -> std::string { return "PreviewIdle"; },
                        [](const PreviewWaiting&) -> std::string { return "PreviewWaiting"; },
                        [](const PreviewShowing& s) -> std::string {
                          return "PreviewShowing(" + s.url + ", vmService: " +
                                 (s.vmService ? FlutterDebugServiceParser::mask(*s.vmService) : "null") + ")";
                        },
                        [](const PreviewFailed& s) -> std::string { return "PreviewFailed(" + s.reason + ")"; },
                        [](const PreviewEnded& s) -> std::string {
                          return "PreviewEnded(" + (s.exitCode ? std::to_string(*s.exitCode) : "null") + ")";
                        },
                    },
                    state);
}

}  // namespace tarvik
