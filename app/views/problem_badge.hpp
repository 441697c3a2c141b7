#pragma once

#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_problem_entry.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tarvik::views {

/// How a severity is shown: its mark, its Korean name and its badge tone.
struct TarvikSeverityLook {
  std::string_view mark;
  std::string_view label;
  TarvikAlertTone tone;
};
TarvikSeverityLook tarvikSeverityLook(TarvikProblemSeverity severity);

/// A small toned badge with a dot: filled with the tone's container colour, or outlined
/// on the surface; text and dot in the tone's on-container colour either way.
class TarvikProblemBadge final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string label{};
    TarvikAlertTone tone = TarvikAlertTone::info;
    bool filled = false;
    std::function<void()> onPressed{};
  };
  explicit TarvikProblemBadge(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// "문제 없음 · 저장할 때마다 다시 확인해요", centred.
class TarvikProblemsEmptyState final : public engine::StatelessWidget {
 public:
  explicit TarvikProblemsEmptyState(engine::Key key = {}) : StatelessWidget(key) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
};

}  // namespace tarvik::views
