// The customer and team pages that scroll long content, each beside its baseline in the
// same run:
// - a wheel step of the members page's roster of 1,000 members, to its painted frame,
//   against the engine's lazy list of the same rows (header, avatar, name and e-mail,
//   role select, last seen, switch) in the same panel;
// - a scroll frame of the apps page with 24 apps, whose cards on screen each hold a live
//   preview (the preview web view over a browser stand-in that delivers page frames),
//   against the same page whose preview builder gives static pictures. The live pages are
//   idle (one frame after loading) or animating (a new frame from every page every frame).
//
// Paragraph layouts are cached process-wide by content; every measured step starts with
// that cache empty, as when rows come into view that were not laid out yet.
#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/customer/apps/customer_projects.hpp"
#include "app/customer/controllers/customer_ide_members_controller.hpp"
#include "app/customer/records/customer_ide_members.hpp"
#include "app/customer/team/customer_ide_members_page.hpp"
#include "app/customer/team/customer_ide_workspace_menu.hpp"
#include "app/customer/team/team_look.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/toggle.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/run/preview/tarvik_preview_web_view.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/services/pointer_event.hpp"
#include "engine/webview/web_view.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/text.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

WidgetRef darkApp(WidgetRef home) {
  return kit::KuvoApp({.home = engine::ColoredBox({.color = engine::Color(0xFF0D0F12u), .child = std::move(home)}),
                       .title = "Tarvik IDE",
                       .theme = views::TarvikTheme::dark(),
                       .darkTheme = views::TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::dark});
}

void prepareLook() {
  views::ensureTarvikFontsRegistered();
  views::registerTarvikIcons();
}

/// Runs ready work and frames for a while: spinners never stop asking for frames.
void settle(engine::WidgetTester& tester, int frames = 40) {
  for (int i = 0; i < frames; ++i) {
    tester.loop().context().restart();
    tester.loop().context().poll();
    tester.pump(16ms);
  }
}

/// One wheel notch per frame at `at`, `steps` down and as many back up, over and over.
void wheelSteps(benchmark::State& state, engine::WidgetTester& tester, engine::Offset at, int steps,
                const std::function<void()>& beforeFrame = {}) {
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::clearTextLayoutCache();
    state.ResumeTiming();
    const bool down = (step++ / steps) % 2 == 0;
    tester.scrollAt(at, {0, down ? engine::kWheelNotchPixels : -engine::kWheelNotchPixels});
    if (beforeFrame) beforeFrame();
    tester.pump(16ms);
  }
}

// ---------------------------------------------------------------------------------------
// The members page's roster of 1,000 members.

