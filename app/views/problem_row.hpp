#pragma once

#include "app/views/problem_badge.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::views {

/// One diagnostic of the problems list: its mark and place (a button that opens it), an
/// optional "빠른 수정" button, the message and the reporting code. On one line when the
/// row is wide enough, stacked otherwise; the whole row opens the problem.
class TarvikProblemRow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikProblemEntry entry{};
    bool selected = false;
    std::function<void()> onOpen{};
    /// None: the problem offers no quick fix.
    std::function<void()> onQuickFix{};
    engine::Key openKey{};
    engine::Key quickFixKey{};
  };
  explicit TarvikProblemRow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The width from which the row keeps to one line, at `scale` (the theme's scaling
  /// times the text scale).
  static double wideThreshold(bool hasQuickFix, bool hasCode, double scale);
  Props props;
};

enum class TarvikServerStatusKind { starting, running, absent, exited };
std::string_view tarvikServerStatusLabel(TarvikServerStatusKind kind);
TarvikAlertTone tarvikServerStatusTone(TarvikServerStatusKind kind);

/// The language server's state ("Dart LS" badge, detail, last restart failure) with its
/// restart button, around the panel's own toolbar (`trailing`).
class TarvikServerStatusLine final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikServerStatusKind kind = TarvikServerStatusKind::starting;
    /// The absence message or the exit code.
    std::optional<std::string> detail{};
    std::optional<std::string> restartFailure{};
    std::function<void()> onRestart{};
    engine::WidgetRef trailing{};
  };
  explicit TarvikServerStatusLine(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  /// The line under the header: "시작 중", "실행 중", "종료됨(코드 …)" or "없음 — …".
  static std::string stateText(TarvikServerStatusKind kind, const std::optional<std::string>& detail);
  Props props;
};

}  // namespace tarvik::views
