#include "app/design/components/overlay/dialog.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::kit::dialog_test {

using engine::WidgetRef;

WidgetRef app(WidgetRef home, std::optional<ThemeData> theme = std::nullopt) {
  return KuvoApp({.home = std::move(home),
                  .theme = theme ? *theme : ThemeData::fromCore(CoreThemePresets::light()),
                  .themeMode = CoreThemeMode::light});
}

std::size_t routes(engine::WidgetTester& t) {
  return t.state<engine::NavigatorState>(engine::find::byType<engine::Navigator>()).history().size();
}

ResolvedDialog resolveIn(const ThemeData& theme, std::optional<CoreDialogStyle> style) {
  engine::WidgetTester t;
  std::optional<ResolvedDialog> out;
  t.pumpWidget(Theme({.data = theme, .child = engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
                                        out = resolveDialog(c, style);
                                        return engine::SizedBox::shrink();
                                      }})}));
  return *out;
}

TEST(ResolveDialog, BarrierWidthsAndTranslucency) {
  const ThemeData light = ThemeData::fromCore(CoreThemePresets::light());
  const ResolvedDialog plain = resolveIn(light, std::nullopt);
  const engine::Color scrim = CoreColorToToolkit::toValue(light.colorScheme().resolve(CoreColor(CoreColorToken::scrim)));
  EXPECT_EQ(plain.barrierFill, scrim.scaleAlpha(0.3));
  EXPECT_EQ(plain.minWidth, 280);
  EXPECT_EQ(plain.maxWidth, 560);
  EXPECT_EQ(plain.borderWidth, 1);

  const ResolvedDialog scaled = resolveIn(light.copyWith({.scaling = 1.25}), CoreDialogStyle{.panelMaxWidth = 400});
  EXPECT_EQ(scaled.minWidth, 350);
  EXPECT_EQ(scaled.maxWidth, 500);

  const ResolvedDialog see = resolveIn(light, CoreDialogStyle{.panelBorderWidth = 0, .panelOpacity = 0.7});
  EXPECT_TRUE(see.translucent);
  EXPECT_EQ(see.borderWidth, 0) << "a border width of 0 stays 0";
  EXPECT_FALSE(plain.translucent);
}

/// A home screen that opens a dialog with a button.
struct ShowHarness {
  engine::WidgetTester t;
  std::shared_ptr<DialogRoute> route;

  void open(bool dismissible) {
    t.pumpWidget(app(engine::Builder({.builder = [this, dismissible](engine::BuildContext& c) -> WidgetRef {
      return engine::GestureDetector(
          {.onTap =
               [this, dismissible, ctx = &c] {
                 route = showDialog(
                     [](engine::BuildContext&) {
                       return Dialog({.title = engine::Text("Rename"), .content = engine::Text("Body"), .open = true});
                     },
                     *ctx, {.barrierDismissible = dismissible});
               },
           .behavior = engine::HitTestBehavior::opaque,
           .child = engine::SizedBox({.width = 100, .height = 40})});
    }})));
    t.pumpAndSettle();
    t.tapAt({50, 20});
    t.pumpAndSettle();
  }
};

TEST(ShowDialog, BarrierTapPopsOnlyWhenDismissibleAndTheInPageDialogDrawsOnce) {
  for (const bool dismissible : {true, false}) {
    SCOPED_TRACE(dismissible);
    ShowHarness h;
    h.open(dismissible);
    ASSERT_TRUE(h.route);
    EXPECT_EQ(routes(h.t), 2u) << "the Dialog in the page pushes no route of its own";
    EXPECT_EQ(h.t.findAll(engine::find::text("Rename")).size(), 1u);
    h.t.tapAt({790, 590});
    h.t.pumpAndSettle();
    EXPECT_EQ(h.route->isActive(), !dismissible);
    EXPECT_EQ(h.route->barrierLabel(), "Dismiss");
  }
}

TEST(DialogRoute, BarrierLabelWithoutANavigator) {
  DialogRoute route({}, std::nullopt);
  EXPECT_EQ(route.barrierLabel(), "Dismiss");
}

/// An owner screen of a declarative dialog whose settings a test changes.
struct Owner {
  engine::ValueNotifier<int> version{0};
  bool open = false;
  std::string title = "First";
  int dismissed = 0;
  bool withDismiss = true;
  bool present = true;