constexpr int kMembers = 1'000;
constexpr const char* kAdmin = "u0";
constexpr const char* kWorkspace = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const Microseconds kNow{std::chrono::microseconds(1'760'000'000'000'000)};
const char* const kFamilyNames[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
const char* const kGivenNames[] = {"민아", "서준", "하은", "도윤", "지우", "예준", "수아", "Alex"};

CustomerIdeMembers roster() {
  CustomerIdeMembers snapshot;
  snapshot.workspaceId = kWorkspace;
  snapshot.workspaceName = "본사";
  snapshot.userId = kAdmin;
  snapshot.observedAt = kNow;
  for (int i = 0; i < kMembers; ++i) {
    CustomerIdeMember m;
    m.userId = "u" + std::to_string(i);
    m.role = i % 9 == 0 ? "admin" : "customer";
    m.enabled = i % 13 != 4;
    m.version = 1 + i % 3;
    m.name = std::string(kFamilyNames[i % 8]) + kGivenNames[(i / 8) % 8] + " " + std::to_string(i);
    m.email = "member" + std::to_string(i) + "@example.com";
    if (i % 11 != 10) m.lastSeenAt = kNow - std::chrono::minutes(i * 37);
    for (const auto& [key, label] : kIdeMemberPermissions) m.permissions[std::string(key)] = m.role == "admin" || key == "builder";
    snapshot.members.push_back(std::move(m));
  }
  return snapshot;
}

/// The member calls of the cloud client, answered from one snapshot.
class RosterService final : public UnconfiguredCustomerService {
 public:
  awaitable<CustomerIdeMembers> ideMembers(std::string) override { co_return snapshot; }
  CustomerIdeMembers snapshot = roster();
};

void BM_MembersPageWheelStepOf1000Members(benchmark::State& state) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester({1280, 900});
  RosterService service;
  CustomerIdeMembersController controller(
      service, kWorkspace, kAdmin, [] { return std::optional<std::string>(kAdmin); }, [] { return true; },
      []() -> awaitable<void> { co_return; }, [] { return kNow; });
  tester.pumpWidget(darkApp(CustomerIdeMembersPage({.controller = &controller})));
  settle(tester);
  if (!tester.exists(engine::find::text("본사 · " + std::to_string(kMembers) + "명"))) {
    state.SkipWithError("the roster did not load");
  } else {
    const engine::Rect area = tester.getRect(byKey("ide.members.roster"));
    // The roster's content less its 344-high panel, a notch at a time.
    const int steps = static_cast<int>((39 + 61.0 * kMembers - 344) / engine::kWheelNotchPixels) - 20;
    wheelSteps(state, tester, area.center(), steps);
    state.SetLabel("members page, 1,000 members");
  }
  tester.pumpWidget(engine::SizedBox({}));
  settle(tester, 4);
  controller.dispose();
}
BENCHMARK(BM_MembersPageWheelStepOf1000Members)->Unit(benchmark::kMicrosecond);

/// The roster's row of `m` as the page draws it, for the lazy list.
WidgetRef memberRow(const CustomerIdeMember& m, bool marked) {
  const auto cell = [](double width, WidgetRef child) { return engine::SizedBox({.width = width, .child = std::move(child)}); };
  WidgetRef name = engine::GestureDetector(
      {.onTap = [] {},
       .child = engine::Row(
           {.spacing = 10,
            .children = {engine::SizedBox({.width = 32,
                                           .height = 32,
                                           .child = kit::Avatar({.initials = firstGraphemeOf(m.name), .size = CoreComponentSize::md})}),
                         engine::Expanded({.child = engine::Column(
                                               {.mainAxisSize = engine::MainAxisSize::min,
                                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                .children = {engine::Text({.text = m.name,
                                                                           .style = {.color = kTeamText, .fontSize = 14},
                                                                           .softWrap = false,
                                                                           .overflow = engine::TextOverflow::ellipsis,
                                                                           .maxLines = 1}),
                                                             engine::Text({.text = m.email,
                                                                           .style = {.color = kTeamMuted, .fontSize = 12},
                                                                           .softWrap = false,
                                                                           .overflow = engine::TextOverflow::ellipsis,
                                                                           .maxLines = 1})}})})}})});
  const bool change = m.userId != kAdmin;
  std::function<void(const std::string&)> onRole;
  std::function<void(bool)> onSwitch;
  if (change) {
    onRole = [](const std::string&) {};
    onSwitch = [](bool) {};
  }
  return engine::Container(
      {.height = 61,
       .decoration = engine::BoxDecoration{.color = marked ? engine::Color(0xFF1D2A3F) : engine::Color(0x00000000),
                                           .border = engine::Border{.top = {.color = kTeamBorder, .width = 1}}},
       .child = engine::Row(
           {.crossAxisAlignment = engine::CrossAxisAlignment::center,
            .children = {engine::Expanded({.child = std::move(name)}),
                         cell(162, engine::Padding({.padding = engine::EdgeInsets{.right = 16},
                                                    .child = kit::Select<std::string>(
                                                        {.items = {{.value = "admin", .label = "Admin"}, {.value = "customer", .label = "고객"}},
                                                         .value = m.role,
                                                         .size = CoreSelectSize::sm,
                                                         .enabled = change,
                                                         .onChanged = std::move(onRole)})})),
                         cell(112, engine::GestureDetector(
                                       {.onTap = [] {}, .child = teamText(customerIdeLastSeen(m.lastSeenAt, kNow), kTeamMuted, {}, 13)})),
                         cell(72, engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                 .child = kit::Toggle({.value = m.enabled && !m.blocked,
                                                                       .onChanged = std::move(onSwitch),
                                                                       .size = CoreComponentSize::sm})}))}})});
}

