#include "app/design/core/layout/core_dialog_actions_stretch.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include <algorithm>

namespace tarvik {

namespace {

constexpr double kLineTolerance = 1e-6;

/// The widths of one line's buttons; `natural` and `floored` hold the line's values.
std::vector<double> resolveLine(const std::vector<double>& natural,
                                const std::vector<double>& floored, double floorShare, double gap,
                                double width) {
  const std::size_t m = natural.size();
  const double gaps = static_cast<double>(m - 1) * gap;
  double flooredSum = 0;
  for (const double f : floored) flooredSum += f;
  const bool slack = gaps + flooredSum < width;

  std::vector<double> widths(m, floorShare);
  std::vector<bool> fixed(m, false);
  if (!slack) {
    for (std::size_t k = 0; k < m; ++k) {
      if (natural[k] > floorShare) {
        fixed[k] = true;
        widths[k] = natural[k];
      }
    }
  }
  while (true) {
    std::size_t unfixed = 0;
    double fixedWidth = 0;
    for (std::size_t k = 0; k < m; ++k) {
      if (fixed[k]) {
        fixedWidth += widths[k];
      } else {
        ++unfixed;
      }
    }
    if (unfixed == 0) break;
    const double room = (width - gaps) - fixedWidth - floorShare * static_cast<double>(unfixed);
    const double extra = slack || floorShare > 0 ? room / static_cast<double>(unfixed) : 0.0;
    const double target = floorShare + extra;
    double excess = 0;
    std::vector<bool> tookNatural(m, false);
    for (std::size_t k = 0; k < m; ++k) {
      if (fixed[k]) continue;
      if (natural[k] <= target) {
        widths[k] = target;
      } else {
        widths[k] = natural[k];
        excess += natural[k] - target;
        tookNatural[k] = true;
      }
    }
    if (excess > 0) {
      for (std::size_t k = 0; k < m; ++k) fixed[k] = fixed[k] || tookNatural[k];
    } else {
      break;
    }
  }
  return widths;
}

}  // namespace

std::string CoreDialogStretchAction::toString() const {
  return "CoreDialogStretchAction(" + coreDoubleText(minWidth) + ", " + coreDoubleText(maxWidth) +
         ")";
}

std::string CoreDialogStretchCell::toString() const {
  return "CoreDialogStretchCell(line " + std::to_string(line) + ", " + coreDoubleText(x) + ", " +
         coreDoubleText(width) + ")";
}

std::vector<CoreDialogStretchCell> CoreDialogActionsStretch::place(
    std::span<const CoreDialogStretchAction> actions, double gap, double width) {
  const std::size_t n = actions.size();
  if (n == 0) return {};
  const double floorShare =
      std::max((width - static_cast<double>(n - 1) * gap) / static_cast<double>(n), 0.0);
  std::vector<double> natural(n);
  std::vector<double> floored(n);
  for (std::size_t i = 0; i < n; ++i) {
    natural[i] = std::min(actions[i].maxWidth, std::max(actions[i].minWidth, width));
    floored[i] = std::max(natural[i], floorShare);
  }

  std::vector<CoreDialogStretchCell> cells;
  cells.reserve(n);
  int line = 0;
  for (std::size_t start = 0; start < n; ++line) {
    std::size_t end = start + 1;
    double used = floored[start];
    while (end < n && used + gap + floored[end] <= width + kLineTolerance) {
      used += gap + floored[end];
      ++end;
    }
    const std::vector<double> lineNatural(natural.begin() + start, natural.begin() + end);
    const std::vector<double> lineFloored(floored.begin() + start, floored.begin() + end);
    const std::vector<double> widths =
        resolveLine(lineNatural, lineFloored, floorShare, gap, width);
    double total = static_cast<double>(widths.size() - 1) * gap;
    for (const double w : widths) total += w;
    double x = width - total;
    for (const double w : widths) {
      cells.push_back({.line = line, .x = x, .width = w});
      x += w + gap;
    }
    start = end;
  }
  return cells;
}

}  // namespace tarvik
