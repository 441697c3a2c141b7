#include "app/knowledge/views/knowledge_trace_view.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/knowledge/views/knowledge_canvas.hpp"
#include "app/knowledge/views/knowledge_palette.hpp"
#include "app/knowledge/views/knowledge_view_key.hpp"
#include "app/main_window/renewal_look.hpp"
#include "engine/animation/curves.hpp"
#include "engine/painting/paint.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik {

namespace {

using engine::Offset;
using engine::Size;
using engine::WidgetRef;

const KnowledgeTraceNode* nodeWithId(const KnowledgeTrace& trace, const std::string& id) {
  const auto found = std::find_if(trace.nodes.begin(), trace.nodes.end(), [&](const auto& n) { return n.id == id; });
  return found == trace.nodes.end() ? nullptr : &*found;
}

// Strokes from `a` to `b`, solid, or in dashes of `dash` with gaps of 5 (4 for dots).
void strokeLine(engine::Canvas& canvas, Offset a, Offset b, const engine::Paint& paint, std::optional<double> dash) {
  if (!dash) {
    canvas.drawLine(a, b, paint);
    return;
  }
  const double length = (b - a).distance();
  if (length < 0.5) return;
  const double gap = *dash >= 3 ? 5 : 4;
  const Offset u = (b - a) / length;
  // One stroke of all dashes: they lie too far apart to share a pixel, so this draws the
  // same as a stroke per dash.
  engine::Path dashes;
  for (double t = 0; t < length; t += *dash + gap) {
    const Offset from = a + u * t;
    const Offset to = a + u * std::min(t + *dash, length);
    dashes.moveTo(from.dx, from.dy);
    dashes.lineTo(to.dx, to.dy);
  }
  canvas.drawPath(dashes, paint);
}

std::optional<double> dashOf(KnowledgeConfidence confidence) {
  switch (confidence) {
    case KnowledgeConfidence::extracted:
      return std::nullopt;
    case KnowledgeConfidence::inferred:
      return 6.0;
    case KnowledgeConfidence::ambiguous:
      return 2.0;
  }
  return std::nullopt;
}

engine::Paint roundStroke(engine::Color color, double width) {
  engine::Paint paint = engine::Paint::stroke(color, width);
  paint.strokeCap = engine::StrokeCap::round;
  return paint;
}

class TraceEdges final : public engine::CustomPainter {
 public:
  TraceEdges(const KnowledgeTraceLayout& layout, const KnowledgeTraceMotion& motion,
             std::optional<std::set<std::string>> chain)
      : layout_(layout), motion_(motion), chain_(std::move(chain)) {}

  void paint(engine::Canvas& canvas, Size) const override {
    for (const KnowledgeTraceSlot& seed : layout_.seeds()) {
      const double p = motion_.seedLink(seed.node.id);
      if (p <= 0) continue;
      const bool lit = !chain_ || chain_->contains(seed.node.id);
      strokeLine(canvas, layout_.center, Offset::lerp(layout_.center, seed.at, p),
                 roundStroke(KnowledgePalette::accent.withOpacity(lit ? 0.75 : 0.2), 1.5), 6.0);
    }
    for (std::size_t i = 0; i < layout_.shownHops.size(); ++i) {
      const KnowledgeHop& hop = layout_.shownHops[i];
      const std::optional<double> dash = dashOf(hop.confidence);
      if (!hop.reached) {
        const double f = motion_.linkFade();
        const auto source = layout_.positions.find(hop.source);
        const auto target = layout_.positions.find(hop.target);
        if (f <= 0 || source == layout_.positions.end() || target == layout_.positions.end()) continue;
        strokeLine(canvas, source->second, target->second,
                   roundStroke(KnowledgePalette::line.withOpacity((chain_ ? 0.25 : 0.7) * f), 1.0), dash);
        continue;
      }
      const std::string& reached = *hop.reached;
      const auto from = layout_.positions.find(hop.source == reached ? hop.target : hop.source);
      const auto to = layout_.positions.find(reached);
      if (from == layout_.positions.end() || to == layout_.positions.end()) continue;
      const double p = motion_.hopProgress(i);
      if (p <= 0) continue;
      const bool lit = chain_ ? chain_->contains(reached) : layout_.cited.contains(reached);
      const bool dimmed = chain_ && !lit;
      const engine::Paint paint = lit ? roundStroke(KnowledgePalette::accent.withOpacity(0.85), 1.6)
                                      : roundStroke(KnowledgePalette::line.withOpacity(dimmed ? 0.35 : 1.0), 1.0);
      strokeLine(canvas, from->second, Offset::lerp(from->second, to->second, p), paint, dash);
      if (i < motion_.hopWindows().size()) {
        const double w = KnowledgeTraceMotion::windowProgress(motion_.hopWindows()[i], motion_.time());
        if (w > 0 && w < 1) comet(canvas, from->second, to->second, w);
      }
    }
  }