void BM_Baseline_LazyListOfTheSame1000Rows(benchmark::State& state) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester({1280, 900});
  const CustomerIdeMembers snapshot = roster();
  WidgetRef header = engine::SizedBox(
      {.height = 39,
       .child = engine::Row({.children = {engine::Expanded({.child = teamText("이름", kTeamMuted, {}, 12)}),
                                          engine::SizedBox({.width = 162, .child = teamText("역할", kTeamMuted, {}, 12)}),
                                          engine::SizedBox({.width = 112, .child = teamText("마지막 접속", kTeamMuted, {}, 12)}),
                                          engine::SizedBox({.width = 72, .child = teamText("사용", kTeamMuted, {}, 12)})}})});
  // The page's roster panel, 856 wide beside the inspector at this width.
  WidgetRef list = engine::Container(
      {.key = engine::ValueKey(std::string("roster")),
       .width = 856,
       .height = 344,
       .padding = engine::EdgeInsets{.left = 16, .right = 16},
       .decoration = engine::BoxDecoration{.color = kTeamPanel,
                                           .border = engine::Border::all(kTeamBorder),
                                           .borderRadius = engine::BorderRadius::circular(12)},
       .child = engine::ListView({.itemExtentBuilder = [](int i) { return i == 0 ? 39.0 : 61.0; },
                                  .itemCount = kMembers + 1,
                                  .itemBuilder = [&snapshot, header](engine::BuildContext&, int i) -> WidgetRef {
                                    if (i == 0) return header;
                                    const CustomerIdeMember& m = snapshot.members[static_cast<std::size_t>(i - 1)];
                                    return memberRow(m, m.userId == kAdmin);
                                  }})});
  tester.pumpWidget(darkApp(engine::Align({.alignment = engine::Alignment::topLeft(),
                                           .child = engine::Padding({.padding = engine::EdgeInsets::all(24), .child = list})})));
  settle(tester);
  const int steps = static_cast<int>((39 + 61.0 * kMembers - 344) / engine::kWheelNotchPixels) - 20;
  wheelSteps(state, tester, tester.getRect(byKey("roster")).center(), steps);
  state.SetLabel("ListView of the same rows, built lazily");
}
BENCHMARK(BM_Baseline_LazyListOfTheSame1000Rows)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// The apps page with 24 apps.

constexpr int kApps = 24;
constexpr int kPageWidth = 393;
constexpr int kPageHeight = 852;

/// A page of a shop app: a coloured bar, a photo block and rows of cards; `shade` tints
/// it, so that successive frames differ.
std::shared_ptr<const std::vector<std::uint32_t>> pagePixels(std::uint32_t shade) {
  auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(kPageWidth) * kPageHeight);
  for (int y = 0; y < kPageHeight; ++y) {
    for (int x = 0; x < kPageWidth; ++x) {
      std::uint32_t c = 0xFFF7F8FAu;
      if (y < 96) {
        c = 0xFF3182F6u;
      } else if (y < 300) {
        c = 0xFF000000u | ((0x60u + static_cast<std::uint32_t>(x) / 4) << 16) | ((0x90u + static_cast<std::uint32_t>(y) / 8) << 8) | 0xA0u;
      } else if ((y - 300) % 110 < 96 && x > 16 && x < kPageWidth - 16) {
        c = (y - 300) % 110 < 24 && x < 200 ? 0xFF1B2A44u : 0xFFFFFFFFu;
      }
      (*pixels)[static_cast<std::size_t>(y) * kPageWidth + static_cast<std::size_t>(x)] = c ^ (shade & 0x000F0F0Fu);
    }
  }
  return pixels;
}

/// A browser stand-in that keeps track of the pages alive, so that the benchmark can play
/// their frames.
class LivePages final : public platform::webview::WebViewFactory {
 public:
  class Page final : public platform::webview::FakeWebViewController {
   public:
    explicit Page(std::set<Page*>& live) : live_(live) { live_.insert(this); }
    ~Page() override { live_.erase(this); }
    /// Loaded, and no frame shown yet.
    bool firstFramePending = true;

   private:
    std::set<Page*>& live_;
  };

  std::unique_ptr<platform::webview::WebViewController> createController() override {
    return std::make_unique<Page>(live);
  }

  /// Every page that has not shown a frame yet gets one; with `animating`, every page.
  void deliver(bool animating) {
    ++sequence;
    for (Page* page : live) {
      if (!page->initialised) continue;
      if (!animating && !page->firstFramePending) continue;
      page->firstFramePending = false;
      page->emitFrame({.width = kPageWidth, .height = kPageHeight, .pixels = frames[sequence % 2], .sequence = sequence});
    }
  }

