#pragma once

// The headless frame of the team pages' view tests: the window's dark kit app, a context
// to open dialogs from, settling that runs the loop's work between frames, dark goldens.

#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tarvik::team_test {

inline engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

/// A listenable the test notifies by hand.
class Changes final : public engine::ChangeNotifier {
 public:
  void changed() { notifyListeners(); }
};

class TeamViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
  }
  void TearDown() override {
    tester.pumpWidget(engine::SizedBox({}));
    settle();
  }

  /// Takes the app down, closing every dialog.
  void unmount() {
    tester.pumpWidget(engine::SizedBox({}));
    settle();
  }

  /// Shows `home` in the window's dark app (a shown app keeps its first home: unmount
  /// first to show another); `then` runs with a context below the navigator.
  void mount(std::function<void(engine::BuildContext&)> then, engine::WidgetRef home = {}) {
    engine::BuildContext* inside = nullptr;
    engine::WidgetRef content = engine::ColoredBox({.color = engine::Color(0xFF0D0F12), .child = home});
    tester.pumpWidget(kit::KuvoApp({.home = engine::Builder({.builder = [&inside, content](engine::BuildContext& c) {
                                      inside = &c;
                                      return content;
                                    }}),
                                    .title = "Tarvik IDE",
                                    .theme = views::TarvikTheme::dark(),
                                    .darkTheme = views::TarvikTheme::dark(),
                                    .themeMode = CoreThemeMode::dark}));
    settle();
    if (then && inside) then(*inside);
  }

  /// Runs ready work and frames until both are quiet.
  void settle() {
    // Fixed steps, not settling: a spinner never stops asking for frames.
    for (int i = 0; i < 40; ++i) {
      tester.loop().context().restart();
      tester.loop().context().poll();
      tester.pump(std::chrono::milliseconds(16));
    }
  }

  std::string text(const std::string& key) { return tester.widget<engine::Text>(byKey(key)).props.text; }
  bool shows(const std::string& text) { return tester.exists(engine::find::text(text)); }

  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  engine::WidgetTester tester{engine::Size{900, 640}};
};

}  // namespace tarvik::team_test