  WidgetRef view() {
    return engine::ListenableBuilder({.listenable = &version, .builder = [this](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
      if (!present) return engine::SizedBox::shrink();
      return engine::Column({.children = {engine::Text("Page"),
                                          Dialog({.title = engine::Text(title),
                                                  .content = engine::Text("Body"),
                                                  .open = open,
                                                  .onDismiss = withDismiss ? std::function<void()>([this] {
                                                    ++dismissed;
                                                    open = false;
                                                    version.setValue(version.value() + 1);
                                                  })
                                                                           : std::function<void()>()})}});
    }});
  }
  void change(const std::function<void()>& edit) {
    edit();
    version.setValue(version.value() + 1);
  }
};

TEST(Dialog, DeclarativeDialogKeepsOneRouteThatMirrorsItsOwner) {
  Owner owner;
  engine::WidgetTester t;
  t.pumpWidget(app(owner.view()));
  t.pumpAndSettle();
  EXPECT_EQ(routes(t), 1u);

  owner.change([&] { owner.open = true; });
  owner.change([&] { owner.open = false; });
  owner.change([&] { owner.open = true; });
  t.pumpAndSettle();
  EXPECT_EQ(routes(t), 2u) << "true, false, true in one frame pushes one route";
  EXPECT_EQ(t.findAll(engine::find::text("First")).size(), 1u) << "nothing drawn in place";

  owner.change([&] { owner.title = "Second"; });
  t.pump();
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text("Second"))) << "shown after the frame";

  t.tapAt({790, 590});  // the barrier
  t.pumpAndSettle();
  EXPECT_EQ(owner.dismissed, 1);
  EXPECT_EQ(routes(t), 1u);
  t.pumpAndSettle();
  EXPECT_EQ(owner.dismissed, 1) << "clearing open afterwards changes nothing";

  owner.change([&] { owner.open = true; });
  t.pumpAndSettle();
  ASSERT_EQ(routes(t), 2u);
  owner.change([&] { owner.open = false; });
  t.pumpAndSettle();
  EXPECT_EQ(routes(t), 1u) << "the owner closed it";
  EXPECT_EQ(owner.dismissed, 1) << "without a callback";
}

TEST(Dialog, WithoutOnDismissTheBarrierDoesNotCloseAndDisposalRemovesTheRoute) {
  Owner owner;
  owner.withDismiss = false;
  owner.open = true;
  engine::WidgetTester t;
  t.pumpWidget(app(owner.view()));
  t.pumpAndSettle();
  ASSERT_EQ(routes(t), 2u);
  t.tapAt({790, 590});
  t.pumpAndSettle();
  EXPECT_EQ(routes(t), 2u);

  owner.change([&] { owner.present = false; });
  t.pumpAndSettle();
  EXPECT_EQ(routes(t), 1u);
  EXPECT_EQ(owner.dismissed, 0);
}

/// A screen that owns the text controller of the field in its dialog.
class FieldOwner final : public engine::StatefulWidget {
 public:
  std::unique_ptr<engine::StateBase> createState() const override;
};

class FieldOwnerState final : public engine::State<FieldOwner> {
 public:
  WidgetRef build(engine::BuildContext&) override {
    return Dialog({.title = engine::Text("Invite"),
                   .content = TextField({.controller = &emails_, .autofocus = true}),
                   .open = true,
                   .onDismiss = [] {}});
  }

 private:
  engine::TextEditingController emails_;
};

std::unique_ptr<engine::StateBase> FieldOwner::createState() const { return std::make_unique<FieldOwnerState>(); }

TEST(Dialog, ContentThatPointsIntoItsOwnerLeavesWithTheOwnerNotWithTheClosingRoute) {
  // The field reads its owner's controller. Were it kept for the route's closing
  // animation, the focus leaving it would end its composition in a freed controller.
  engine::ValueNotifier<bool> present{true};
  engine::FocusNode elsewhere("elsewhere");
  engine::WidgetTester t;
  t.pumpWidget(app(engine::Column(
      {.children = {engine::Focus({.focusNode = &elsewhere, .child = engine::SizedBox({.width = 10, .height = 10})}),
                    engine::ListenableBuilder({.listenable = &present,
                                               .builder = [&](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
                                                 if (!present.value()) return engine::SizedBox::shrink();
                                                 return FieldOwner();
                                               }})}})));
  t.pumpAndSettle();
  ASSERT_EQ(routes(t), 2u);
  ASSERT_TRUE(t.exists(engine::find::byType<engine::EditableText>()));
  t.imeCompose("가");
  t.pump();

  present.setValue(false);
  t.pump();
  EXPECT_FALSE(t.exists(engine::find::byType<engine::EditableText>())) << "the owner's field outlived it";
  elsewhere.requestFocus();
  t.pumpAndSettle();
  EXPECT_EQ(routes(t), 1u);
  EXPECT_TRUE(elsewhere.hasFocus());
}

