#pragma once

#include "app/knowledge/knowledge_trace_layout.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/scheduler/ticker.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// The timed replay of a trace layout: the question pops up, spokes grow to the seeds one
/// after another, lines grow along the walked hops (level by level breadth-first, one
/// after another depth-first), each node fades in as its line arrives, cross links fade
/// in, then the rank badges pop up. Times are in seconds. Under reduced motion `play`
/// shows the end at once. Notifies on every frame, on `play`, and on a `finish` that
/// changed something.
class KnowledgeTraceMotion final : public engine::ChangeNotifier {
 public:
  using Window = std::pair<double, double>;

  explicit KnowledgeTraceMotion(engine::TickerProvider& tickers);
  ~KnowledgeTraceMotion() override;

  void play(const KnowledgeTraceLayout& layout, int evidenceCount, KnowledgeTraversal traversal);
  void finish();
  /// Moves the shown time forward by `dt`, up to the end; the ticker stops at the end.
  void advance(platform::Duration dt);
  void setReducedMotion(bool reduced) { reducedMotion_ = reduced; }
  bool playing() const;

  double time() const { return time_; }
  double duration() const { return duration_; }
  double linksAt() const { return linksAt_; }
  double badgesAt() const { return badgesAt_; }
  const std::map<std::string, double>& arrivals() const { return arrivals_; }
  const std::map<std::string, Window>& seedWindows() const { return seedWindows_; }
  const std::vector<Window>& hopWindows() const { return hopWindows_; }

  /// Each 0..1.
  double question() const;
  double appear(const std::string& id) const;
  double badge(int rank) const;
  double seedLink(const std::string& id) const;
  double hopProgress(std::size_t index) const;
  double linkFade() const;
  static double windowProgress(const std::optional<Window>& window, double time);

  void dispose() override;

 private:
  void onTick(platform::Duration elapsed);

  std::unique_ptr<engine::Ticker> ticker_;
  double time_ = 0;
  double duration_ = 0;
  platform::Duration lastElapsed_{};
  std::map<std::string, double> arrivals_;
  std::map<std::string, Window> seedWindows_;
  std::vector<Window> hopWindows_;
  double linksAt_ = 0;
  double badgesAt_ = 0;
  bool reducedMotion_ = false;
};

}  // namespace tarvik
