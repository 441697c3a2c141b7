#pragma once

// What the knowledge view tests share: the app frame at a theme and text scale, tickers
// on the tester's scheduler, and key finders.

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/knowledge/views/knowledge_palette.hpp"
#include "app/main_window/renewal_look.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scheduler/ticker.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tarvik::knowledge_views_test {

inline engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

/// `child` in the kit's app at the given text scale, on the knowledge views' fixed dark
/// palette and in the main window's theme, which is dark only.
inline engine::WidgetRef app(engine::WidgetRef child, double textScale = 1.0) {
  const kit::ThemeData& theme = RenewalTokens::theme();
  return kit::KuvoApp(
      {.home = engine::ColoredBox(
           {.color = KnowledgePalette::background,
            .child = engine::Builder({.builder = [child, textScale](engine::BuildContext& context) -> engine::WidgetRef {
              auto media = engine::MediaQuery::of(context);
              media.textScaleFactor = textScale;
              return engine::MediaQuery({.data = media, .child = child});
            }})}),
       .theme = theme,
       .darkTheme = theme,
       .themeMode = CoreThemeMode::dark});
}

/// Rebuilds what `live` builds whenever `rebuild` is called: the app keeps its home once
/// built, so tests that change the props of a mounted view go through one of these.
class Rebuilder final : public engine::ChangeNotifier {
 public:
  void rebuild() { notifyListeners(); }
  engine::WidgetRef live(std::function<engine::WidgetRef()> build) {
    return engine::ListenableBuilder(
        {.listenable = this, .builder = [build = std::move(build)](engine::BuildContext&, const engine::WidgetRef&) {
           return build();
         }});
  }
};

inline std::string goldenPath(const std::string& name, double textScale) {
  return std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (textScale > 1 ? "_125" : "") + ".png";
}

/// A breadth-first answer: two seeds, a walk three levels deep from "Auth", a cross link
/// and three evidence items, 12 of 340 graph nodes visited.
inline KnowledgeTrace sampleTrace() {
  KnowledgeTrace trace;
  trace.question = "로그인 세션이 만료되면 어떻게 돼?";
  trace.terms = {"로그인", "세션", "만료"};
  trace.missing = {"sso", "saml"};
  trace.seeds = {"auth", "session"};
  trace.nodes = {
      {.id = "auth", .label = "Auth", .kind = KnowledgeNodeKind::page, .sourceFile = "docs/auth.md", .score = 2},
      {.id = "session", .label = "세션 관리", .kind = KnowledgeNodeKind::heading, .sourceFile = "docs/auth.md", .line = 12, .score = 1.5},
      {.id = "login", .label = "Login flow", .kind = KnowledgeNodeKind::heading, .distance = 1, .sourceFile = "docs/auth.md", .line = 30, .parent = "auth"},
      {.id = "expiry", .label = "세션 만료 처리", .kind = KnowledgeNodeKind::rationale, .distance = 2, .sourceFile = "docs/auth.md", .line = 44, .score = 1, .parent = "login"},
      {.id = "token", .label = "refresh_token.dart", .kind = KnowledgeNodeKind::code, .distance = 3, .sourceFile = "lib/auth/refresh_token.dart", .line = 8, .parent = "expiry"},
      {.id = "cookie", .label = "쿠키 정책", .kind = KnowledgeNodeKind::Concept, .distance = 1, .parent = "session"},
      {.id = "signup", .label = "회원 가입", .kind = KnowledgeNodeKind::heading, .distance = 1, .sourceFile = "docs/auth.md", .line = 60, .parent = "auth"},
      {.id = "idle", .label = "유휴 시간 제한", .kind = KnowledgeNodeKind::Concept, .distance = 1, .score = 0.5, .parent = "session"},
  };
  trace.hops = {
      {.source = "auth", .target = "login", .relation = "contains", .depth = 1, .reached = "login"},
      {.source = "session", .target = "cookie", .relation = "mentions", .depth = 1,
       .confidence = KnowledgeConfidence::inferred, .reached = "cookie"},
      {.source = "auth", .target = "signup", .relation = "contains", .depth = 1, .reached = "signup"},
      {.source = "session", .target = "idle", .relation = "mentions", .depth = 1, .reached = "idle"},
      {.source = "login", .target = "expiry", .relation = "contains", .depth = 2, .reached = "expiry"},
      {.source = "expiry", .target = "token", .relation = "references", .depth = 3,
       .confidence = KnowledgeConfidence::ambiguous, .reached = "token"},
      {.source = "session", .target = "expiry", .relation = "mentions", .depth = 2},
  };
  trace.evidence = {
      {.rank = 1, .nodeId = "expiry", .label = "세션 만료 처리", .kind = KnowledgeNodeKind::rationale,
       .sourceFile = "docs/auth.md", .line = 44, .endLine = 52,
       .excerpt = "세션이 만료되면 refresh token 으로 한 번 다시 시도하고, 실패하면 로그인 화면으로 돌아갑니다.",
       .truncated = true, .terms = {"세션", "만료"}, .via = {"auth", "login", "expiry"}},
      {.rank = 2, .nodeId = "session", .label = "세션 관리", .kind = KnowledgeNodeKind::heading,
       .sourceFile = "docs/auth.md", .line = 12, .excerpt = "세션은 30분 동안 유지됩니다.", .terms = {"세션"},
       .via = {"session"}},
      {.rank = 3, .nodeId = "token", .label = "refresh_token.dart", .kind = KnowledgeNodeKind::code,
       .sourceFile = "lib/auth/refresh_token.dart", .line = 8, .via = {"auth", "ghost", "token"}},
  };
  trace.visited = 12;
  trace.graphSize = 340;
  return trace;
}

class Tickers final : public engine::TickerProvider {
 public:
  explicit Tickers(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  std::unique_ptr<engine::Ticker> createTicker(engine::Ticker::TickCallback onTick) override {
    return std::make_unique<engine::Ticker>(scheduler_, std::move(onTick));
  }

 private:
  engine::Scheduler& scheduler_;
};

}  // namespace tarvik::knowledge_views_test
