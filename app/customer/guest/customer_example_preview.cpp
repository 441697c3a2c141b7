#include "app/customer/guest/customer_example_preview.hpp"

#include "app/customer/guest/customer_guest_examples.hpp"
#include "app/customer/preview/base_preview_parts.hpp"
#include "app/customer/preview/customer_preview_theme.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/theme/theme.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tarvik {

namespace {

using base_preview::core;
using engine::WidgetList;
using engine::WidgetRef;

constexpr double kTourScale = CustomerExamplePreview::kScale;
constexpr engine::Color kTourGreen{0xFF1F9D55u};
constexpr engine::Color kTourGrey{0xFFEDEFF1u};
constexpr engine::Color kTourDisabledFill{0xFFE4E6E7u};
constexpr engine::Color kTourDisabledInk{0xFFB1B5BAu};

/// A regular size or spacing at the tour's scale.
constexpr double tourUnits(double regular) { return regular * kTourScale; }

engine::Key tourKey(std::string name) { return engine::ValueKey(std::move(name)); }

const CustomerExample& exampleAt(std::size_t index) {
  const auto examples = customerExamples();
  return examples[index < examples.size() ? index : 0];
}

class CustomerExamplePreviewState final : public engine::State<CustomerExamplePreview> {
 public:
  void didUpdateWidget(const CustomerExamplePreview& old) override {
    if (old.props.exampleIndex != widget().props.exampleIndex) reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    WidgetRef page = engine::LayoutBuilder(
        {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
          const double minHeight = std::isfinite(constraints.maxHeight) ? constraints.maxHeight : 0.0;
          return engine::SingleChildScrollView(
              {.child = engine::ConstrainedBox({.constraints = {.minHeight = minHeight}, .child = content()})});
        }});
    return kit::Theme({.data = CustomerPreviewTheme::light(),
                       .child = engine::ColoredBox({.color = palette_.surface(), .child = std::move(page)})});
  }

 private:
  // --- steps ---

  void reset() {
    option_.reset();
    step_ = CustomerExampleStep::select;
  }

  void advance() {
    if (!option_) return;
    setState([&] {
      switch (step_) {
        case CustomerExampleStep::select: step_ = CustomerExampleStep::review; break;
        case CustomerExampleStep::review: step_ = CustomerExampleStep::complete; break;
        case CustomerExampleStep::complete: reset(); break;
      }
    });
  }

  void chooseAgain() {
    setState([&] { step_ = CustomerExampleStep::select; });
  }

  void choose(std::size_t index) {
    setState([&] { option_ = index; });
  }

  // --- parts ---

  const CustomerExample& example() const { return exampleAt(widget().props.exampleIndex); }
  std::string action() const { return std::string(example().action); }
  std::string selection() const {
    return option_ ? CustomerExamplePreview::selectionText(example().options[*option_]) : std::string();
  }

