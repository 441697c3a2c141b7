// Drags spoken to a screen reader: the tree published on the desktop's accessibility bus
// of the test's own, a reader listening for announcements, and a pointer drag of the
// kit's drag item onto its drop zone, or of a card on the program's task board.

#include "app/main_window/renewal_board.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/views/tarvik_icons.hpp"

#include "app/design/components/components/infra/drag_item.hpp"
#include "app/design/components/components/infra/drag_overlay.hpp"
#include "app/design/components/components/infra/drag_scope.hpp"
#include "app/design/components/components/infra/drop_zone.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/localizations.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "engine/window/semantics_publisher.hpp"
#include "platform/atspi/atspi_bridge.hpp"
#include "platform/atspi/atspi_test_support.hpp"
#include "platform/dbus/dbus_test_support.hpp"
#include "runner/program_test_support.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik::runner {
namespace {

using namespace std::chrono_literals;
using engine::WidgetRef;

const CoreDragId kItem{"item"};
const CoreDragId kZone{"zone"};
const engine::Key kItemBox = engine::ValueKey("item-box");

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScreenReaderDrag, PickingUpMovingOverATargetAndDroppingAreSpokenInTheKitsLanguage) {
  platform::dbus_testing::PrivateSessionBus bus;
  platform::atspi_testing::AccessibilityService service;
  kit::DragScopeController controller;
  engine::WidgetTester t;
  // As the window host does: announcements are heard while the tree is published.
  engine::SemanticsPublisher publisher(
      t.binding(), t.loop().executor(), [] { return engine::WindowPlacement{.title = "Tarvik", .size = {800, 600}}; },
      [&t](bool publishing) {
        engine::MediaQueryData media;
        media.supportsAnnounce = publishing;
        t.host().setMedia(media);
      });
  publisher.start();

  WidgetRef scene = engine::Stack({.children = {
      engine::Positioned({.left = 20, .top = 80, .child = kit::DropZone({.id = kZone,
          .builder = [](engine::BuildContext&, const CoreDropZoneDetails&, const WidgetRef&) {
            return engine::ColoredBox({.color = engine::Color(0xFFDDDDDD), .child = engine::SizedBox({.width = 200, .height = 60})});
          }})}),
      engine::Positioned({.left = 20, .top = 20, .child = kit::DragItem({.id = kItem,
          .child = engine::ColoredBox({.color = engine::Color(0xFF888888),
                                       .child = engine::SizedBox({.key = kItemBox, .width = 100, .height = 40})})})}),
      kit::DragOverlay({.builder = [](engine::BuildContext&, const CoreDragSession&) {
        return engine::SizedBox({.width = 100, .height = 40});
      }}),
  }});
  auto entry = std::make_shared<engine::OverlayEntry>([&](engine::BuildContext&) {
    return kit::DragScope({.controller = &controller, .child = scene});
  });
  t.pumpWidget(engine::Localizations({.locale = engine::Locale("ko"),
                                      .delegates = {std::make_shared<kit::KuvoLocalizationsDelegate>()},
                                      .child = engine::Overlay({.initialEntries = {entry}})}));
  t.pump();

  // A screen reader starts and listens for announcements.
  service.setScreenReaderEnabled(true);
  ASSERT_TRUE(t.runAsync([&] { return publisher.publishing(); }, 20s));
  auto connected = t.loop().runUntilComplete(platform::DbusConnection::connect(t.loop().executor(), service.busAddress()));
  auto reader = std::get<std::shared_ptr<platform::DbusConnection>>(std::move(connected));
  std::vector<std::string> heard;
  auto listening = reader->subscribe({"", "", "org.a11y.atspi.Event.Object", "Announcement"},
                                     [&](const platform::DbusSignal& s) {
                                       GVariant* any = nullptr;
                                       g_variant_get_child(s.parameters.get(), 3, "v", &any);
                                       heard.push_back(g_variant_get_string(any, nullptr));
                                       g_variant_unref(any);
                                     });
  t.loop().runUntilComplete(reader->call(
      {"org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
       platform::DbusVariant::adopt(g_variant_new("(s@ass)", "object:announcement", g_variant_new_strv(nullptr, 0), ""))}));
  ASSERT_TRUE(t.runAsync([&] { return publisher.bridge().wants("object:announcement"); }, 20s));
  t.pump();

  auto drag = t.startGesture(t.getCenter(engine::find::byKey(kItemBox)));
  drag.moveBy({0, 3});
  drag.moveBy({0, 20});
  t.pump();
  drag.moveBy({0, 30});
  t.pump();
  drag.up();
  t.pump();
  EXPECT_TRUE(t.runAsync([&] { return heard.size() >= 3; }, 20s));
  EXPECT_EQ(heard, (std::vector<std::string>{"집었어요.", "드롭 대상 위예요.", "놓았어요."}));
}