  std::set<Page*> live;
  std::uint64_t sequence = 0;
  const std::shared_ptr<const std::vector<std::uint32_t>> frames[2] = {pagePixels(0), pagePixels(0x00050505u)};
};

CustomerProject shopApp(int i) {
  CustomerProject project;
  project.id = "p" + std::to_string(i);
  project.name = "가게 앱 " + std::to_string(i + 1);
  project.previewUrl = "https://preview.example.com/apps/" + project.id;
  const platform::WallTime base = platform::WallTime(std::chrono::seconds(1'760'000'000)) - std::chrono::hours(24 * 30);
  project.revisions = {{.id = project.id + "-r1", .label = "기본 앱", .createdAt = base},
                       {.id = project.id + "-r2", .label = "메뉴판 색 바꾸기", .createdAt = base + std::chrono::hours(i)}};
  project.currentRevisionId = project.revisions.back().id;
  if (i % 3 == 0) {
    project.shareUrl = "https://share.example.com/" + project.id;
    project.shareExpiresAt = platform::WallTime(std::chrono::seconds(1'760'000'000)) + std::chrono::hours(36);
  }
  return project;
}

void appsPageScroll(benchmark::State& state, CustomerPreviewBuilder previewBuilder, const std::function<void()>& beforeFrame,
                    const std::function<void()>& afterScrolling = {}) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester({1280, 800});
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  CustomerSnapshot snapshot;
  snapshot.account.email = "owner@example.com";
  snapshot.account.displayName = "민아";
  for (int i = 0; i < kApps; ++i) snapshot.projects.push_back(shopApp(i));
  controller->setSnapshot(std::move(snapshot));
  tester.pumpWidget(darkApp(CustomerProjects({.controller = controller.get(),
                                              .home = false,
                                              .onNewApp = [] {},
                                              .onOpen = [](const CustomerProject&) {},
                                              .onShare = [](const CustomerProject&) {},
                                              .previewBuilder = std::move(previewBuilder)})));
  for (int i = 0; i < 40; ++i) {
    if (beforeFrame) beforeFrame();
    settle(tester, 1);
  }
  // From the top to the bottom of the cards in notches, and back.
  wheelSteps(state, tester, {640, 400}, 40, beforeFrame);
  if (afterScrolling) afterScrolling();
  tester.pumpWidget(engine::SizedBox({}));
  settle(tester, 4);
}

void liveApps(benchmark::State& state, bool animating) {
  LivePages pages;
  appsPageScroll(
      state,
      [&pages](const std::string& url, int reload) -> WidgetRef {
        return TarvikPreviewWebView({.url = url,
                                     .reloadGeneration = reload,
                                     .factory = &pages,
                                     .surface = [](platform::webview::WebViewController& c) -> WidgetRef {
                                       return engine::WebView({.controller = &c});
                                     }});
      },
      [&pages, animating] { pages.deliver(animating); },
      [&state, &pages] { state.counters["live_pages"] = static_cast<double>(pages.live.size()); });
  state.SetLabel(animating ? "apps page, live previews, every page animating" : "apps page, live previews, pages idle");
}

void BM_AppsPageScrollFrameLivePreviewsIdle(benchmark::State& state) { liveApps(state, false); }
BENCHMARK(BM_AppsPageScrollFrameLivePreviewsIdle)->Unit(benchmark::kMicrosecond);
void BM_AppsPageScrollFrameLivePreviewsAnimating(benchmark::State& state) { liveApps(state, true); }
BENCHMARK(BM_AppsPageScrollFrameLivePreviewsAnimating)->Unit(benchmark::kMicrosecond);

void BM_Baseline_AppsPageScrollFrameStaticPictures(benchmark::State& state) {
  const auto pixels = pagePixels(0);
  const engine::Image picture = engine::Image::fromPixels(kPageWidth, kPageHeight, pixels->data(), kPageWidth * 4);
  appsPageScroll(
      state,
      [picture](const std::string&, int) -> WidgetRef {
        return engine::RawImage({.config = {.image = picture, .fit = engine::BoxFit::fill}});
      },
      {});
  state.SetLabel("the same page, static pictures");
}
BENCHMARK(BM_Baseline_AppsPageScrollFrameStaticPictures)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
