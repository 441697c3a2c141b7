#include "app/knowledge/knowledge_trace_motion.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik {

namespace {

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

KnowledgeTraceMotion::KnowledgeTraceMotion(engine::TickerProvider& tickers)
    : ticker_(tickers.createTicker([this](platform::Duration elapsed) { onTick(elapsed); })) {}

KnowledgeTraceMotion::~KnowledgeTraceMotion() {
  if (!disposed()) dispose();
}

void KnowledgeTraceMotion::dispose() {
  ticker_.reset();
  engine::ChangeNotifier::dispose();
}

bool KnowledgeTraceMotion::playing() const { return ticker_ && ticker_->isActive(); }

void KnowledgeTraceMotion::play(const KnowledgeTraceLayout& layout, int evidenceCount, KnowledgeTraversal traversal) {
  arrivals_.clear();
  seedWindows_.clear();
  hopWindows_.clear();
  double seedsEnd = 0.25;
  const auto seeds = layout.seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const double start = 0.15 + 0.07 * static_cast<double>(i);
    const double end = start + 0.3;
    seedWindows_[seeds[i].node.id] = {start, end};
    arrivals_[seeds[i].node.id] = end;
    seedsEnd = std::max(seedsEnd, end);
  }
  const auto reached = static_cast<std::size_t>(std::count_if(
      layout.shownHops.begin(), layout.shownHops.end(), [](const KnowledgeHop& hop) { return hop.reached.has_value(); }));
  const double step = reached == 0 ? 0.22 : std::min(3.0 / static_cast<double>(reached), 0.22);
  double end = seedsEnd;
  std::map<int, int> earlierAtDepth;
  for (std::size_t k = 0; k < layout.shownHops.size(); ++k) {
    const KnowledgeHop& hop = layout.shownHops[k];
    if (!hop.reached) break;
    double start = 0;
    if (traversal == KnowledgeTraversal::dfs) {
      start = seedsEnd + 0.1 + static_cast<double>(k) * step;
    } else {
      const int m = earlierAtDepth[hop.depth]++;
      start = seedsEnd + 0.1 + (hop.depth - 1) * 0.55 + std::min(m * 0.045, 0.35);
    }
    hopWindows_.emplace_back(start, start + 0.4);
    arrivals_[*hop.reached] = start + 0.4;
    end = std::max(end, start + 0.4);
  }
  linksAt_ = end + 0.1;
  badgesAt_ = end + 0.2;
  duration_ = badgesAt_ + std::max(evidenceCount - 1, 0) * 0.07 + 0.25;

  if (ticker_) ticker_->stop();
  lastElapsed_ = {};
  if (reducedMotion_) {
    time_ = duration_;
  } else {
    time_ = 0;
    if (ticker_) ticker_->start();
  }
  notifyListeners();
}

void KnowledgeTraceMotion::finish() {
  const bool changed = playing() || time_ < duration_;
  if (ticker_) ticker_->stop();
  time_ = duration_;
  if (changed) notifyListeners();
}

void KnowledgeTraceMotion::onTick(platform::Duration elapsed) {
  advance(elapsed - lastElapsed_);
  lastElapsed_ = elapsed;
}

void KnowledgeTraceMotion::advance(platform::Duration dt) {
  time_ = std::min(duration_, time_ + std::chrono::duration<double>(dt).count());
  if (time_ >= duration_ && ticker_ && ticker_->isActive()) ticker_->stop();
  notifyListeners();
}

double KnowledgeTraceMotion::question() const { return clamp01(time_ / 0.25); }

double KnowledgeTraceMotion::appear(const std::string& id) const {
  const auto found = arrivals_.find(id);
  if (found == arrivals_.end()) return 1;
  return clamp01((time_ - found->second + 0.18) / 0.18);
}

double KnowledgeTraceMotion::badge(int rank) const { return clamp01((time_ - badgesAt_ - (rank - 1) * 0.07) / 0.22); }

double KnowledgeTraceMotion::windowProgress(const std::optional<Window>& window, double time) {
  if (!window) return 1;
  return clamp01((time - window->first) / (window->second - window->first));
}

double KnowledgeTraceMotion::seedLink(const std::string& id) const {
  const auto found = seedWindows_.find(id);
  return windowProgress(found == seedWindows_.end() ? std::nullopt : std::optional<Window>(found->second), time_);
}

double KnowledgeTraceMotion::hopProgress(std::size_t index) const {
  if (index < hopWindows_.size()) return windowProgress(hopWindows_[index], time_);
  return linkFade();
}

double KnowledgeTraceMotion::linkFade() const { return clamp01((time_ - linksAt_) / 0.3); }

}  // namespace tarvik