// The program's task board, as its window shows it, with the service's own reader
// listening: a card dragged above its neighbour is picked up, over a target, dropped.
TEST(ScreenReaderDrag, ACardDraggedOnTheTaskBoardIsSpokenToTheReader) {
  namespace pt = program_testing;
  platform::dbus_testing::PrivateSessionBus bus;
  platform::atspi_testing::AccessibilityService service;
  views::registerTarvikIcons();
  engine::WidgetTester t({1280, 560});
  engine::SemanticsPublisher publisher(
      t.binding(), t.loop().executor(), [] { return engine::WindowPlacement{.title = "Tarvik", .size = {1280, 560}}; },
      [&t](bool publishing) {
        engine::MediaQueryData media;
        media.supportsAnnounce = publishing;
        t.host().setMedia(media);
      });
  publisher.start();
  auto card = [](std::string id, std::string title, std::string status) {
    return RenewalSession{.id = std::move(id), .projectPath = "/home/dev/apps/shop", .projectName = "shop",
                          .title = std::move(title), .status = std::move(status)};
  };
  const std::vector<RenewalSession> sessions{card("c-1", "주문 목록 무한 스크롤", "실행 중"),
                                             card("c-2", "Deploy preview links", "실행 중")};
  int reorders = 0;
  t.pumpWidget(kit::KuvoApp({.home = RenewalTaskBoard({.sessions = sessions,
                                                        .visible = sessions,
                                                        .onReorder = [&](int, std::vector<std::string>) { ++reorders; }}),
                             .theme = RenewalTokens::theme(),
                             .darkTheme = RenewalTokens::theme(),
                             .themeMode = CoreThemeMode::dark,
                             .supportedLocales = {engine::Locale("ko")}}));
  t.pumpAndSettle();

  service.setScreenReaderEnabled(true);
  ASSERT_TRUE(t.runAsync([&] { return publisher.publishing(); }, 20s));
  char folder[] = "/tmp/tarvik-board-reader-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const pt::fs::path heard = pt::fs::path(folder) / "heard.txt";
  const pt::fs::path reader = pt::fs::path(TARVIK_RUNNER_SOURCE_DIR) / "testdata" / "atspi_reader.py";
  pt::ChildGuard listening{pt::spawn({"/usr/bin/python3", reader.string(), "listen", "60", "object:announcement"}, {}, heard)};
  ASSERT_GT(listening.pid, 0);
  ASSERT_TRUE(t.runAsync([&] { return publisher.bridge().wants("object:announcement"); }, 30s)) << contents(heard);
  t.pump();

  auto cardOf = [](const RenewalSession& s) {
    return engine::find::byKey(engine::ValueKey("renewal.card." + renewalSessionCardId(s)));
  };
  const double up = t.getCenter(cardOf(sessions[0])).dy - t.getCenter(cardOf(sessions[1])).dy - 30;
  auto drag = t.startGesture(t.getCenter(cardOf(sessions[1])));
  t.pump(std::chrono::milliseconds(16));
  for (int i = 1; i <= 8; ++i) {
    drag.moveBy({0, up / 8});
    t.pump(std::chrono::milliseconds(16));
  }
  drag.up();
  t.pumpAndSettle();
  EXPECT_EQ(reorders, 1);

  std::vector<std::string> said;
  EXPECT_TRUE(t.runAsync(
      [&] {
        said.clear();
        std::istringstream lines(contents(heard));
        for (std::string line; std::getline(lines, line);) {
          const auto event = nlohmann::json::parse(line, nullptr, false);
          if (!event.is_discarded() && event.value("type", "") == "object:announcement" && event["data"].is_string())
            said.push_back(event["data"].get<std::string>());
        }
        return said.size() >= 3;
      },
      20s))
      << contents(heard);
  EXPECT_EQ(said, (std::vector<std::string>{"집었어요.", "드롭 대상 위예요.", "놓았어요."})) << contents(heard);
  std::error_code ec;
  pt::fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace tarvik::runner