  bool shouldRepaint(const engine::CustomPainter& old) const override {
    const auto* before = dynamic_cast<const TraceEdges*>(&old);
    // Made anew on every notification of the motion, which is what moves the picture.
    return !before || &before->layout_ != &layout_ || &before->motion_ != &motion_ || before->chain_ != chain_ ||
           before->time_ != motion_.time();
  }

 private:
  static void comet(engine::Canvas& canvas, Offset from, Offset to, double p) {
    const double length = (to - from).distance();
    if (length < 1) return;
    const double t = engine::Curves::easeInOutCubic->transform(p);
    const Offset head = from + (to - from) * t;
    const Offset tail = from + (to - from) * std::max(t - 64 / length, 0.0);
    if ((head - tail).distance() < 0.5) return;
    engine::Paint light = roundStroke(KnowledgePalette::accent, 2.0);
    light.shader = engine::Shader::linear(tail, head,
                                          {KnowledgePalette::accent.withOpacity(0),
                                           KnowledgePalette::accent.withOpacity(std::sin(p * std::numbers::pi))});
    canvas.drawLine(tail, head, light);
  }

  const KnowledgeTraceLayout& layout_;
  const KnowledgeTraceMotion& motion_;
  std::optional<std::set<std::string>> chain_;
  double time_ = motion_.time();
};

class TraceViewState final : public engine::State<KnowledgeTraceView> {
 public:
  void didUpdateWidget(const KnowledgeTraceView&) override { forget(); }

  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder(
        {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
          const auto& props = widget().props;
          const KnowledgeTraceLayout& layout = *props.layout;
          const Size room = constraints.biggest();
          if (room.isFinite() && (fittedLayout_ != &layout || fittedRoom_ != room)) {
            fittedLayout_ = &layout;
            fittedRoom_ = room;
            const double f = std::min({room.width / layout.size.width, room.height / layout.size.height, 1.0});
            transform_.set(f, {(room.width - layout.size.width * f) / 2, (room.height - layout.size.height * f) / 2});
          }
          return KnowledgePanZoom({.transform = &transform_,
                                   .childSize = layout.size,
                                   .minScale = 0.2,
                                   .maxScale = 3.0,
                                   .boundaryMargin = 240,
                                   .child = engine::ListenableBuilder(
                                       {.listenable = props.motion,
                                        .builder = [this](engine::BuildContext&, const WidgetRef&) { return picture(); }})});
        }});
  }

 private:
  // The motion rebuilds the picture on every frame, but on most frames only a few nodes
  // move. Each node's view is kept with the motion values it was made for and handed back
  // unchanged while they hold, so the engine skips its subtree; the card inside, which
  // the motion never changes, is kept for as long as the props are.
  struct NodeViews {
    WidgetRef card;
    WidgetRef placed;
    double appear = -1;
    double pop = -1;
  };

  void forget() {
    chain_.reset();
    nodes_.clear();
    question_ = {};
    places_.reset();
  }

  const std::optional<std::set<std::string>>& chain() {
    if (!chain_) {
      const auto& props = widget().props;
      chain_.emplace();
      if (props.focus) chain_->emplace(KnowledgeTraceView::chainOf(*props.trace, props.focus));
    }
    return *chain_;
  }

  WidgetRef picture() {
    const auto& props = widget().props;
    const KnowledgeTraceLayout& layout = *props.layout;
    const KnowledgeTraceMotion& motion = *props.motion;
    const auto& chain = this->chain();

    if (!places_) {
      places_.emplace();
      for (const KnowledgeTraceSlot& slot : layout.slots) (*places_)["node:" + slot.node.id] = {.at = slot.at};
      (*places_)["question"] = {.at = layout.center};
      if (layout.slots.empty()) (*places_)["nothing"] = {.at = layout.center + Offset{0, 70 * props.scale}, .topCentre = true};
    }
    engine::WidgetList children{
        engine::LayoutId({.id = "edges", .child = engine::CustomPaint({.painter = std::make_shared<TraceEdges>(layout, motion, chain)})})};
    children.reserve(layout.slots.size() + 3);
    for (const KnowledgeTraceSlot& slot : layout.slots) children.push_back(node(slot, chain));
    const double q = motion.question();
    if (!question_.widget || question_.at != q) question_ = {engine::LayoutId({.id = "question", .child = question(q)}), q};
    children.push_back(question_.widget);
    if (layout.slots.empty()) {
      children.push_back(engine::LayoutId(
          {.id = "nothing",
           .child = engine::ConstrainedBox(
               {.constraints = engine::BoxConstraints{.maxWidth = 320 * props.scale},
                .child = renewalText("그래프에서 질문의 낱말을 찾지 못했어요.",
                                     {.color = KnowledgePalette::secondaryText,
                                      .maxLines = std::nullopt,
                                      .textAlign = engine::TextAlign::center})})}));
    }
    return engine::KeyedSubtree(
        {.key = knowledgeKey("knowledge.trace"), .child = knowledgeCanvas(layout.size, *places_, std::move(children), "edges")});
  }

  WidgetRef node(const KnowledgeTraceSlot& slot, const std::optional<std::set<std::string>>& chain) {
    const auto& props = widget().props;
    const KnowledgeTraceMotion& motion = *props.motion;
    const std::string& id = slot.node.id;
    const KnowledgeEvidence* evidence = props.trace->evidenceFor(id);
    const double appear = motion.appear(id);
    const double pop = evidence ? engine::Curves::easeOutBack->transform(motion.badge(evidence->rank)) : 0;
    NodeViews& views = nodes_[id];
    if (views.placed && views.appear == appear && views.pop == pop) return views.placed;
    if (!views.card) views.card = card(slot, evidence);

    const bool strong = slot.ring == 0 || evidence;
    const bool inChain = !chain || chain->contains(id);
    const double emphasis = !inChain ? 0.3 : (slot.node.score > 0 || strong) ? 1 : 0.62;
    WidgetRef body = views.card;
    if (evidence) {
      body = engine::Stack(
          {.clipBehavior = engine::Clip::none,
           .children = {std::move(body),
                        engine::Positioned({.left = -9,
                                            .top = -9,
                                            .child = engine::Transform::scale(pop, KnowledgeTraceView::badge(evidence->rank))})}});
    }
    views.appear = appear;
    views.pop = pop;
    views.placed = engine::LayoutId(
        {.key = knowledgeKey("knowledge.trace.slot." + id),
         .id = "node:" + id,
         .child = engine::IgnorePointer(
             {.ignoring = appear < 0.5,
              .child = engine::Opacity(
                  {.opacity = std::clamp(emphasis * appear, 0.0, 1.0),
                   .child = engine::Transform::scale(0.82 + 0.18 * engine::Curves::easeOutBack->transform(appear), std::move(body))})})});
    return views.placed;
  }

  /// The node's card: its kind caption and label on a button that opens it.
  WidgetRef card(const KnowledgeTraceSlot& slot, const KnowledgeEvidence* evidence) {
    const auto& props = widget().props;
    const KnowledgeTraceNode& traceNode = slot.node;
    const std::string id = traceNode.id;
    const bool seed = slot.ring == 0;
    const bool strong = seed || evidence;

    std::string caption(KnowledgeTraceView::kindCaption(traceNode.kind));
    if (seed) caption = "시작 · " + caption;
    WidgetRef content = engine::Column(
        {.mainAxisSize = engine::MainAxisSize::min,
         .crossAxisAlignment = engine::CrossAxisAlignment::start,
         .children = {renewalText(caption, {.color = seed ? KnowledgePalette::accent : KnowledgePalette::mutedText,
                                            .maxLines = 1,
                                            .size = 11}),
                      renewalText(traceNode.label, {.maxLines = 2, .weight = engine::FontWeight::w600})}});
    return engine::ConstrainedBox(
        {.constraints = engine::BoxConstraints{.maxWidth = 190 * props.scale},
         .child = kit::Button(
             {.key = knowledgeKey("knowledge.trace.node." + id),
              .child = std::move(content),
              .onPressed = [onOpen = props.onOpen, traceNode] { if (onOpen) onOpen(traceNode); },
              .variant = CoreButtonVariant::secondary,
              .size = CoreComponentSize::md,
              .shape = CoreButtonShape::rectangle,
              .style = CoreButtonStyle{.backgroundColor = CoreColor(KnowledgePalette::panel.value),
                                       .borderColor = CoreColor((strong ? KnowledgePalette::accent : KnowledgePalette::line).value),
                                       .borderWidth = strong ? 1.5 : 1.0,
                                       .borderRadius = CoreBorderRadius::circular(10),
                                       .padding = CoreEdgeInsets::symmetric(12, 8)},
              .onHover = [onFocus = props.onFocus, id](bool inside) {
                if (onFocus) onFocus(inside ? std::optional<std::string>(id) : std::nullopt);
              }})});
  }

  WidgetRef question(double q) {
    const auto& props = widget().props;
    return engine::Opacity(
        {.opacity = q,
         .child = engine::Transform::scale(
             0.8 + 0.2 * engine::Curves::easeOutBack->transform(q),
             engine::ConstrainedBox(
                 {.constraints = engine::BoxConstraints{.maxWidth = 240 * props.scale},
                  .child = engine::Container(
                      {.key = knowledgeKey("knowledge.trace.question"),
                       .padding = engine::EdgeInsets::symmetric(16, 12),
                       .decoration = engine::BoxDecoration{.color = KnowledgePalette::accent,
                                                           .borderRadius = engine::BorderRadius::circular(14)},
                       .child = renewalText(props.trace->question, {.color = engine::Color(0xFFFFFFFF),
                                                                     .maxLines = 3,
                                                                     .textAlign = engine::TextAlign::center,
                                                                     .weight = engine::FontWeight::w600})})}))});
  }

  KnowledgeViewTransform transform_;
  const KnowledgeTraceLayout* fittedLayout_ = nullptr;
  Size fittedRoom_{};
  std::optional<std::optional<std::set<std::string>>> chain_;
  std::map<std::string, NodeViews> nodes_;
  struct {
    WidgetRef widget;
    double at = -1;
  } question_;
  std::optional<std::map<std::string, KnowledgeCanvasPlace>> places_;
};

}  // namespace

