#include "app/design/components/overlay/alert.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/overlay/toast_layer.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::kit::overlay_golden_test {

using engine::WidgetRef;

std::string goldenPath(const std::string& name, bool dark) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png";
}

void expectGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result = t.matchesGolden(goldenPath(name, dark));
  EXPECT_TRUE(result.matches) << name << ": " << result.message;
}

WidgetRef app(bool dark, WidgetRef home) {
  // The page on the active theme's surface, so dark scenes are dark behind the overlays.
  home = engine::Builder({.builder = [home](engine::BuildContext& c) -> WidgetRef {
    return engine::ColoredBox({.color = CoreColorToToolkit::toValue(Theme::of(c).colorScheme().surface()), .child = home});
  }});
  return KuvoApp({.home = std::move(home),
                  .theme = ThemeData::fromCore(CoreThemePresets::light()),
                  .darkTheme = ThemeData::fromCore(CoreThemePresets::dark()),
                  .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

WidgetRef label(const std::string& text) { return engine::Text(text); }

WidgetRef button(const std::string& text, CoreButtonVariant variant = CoreButtonVariant::outline) {
  return Button({.child = engine::Text(text), .onPressed = [] {}, .variant = variant, .size = CoreComponentSize::sm});
}

WidgetRef popoverAt(double left, double top, CorePopoverPlacement placement, PopoverController* controller,
                    const std::string& text) {
  return engine::Positioned(
      {.left = left,
       .top = top,
       .child = Popover({.placement = placement,
                         .controller = controller,
                         .trigger = CorePopoverTrigger::manual,
                         .modal = false,
                         .content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                    .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                    .children = {engine::Text(text), engine::Text("설정 열기")}}),
                         .child = button(text)})});
}

// Four panels open at once: below, above, to the right, and one near the bottom edge that
// asked to open below and flipped above its trigger.
TEST(OverlayGolden, PopoversAtSeveralPlacementsAndFlipped) {
  ensureKitFontsRegistered();
  engine::ReducedMotion::Scope motion(true);
  for (const bool dark : {false, true}) {
    std::vector<std::unique_ptr<PopoverController>> controllers;
    for (int i = 0; i < 4; ++i) controllers.push_back(std::make_unique<PopoverController>());
    engine::WidgetTester t({720, 480});
    t.pumpWidget(app(dark, engine::Stack({.children = {
                                              popoverAt(24, 24, CorePopoverPlacement::bottomStart, controllers[0].get(), "Bottom start"),
                                              popoverAt(260, 200, CorePopoverPlacement::top, controllers[1].get(), "Top"),
                                              popoverAt(420, 40, CorePopoverPlacement::rightStart, controllers[2].get(), "Right start"),
                                              popoverAt(500, 420, CorePopoverPlacement::bottomEnd, controllers[3].get(), "Flipped"),
                                          }})));
    t.pumpAndSettle();
    for (auto& c : controllers) c->show();
    t.pumpAndSettle();
    expectGolden(t, "popover_placements", dark);
  }
}

WidgetRef body(int paragraphs) {
  engine::WidgetList lines;
  for (int i = 0; i < paragraphs; ++i)
    lines.push_back(engine::Text("The workspace keeps a journal of every change an agent proposes. 변경 내용은 검토 후에 적용돼요."));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                         .spacing = 8,
                         .children = std::move(lines)});
}

struct DialogCase {
  const char* name;
  int paragraphs;
  engine::WidgetList actions;
  std::optional<CoreDialogStyle> style;
};

TEST(OverlayGolden, Dialogs) {
  ensureKitFontsRegistered();
  engine::ReducedMotion::Scope motion(true);
  const std::vector<DialogCase> cases{
      {"dialog_short", 1, {button("Cancel"), button("Rename", CoreButtonVariant::primary)}, std::nullopt},
      {"dialog_scrolling", 30, {button("Close", CoreButtonVariant::primary)}, std::nullopt},
      {"dialog_wrapped_actions",
       1,
       {button("Discard all changes"), button("Keep editing here"), button("Review each file"),
        button("Save and close", CoreButtonVariant::primary)},
       CoreDialogStyle{.panelMaxWidth = 420}},
      {"dialog_translucent",
       2,
       {button("Got it", CoreButtonVariant::primary)},
       CoreDialogStyle{.panelOpacity = 0.72}},
  };
  for (const DialogCase& c : cases) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(c.name);
      engine::WidgetTester t({720, 480});
      WidgetRef page = engine::Column(
          {.crossAxisAlignment = engine::CrossAxisAlignment::start,
           .children = {engine::Padding({.padding = engine::EdgeInsets::all(24),
                                         .child = engine::Text("Behind the dialog: a page with some text on it")}),
                        Dialog({.title = engine::Text("Rename the workspace"),
                                .content = body(c.paragraphs),
                                .trailing = button("×", CoreButtonVariant::ghost),
                                .actions = c.actions,
                                .open = true,
                                .style = c.style})}});
      t.pumpWidget(app(dark, page));
      t.pumpAndSettle();
      expectGolden(t, c.name, dark);
    }
  }
}

TEST(OverlayGolden, AlertVariants) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    engine::WidgetTester t({560, 460});
    const std::vector<std::pair<CoreAlertVariant, const char*>> variants{
        {CoreAlertVariant::neutral, "Neutral"},
        {CoreAlertVariant::info, "Info"},
        {CoreAlertVariant::success, "Success"},
        {CoreAlertVariant::warning, "Warning"},
        {CoreAlertVariant::destructive, "Destructive"}};
    engine::WidgetList alerts;
    for (const auto& [variant, name] : variants) {
      alerts.push_back(Alert({.title = std::string(name) + " alert title",
                              .description = variant == CoreAlertVariant::neutral
                                                 ? std::nullopt
                                                 : std::optional<std::string>("A description under the title. 설명이에요."),
                              .variant = variant,
                              .onDismiss = variant == CoreAlertVariant::destructive ? std::function<void()>([] {})
                                                                                      : std::function<void()>(),
                              .action = variant == CoreAlertVariant::warning ? button("Retry") : WidgetRef()}));
    }
    t.pumpWidget(app(dark, engine::Padding({.padding = engine::EdgeInsets::all(16),
                                            .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                     .spacing = 12,
                                                                     .children = std::move(alerts)})})));
    t.pumpAndSettle();
    expectGolden(t, "alert_variants", dark);
  }
}

TEST(OverlayGolden, ToastStackCollapsedAndExpanded) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    engine::WidgetTester t({720, 480});
    const engine::Key caller = engine::ValueKey(std::string("caller"));
    t.pumpWidget(app(dark, engine::SizedBox({.key = caller})));
    t.pumpAndSettle();
    for (int i = 1; i <= 4; ++i) {
      showToast(
          [i](engine::BuildContext&, ToastOverlay&) -> WidgetRef {
            return Alert({.title = "Build " + std::to_string(i) + " finished",
                          .description = "빌드가 끝났어요.",
                          .variant = CoreAlertVariant::success,
                          .style = CoreAlertStyle{.backgroundColor = CoreColor(CoreColorToken::surfaceContainerHigh)}});
          },
          t.element(engine::find::byKey(caller)));
      t.pump(std::chrono::milliseconds(50));
    }
    t.pumpAndSettle();
    expectGolden(t, "toast_stack_collapsed", dark);
    t.hover({600, 440});
    t.pumpAndSettle();
    expectGolden(t, "toast_stack_expanded", dark);
  }
}

}  // namespace tarvik::kit::overlay_golden_test
