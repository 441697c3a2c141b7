#pragma once

// Sample session cards and a window root for the main window's view tests.

#include "app/main_window/renewal_look.hpp"
#include "app/main_window/renewal_session.hpp"
#include "app/views/tarvik_icons.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::renewal_samples {

inline RenewalSession card(std::string id, std::string project, std::string title, std::string status) {
  const std::string name = project.substr(project.find_last_of('/') + 1);
  return {.id = std::move(id), .projectPath = std::move(project), .projectName = name, .title = std::move(title),
          .status = std::move(status)};
}

/// Eight cards of three apps across every column, with agents, details and a worktree.
inline std::vector<RenewalSession> sessions() {
  std::vector<RenewalSession> out{
      card("agent-team/r1/t1", "/home/dev/apps/shop", "결제 화면 오류 고치기", "검토 대기"),
      card("agent-team/r1/t2", "/home/dev/apps/shop", "주문 목록 무한 스크롤", "실행 중"),
      card("c-1", "/home/dev/apps/shop", "상품 상세 페이지 정리", "대기"),
      card("c-2", "/home/dev/apps/booking", "예약 알림 문구 다듬기", "실패"),
      card("c-3", "/home/dev/apps/booking", "캘린더 주간 보기", "완료"),
      card("b-1", "/home/dev/apps/booking", "가격표 추가", "인증 필요"),
      card("c-4", "/home/dev/apps/blog", "Deploy preview links", "준비 중"),
      card("c-5", "/home/dev/apps/blog", "댓글 스팸 필터", "취소됨"),
  };
  out[0].agentName = "claude";
  out[0].isAgentTeamTask = true;
  out[0].worktreePath = "/home/dev/.tarvik/worktrees/t1";
  out[0].branch = "tarvik/fix-checkout";
  out[0].detail = "테스트 2개가 실패했어요";
  out[1].agentName = "codex";
  out[1].isAgentTeamTask = true;
  out[1].branch = "tarvik/infinite-scroll";
  out[2].agentName = "Tarvik AI";
  out[3].agentName = "Tarvik AI";
  out[3].detail = "빌드 시간이 초과되었습니다";
  out[6].agentName = "opencode";
  return out;
}

inline std::vector<std::string> titles(const std::vector<RenewalSession>& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.title);
  return out;
}

/// A window that shows the views under test as the main window does: the kit app in the
/// shell's theme on the frame's background, icons registered. `show` swaps the content in
/// place, as a rebuild of the window does, so view state below survives.
class Window {
 public:
  explicit Window(engine::Size size) : t(size) { views::registerTarvikIcons(); }

  /// Shows `content` at the next frame, as a rebuild of the window from inside a callback.
  void rebuild(engine::WidgetRef content) { content_.setValue(std::move(content)); }

  void show(engine::WidgetRef content, double textScale = 1.0) {
    textScale_ = textScale;
    content_.setValue(std::move(content));
    if (!started_) {
      started_ = true;
      t.pumpWidget(kit::KuvoApp(
          {.home = engine::ListenableBuilder(
               {.listenable = &content_,
                .builder = [this](engine::BuildContext& context, const engine::WidgetRef&) -> engine::WidgetRef {
                  engine::MediaQueryData data = engine::MediaQuery::of(context);
                  data.textScaleFactor = textScale_;
                  return engine::MediaQuery(
                      {.data = data,
                       .child = engine::ColoredBox({.color = RenewalTokens::frameBackground, .child = content_.value()})});
                }}),
           .theme = RenewalTokens::theme(),
           .darkTheme = RenewalTokens::theme(),
           .themeMode = CoreThemeMode::dark}));
    }
    t.pumpAndSettle();
  }

  engine::WidgetTester t;

 private:
  engine::ValueNotifier<engine::WidgetRef> content_{engine::WidgetRef{}};
  double textScale_ = 1.0;
  bool started_ = false;
};

inline void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace tarvik::renewal_samples