std::unique_ptr<engine::StateBase> KnowledgeTraceView::createState() const { return std::make_unique<TraceViewState>(); }

WidgetRef KnowledgeTraceView::badge(int rank) {
  return engine::Container(
      {.padding = engine::EdgeInsets::symmetric(5, 0),
       .decoration = engine::BoxDecoration{.color = KnowledgePalette::accent, .borderRadius = engine::BorderRadius::circular(999)},
       .constraints = engine::BoxConstraints{.minWidth = 20, .minHeight = 20},
       .child = engine::Center({.widthFactor = 1,
                                .heightFactor = 1,
                                .child = renewalText(std::to_string(rank), {.color = engine::Color(0xFFFFFFFF),
                                                                            .maxLines = 1,
                                                                            .size = 11,
                                                                            .weight = engine::FontWeight::w700})})});
}

std::string_view KnowledgeTraceView::kindCaption(KnowledgeNodeKind kind) {
  switch (kind) {
    case KnowledgeNodeKind::page:
      return "문서";
    case KnowledgeNodeKind::heading:
      return "제목";
    case KnowledgeNodeKind::code:
      return "코드";
    case KnowledgeNodeKind::rationale:
      return "근거 메모";
    case KnowledgeNodeKind::Concept:
      return "개념";
  }
  return {};
}

std::set<std::string> KnowledgeTraceView::chainOf(const KnowledgeTrace& trace, const std::optional<std::string>& id) {
  std::set<std::string> chain;
  std::optional<std::string> current = id;
  while (current && !chain.contains(*current)) {
    chain.insert(*current);
    const KnowledgeTraceNode* node = nodeWithId(trace, *current);
    current = node ? node->parent : std::nullopt;
  }
  return chain;
}

}  // namespace tarvik
