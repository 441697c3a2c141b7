#include "app/views/tarvik_toast.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/components/overlay/toast_layer.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tarvik::views {
namespace toast_test {

using namespace std::chrono_literals;

const engine::Key kCaller = engine::ValueKey("caller");
engine::Key toastKey(int i) { return engine::ValueKey("toast-" + std::to_string(i)); }

struct Toasts {
  const char* title;
  const char* message;
  TarvikAlertTone tone;
  int actions;
};

/// The product's toast layer over the window, showing toasts through the kit's `showToast`.
struct Harness {
  engine::ReducedMotion::Scope motion{false};
  engine::Size size;
  engine::WidgetTester t;
  std::vector<std::shared_ptr<kit::ToastOverlay>> shown;

  explicit Harness(engine::Size size = {900, 640}, double textScale = 1.0) : size(size), t(size) {
    t.pumpWidget(look_test::lookRoot(
        TarvikToastLayer({.child = engine::SizedBox::expand(engine::SizedBox({.key = kCaller}))}), textScale, size));
  }
  /// Shows `toast` and, with `settle`, lets its entry finish (the fake clock moves on).
  void show(const Toasts& toast, bool settle = true) {
    const int n = static_cast<int>(shown.size());
    shown.push_back(kit::showToast(
        [n, toast](engine::BuildContext&, kit::ToastOverlay& overlay) {
          engine::WidgetList actions;
          if (toast.actions > 0) actions.push_back(TarvikButton({.label = "되돌리기", .onPressed = [] {}, .height = 32}));
          if (toast.actions > 1) {
            actions.push_back(TarvikButton({.label = "자세히 보기", .onPressed = [] {}, .quiet = true, .height = 32}));
          }
          return TarvikToast({.key = toastKey(n),
                              .title = toast.title,
                              .message = toast.message ? std::optional<std::string>(toast.message) : std::nullopt,
                              .tone = toast.tone,
                              .onClose = [&overlay] { overlay.close(); },
                              .actions = std::move(actions)});
        },
        t.element(engine::find::byKey(kCaller))));
    if (settle) {
      t.pumpAndSettle();
    } else {
      t.pump();
    }
  }
  bool built(int i) { return t.exists(engine::find::byKey(toastKey(i))); }
};

TEST(TarvikToastLayer, AToastClosesFiveSecondsAfterItShowsOrThePointerLeaves) {
  Harness h;
  h.show({"커밋했어요", "main 브랜치에 1개 커밋", TarvikAlertTone::success, 0}, false);
  h.t.pump(4900ms);
  EXPECT_TRUE(h.shown[0]->isShowing());
  h.t.pump(200ms);
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.built(0)) << "closed 5 s after it was shown";

  h.show({"푸시했어요", nullptr, TarvikAlertTone::info, 0});
  h.t.hover(h.t.getCenter(engine::find::byKey(toastKey(1))));
  h.t.pump(8s);
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.built(1)) << "stays while the pointer rests on it";
  h.t.hover({10, 10});
  h.t.pump(4900ms);
  EXPECT_TRUE(h.shown[1]->isShowing()) << "leaving starts the full 5 s again";
  h.t.pump(200ms);
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.built(1));
}

TEST(TarvikToastLayer, CloseButtonClosesAtOnce) {
  Harness h;
  h.show({"실패했어요", "네트워크를 확인해 주세요", TarvikAlertTone::danger, 1});
  h.t.tap(engine::find::byPredicate([](const engine::Widget& w) {
    const auto* s = dynamic_cast<const engine::Semantics*>(&w);
    return s != nullptr && s->props.properties.label == "닫기";
  }));
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.built(0));
}

TEST(TarvikToastLayer, WidthLimitFollowsTheWindow) {
  struct Case {
    double available, scaling, want;
  };
  for (const Case& c : std::vector<Case>{{40, 1, 0}, {48, 1, 0}, {300, 1, 252}, {468, 1, 420}, {1600, 1, 420},
                                         {300, 1.5, 228}, {0, 1, 0}}) {
    EXPECT_EQ(tarvikToastWidthLimit(c.available, c.scaling), c.want) << c.available << " at " << c.scaling;
  }
  Harness wide({1200, 700});
  wide.show({"넓은 창", "가장 넓어도 420", TarvikAlertTone::info, 0});
  EXPECT_EQ(wide.t.getSize(engine::find::byKey(toastKey(0))).width, 420);
  Harness narrow({320, 500});
  narrow.show({"좁은 창", "창 너비에서 48을 뺀 만큼", TarvikAlertTone::info, 0});
  EXPECT_EQ(narrow.t.getSize(engine::find::byKey(toastKey(0))).width, 320 - 48);
}

TEST(TarvikToastLayer, AppBuilderWithoutAChildStillGivesALayer) {
  engine::WidgetTester t;
  t.pumpWidget(look_test::lookPage(
      engine::Builder({.builder = [](engine::BuildContext& context) { return TarvikToastLayer::appBuilder(context, nullptr); }}),
      1.0, {800, 600}));
  EXPECT_TRUE(t.exists(engine::find::byType<kit::ToastLayer>()));
}

// A toast with two actions, one without a message, and five toasts of which three show,
// collapsed and then spread while the pointer rests on the pile. The kit spreads a pile by
// each toast's own height, so the five are of one shape.
TEST(TarvikToastGoldens, ToastsAndTheLayer) {
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(scale);
    {
      const engine::Size size{520, 340};
      engine::WidgetTester t(size);
      t.pumpWidget(look_test::lookPage(
          engine::SizedBox(
              {.width = 420,
               .child = engine::Column(
                   {.mainAxisSize = engine::MainAxisSize::min,
                    .spacing = 24,
                    .children = {TarvikToast({.title = "변경을 되돌렸어요",
                                              .message = "lib/main.dart 외 2개 파일\n되돌린 내용은 기록에 남아요.",
                                              .tone = TarvikAlertTone::success,
                                              .onClose = [] {},
                                              .actions = {TarvikButton({.label = "다시 적용", .onPressed = [] {}, .height = 32}),
                                                          TarvikButton({.label = "기록 보기",
                                                                        .onPressed = [] {},
                                                                        .quiet = true,
                                                                        .height = 32})}}),
                                 TarvikToast({.title = "미리보기를 다시 시작했어요",
                                              .tone = TarvikAlertTone::info,
                                              .onClose = [] {}})}})}),
          scale, size));
      t.pumpAndSettle();
      look_test::expectLookGolden(t, "tarvik_toasts", scale);
    }
    Harness h({900, 640}, scale);
    const std::vector<Toasts> five{{"첫 번째", "가장 오래된 알림", TarvikAlertTone::info, 0},
                                   {"두 번째", "보이지 않아요", TarvikAlertTone::success, 0},
                                   {"세 번째 경고", "쌓인 알림의 맨 뒤", TarvikAlertTone::warning, 0},
                                   {"네 번째 실패", "저장하지 못했어요", TarvikAlertTone::danger, 0},
                                   {"다섯 번째", "가장 최근 알림", TarvikAlertTone::success, 0}};
    for (const auto& toast : five) h.show(toast);
    look_test::expectLookGolden(h.t, "tarvik_toast_layer_stacked", scale);
    h.t.hover(h.t.getCenter(engine::find::byKey(toastKey(4))));
    h.t.pumpAndSettle();
    look_test::expectLookGolden(h.t, "tarvik_toast_layer_expanded", scale);
  }
}

}  // namespace toast_test
}  // namespace tarvik::views