TEST(Dialog, InsideADialogPageItDrawsInPlaceEvenWhenFirstBuiltClosed) {
  engine::ValueNotifier<bool> open(false);
  engine::WidgetTester t;
  std::shared_ptr<DialogRoute> route;
  t.pumpWidget(app(engine::Builder({.builder = [&](engine::BuildContext& c) -> WidgetRef {
    return engine::GestureDetector(
        {.onTap =
             [&, ctx = &c] {
               route = showDialog(
                   [&](engine::BuildContext&) {
                     return engine::ListenableBuilder(
                         {.listenable = &open, .builder = [&](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
                            return Dialog({.title = engine::Text("Inner"), .content = engine::Text("Body"), .open = open.value()});
                          }});
                   },
                   *ctx);
             },
         .behavior = engine::HitTestBehavior::opaque,
         .child = engine::SizedBox({.width = 100, .height = 40})});
  }})));
  t.pumpAndSettle();
  t.tapAt({50, 20});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(engine::find::text("Inner")));
  open.setValue(true);
  t.pumpAndSettle();
  EXPECT_EQ(routes(t), 2u);
  EXPECT_EQ(t.findAll(engine::find::text("Inner")).size(), 1u);
}

WidgetRef panel(WidgetRef content, engine::WidgetList actions) {
  return engine::Center({.child = DialogContent({.title = engine::Text("Title"),
                                                 .content = std::move(content),
                                                 .actions = std::move(actions)})});
}

TEST(DialogContent, ALongBodyScrollsBetweenTheTitleAndTheActions) {
  engine::WidgetTester t({800, 400});
  t.pumpWidget(app(panel(engine::SizedBox({.key = engine::ValueKey(std::string("body")), .height = 2000}),
                         {engine::SizedBox({.key = engine::ValueKey(std::string("ok")), .width = 80, .height = 36})})));
  t.pumpAndSettle();
  const engine::Rect title = t.getRect(engine::find::text("Title"));
  const engine::Rect ok = t.getRect(engine::find::byKey(engine::ValueKey(std::string("ok"))));
  EXPECT_GE(title.top, 0);
  EXPECT_LE(ok.bottom, 400) << "the actions stay on screen";
  EXPECT_GT(ok.top, title.bottom);
}

TEST(DialogContent, ActionsWrapToTheEndAndASpacerMakesOneRow) {
  engine::WidgetTester t;
  engine::WidgetList buttons;
  for (int i = 0; i < 5; ++i)
    buttons.push_back(engine::SizedBox({.key = engine::ValueKey(i), .width = 150, .height = 36}));
  t.pumpWidget(app(panel(engine::Text("Body"), buttons)));
  t.pumpAndSettle();
  const engine::Rect first = t.getRect(engine::find::byKey(engine::ValueKey(0)));
  const engine::Rect last = t.getRect(engine::find::byKey(engine::ValueKey(4)));
  EXPECT_GT(last.top, first.top) << "wider than the panel: wrapped";
  const engine::Rect three = t.getRect(engine::find::byKey(engine::ValueKey(2)));
  EXPECT_NEAR(three.right, last.right, 0.5) << "lines aligned to the end";

  engine::WidgetTester row;
  row.pumpWidget(app(panel(engine::Text("Body"), {engine::Spacer(), engine::SizedBox({.key = engine::ValueKey(9), .width = 80, .height = 36})})));
  row.pumpAndSettle();
  EXPECT_FALSE(row.exists(engine::find::byType<engine::Wrap>()));
  EXPECT_NEAR(row.getRect(engine::find::byKey(engine::ValueKey(9))).right,
              row.getRect(engine::find::byType<DialogContent>()).right - 24, 0.5);
}

}  // namespace tarvik::kit::dialog_test