  WidgetRef content() {
    const std::string prompt = CustomerExamplePreview::prompt(widget().props.exampleIndex, step_);
    WidgetList top{
        base_preview::text(std::string(example().appTitle), tourUnits(17), {.height = 1.4, .weight = 700}),
        engine::SizedBox({.height = tourUnits(6)}),
        engine::Semantics({.properties = {.liveRegion = true},
                           .child = base_preview::text(prompt, tourUnits(12), {.color = palette_.muted()})}),
        engine::SizedBox({.height = tourUnits(16)}),
    };
    if (step_ == CustomerExampleStep::select) {
      for (std::size_t i = 0; i < example().options.size(); ++i) {
        if (i > 0) top.push_back(engine::SizedBox({.height = tourUnits(8)}));
        top.push_back(optionView(i));
      }
    } else {
      top.push_back(summary());
    }

    WidgetList bottom;
    if (step_ == CustomerExampleStep::review) {
      bottom.push_back(button("browse.preview.back", "다시 고르기", [this] { chooseAgain(); }, false));
      bottom.push_back(engine::SizedBox({.height = tourUnits(8)}));
    }
    std::string label = step_ == CustomerExampleStep::select   ? std::string(example().startButton)
                        : step_ == CustomerExampleStep::review ? action() + " 확정"
                                                               : std::string("다시 체험하기");
    bottom.push_back(button("browse.preview.primary", std::move(label),
                            option_ ? std::function<void()>([this] { advance(); }) : std::function<void()>(), true));

    return engine::Padding(
        {.padding = engine::EdgeInsets::all(tourUnits(20)),
         .child = engine::Column(
             {.mainAxisAlignment = engine::MainAxisAlignment::spaceBetween,
              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                           .children = std::move(top)}),
                           engine::Padding({.padding = engine::EdgeInsets::only(0, tourUnits(16), 0, 0),
                                            .child = engine::Column(
                                                {.mainAxisSize = engine::MainAxisSize::min,
                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                 .children = std::move(bottom)})})}})});
  }

  WidgetRef optionView(std::size_t index) {
    const bool selected = option_ == index;
    const engine::Color fill = selected ? palette_.successContainer() : palette_.container();
    const engine::Color ink = selected ? palette_.onSuccessContainer() : palette_.ink();
    CoreButtonStyle style{.backgroundColor = core(fill),
                          .foregroundColor = core(ink),
                          .borderColor = core(selected ? kTourGreen : fill),
                          .borderWidth = 1.0,
                          .borderRadius = CoreBorderRadius::circular(10),
                          .height = tourUnits(37.4)};
    // Merged into the button's own node, so the choice is told with the option's label.
    WidgetRef label = engine::Semantics(
        {.properties = {.selected = selected, .inMutuallyExclusiveGroup = true},
         .mergeOnly = true,
         .child = base_preview::text(std::string(example().options[index]), tourUnits(12),
                                     {.color = ink, .height = 1.4, .weight = selected ? 700 : 400})});
    return kit::Button(
        {.key = tourKey("browse.preview.option." + std::to_string(index)),
         .child = std::move(label),
         .onPressed = [this, index] { choose(index); },
         .variant = CoreButtonVariant::outline,
         .size = CoreComponentSize::md,
         .shape = CoreButtonShape::rectangle,
         .style = style,
         .alignment = engine::Alignment::centerStart(),
         .expand = true});
  }

  WidgetRef summary() {
    const std::string detail = step_ == CustomerExampleStep::review ? "선택한 내용으로 " + action() + "을 진행할까요?"
                                                                    : std::string("예시 체험을 완료했어요");
    return engine::Container(
        {.key = tourKey("browse.preview.summary"),
         .padding = engine::EdgeInsets::all(tourUnits(14)),
         .decoration = engine::BoxDecoration{.color = palette_.container(),
                                             .borderRadius = engine::BorderRadius::circular(tourUnits(12))},
         .child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {
                  base_preview::text(selection(), tourUnits(12), {.height = 1.4, .weight = 700}),
                  engine::SizedBox({.height = tourUnits(6)}),
                  base_preview::text(detail, tourUnits(12), {.color = palette_.muted()}),
                  engine::SizedBox({.height = tourUnits(10)}),
                  base_preview::text("체험용 앱으로 실제 예약이나 신청은 접수되지 않아요.", tourUnits(11),
                                     {.color = palette_.subtle()}),
              }})});
  }

  /// A tour button: green with white text, or light grey with dark text; a button without
  /// an action shows disabled.
  WidgetRef button(std::string key, std::string label, std::function<void()> onPressed, bool primary) {
    const bool enabled = static_cast<bool>(onPressed);
    const engine::Color fill = !enabled ? kTourDisabledFill : primary ? kTourGreen : kTourGrey;
    const engine::Color ink = !enabled ? kTourDisabledInk : primary ? palette_.onPrimary() : palette_.ink();
    return kit::Button({.key = tourKey(std::move(key)),
                        .child = base_preview::text(std::move(label), tourUnits(13), {.color = ink, .height = 1.4, .weight = 700}),
                        .onPressed = std::move(onPressed),
                        .variant = primary ? CoreButtonVariant::primary : CoreButtonVariant::outline,
                        .size = CoreComponentSize::md,
                        .shape = CoreButtonShape::rectangle,
                        .style = CoreButtonStyle{.backgroundColor = core(fill),
                                                 .foregroundColor = core(ink),
                                                 .borderColor = core(fill),
                                                 .borderWidth = 0.0,
                                                 .borderRadius = CoreBorderRadius::circular(12),
                                                 .height = tourUnits(42.85)},
                        .expand = true});
  }

  BasePreviewPalette palette_;
  CustomerExampleStep step_ = CustomerExampleStep::select;
  std::optional<std::size_t> option_;
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerExamplePreview::createState() const {
  return std::make_unique<CustomerExamplePreviewState>();
}

std::string CustomerExamplePreview::prompt(std::size_t index, CustomerExampleStep step) {
  const std::string action(exampleAt(index).action);
  switch (step) {
    case CustomerExampleStep::select: return index == 0 ? "원하는 시간을 골라 주세요" : "원하는 항목을 골라 주세요";
    case CustomerExampleStep::review: return action + " 내용을 확인해 주세요";
    case CustomerExampleStep::complete: return action + " 완료";
  }
  return {};
}

std::string CustomerExamplePreview::selectionText(std::string_view option) {
  static constexpr std::string_view kAvailable = " 예약 가능";
  std::string out(option);
  for (std::size_t at = out.find(kAvailable); at != std::string::npos; at = out.find(kAvailable, at)) {
    out.erase(at, kAvailable.size());
  }
  return out;
}

}  // namespace tarvik
