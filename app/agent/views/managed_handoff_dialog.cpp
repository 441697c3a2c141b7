#include "app/agent/views/managed_handoff_dialog.hpp"

#include "app/agent/views/managed_text.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "platform/base/errors.hpp"

#include <array>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr const char* kHandoffRowTitles[] = {"목표", "한 일", "남은 일", "지킬 규칙"};
constexpr engine::Color kHandoffPanel = engine::Color(0xFF1E2025);
constexpr engine::Color kHandoffBorder = engine::Color(0xFF33363D);

engine::Key handoffKey(const std::string& suffix) { return engine::ValueKey("managed.handoff." + suffix); }

class ManagedHandoffDialogState final : public engine::State<ManagedHandoffDialog> {
 public:
  void initState() override {
    const auto& packet = widget().props.packet;
    const std::array<std::string, 4> values{packet.goal(), packet.completed(), packet.remaining(), packet.rules()};
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i] = std::make_unique<engine::TextEditingController>(values[i]);
    choice_ = ManagedHandoffDialog::initialChoice(widget().props.providers);
  }
  void dispose() override {
    for (auto& field : fields_) field.reset();
  }
  WidgetRef build(engine::BuildContext& context) override;

 private:
  void close(std::optional<ManagedHandoffDraft> draft) {
    if (widget().props.onClose) widget().props.onClose(std::move(draft));
  }
  void submit();
  WidgetRef providerRow();
  WidgetRef partRow(std::size_t index);
  std::string submitLabel() const;

  std::array<std::unique_ptr<engine::TextEditingController>, 4> fields_;
  std::array<bool, 4> included_{true, true, true, true};
  bool transcript_ = false;
  bool refused_ = false;
  std::optional<std::size_t> choice_;
};

void ManagedHandoffDialogState::submit() {
  const auto& props = widget().props;
  if (!choice_ || *choice_ >= props.providers.size()) return;
  auto part = [&](std::size_t i) { return included_[i] ? fields_[i]->text() : std::string(); };
  try {
    ManagedHandoffPacket packet(part(1), part(0), part(2), part(3),
                                transcript_ ? props.transcript : std::vector<std::string>{});
    close(ManagedHandoffDraft{props.providers[*choice_].first, std::move(packet)});
  } catch (const platform::ArgumentError&) {
    setState([&] { refused_ = true; });
  }
}

std::string ManagedHandoffDialogState::submitLabel() const {
  const auto& props = widget().props;
  if (props.revising) return "수정 내용 확인";
  std::string label;
  if (choice_ && *choice_ < props.providers.size()) label = props.providers[*choice_].second.label;
  return (label.empty() ? std::string("에이전트") : label) + " 로 넘기기";
}

WidgetRef ManagedHandoffDialogState::providerRow() {
  WidgetList buttons;
  const auto& providers = widget().props.providers;
  for (std::size_t i = 0; i < providers.size(); ++i) {
    buttons.push_back(views::TarvikButton({.key = handoffKey("provider." + providers[i].first.second),
                                           .label = providers[i].second.label,
                                           .onPressed = [this, i] { setState([&] { choice_ = i; }); },
                                           .primary = choice_ == i,
                                           .height = 32}));
  }
  return engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
}

WidgetRef ManagedHandoffDialogState::partRow(std::size_t index) {
  const auto number = std::to_string(index);
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .spacing = 10,
       .children = {
           engine::Padding(
               {.padding = engine::EdgeInsets::only(0, 8),
                .child = kit::Checkbox({.key = handoffKey("include." + number),
                                        .value = included_[index],
                                        .onChanged = [this, index](bool on) { setState([&] { included_[index] = on; }); }})}),
           engine::SizedBox({.width = 72,
                             .child = engine::Padding({.padding = engine::EdgeInsets::only(0, 8),
                                                       .child = managedText(kHandoffRowTitles[index], {.size = 13})})}),
           engine::Expanded({.child = kit::TextField({.key = handoffKey("field." + number),
                                                      .controller = fields_[index].get(),
                                                      .enabled = included_[index],
                                                      .maxLength = static_cast<int>(ManagedHandoffPacket::kMaxPartLength),
                                                      .maxLines = 2,
                                                      .minLines = 1,
                                                      .hintText = std::string("검토할 내용을 적어 주세요")})}),
       }});
}

WidgetRef ManagedHandoffDialogState::build(engine::BuildContext&) {
  const auto& props = widget().props;
  WidgetRef title = engine::Row(
      {.children = {
           engine::Expanded({.child = managedText(props.revising ? "넘길 내용 고치기" : "다른 에이전트로 이어서 하기",
                                                  {.size = 16, .weight = engine::FontWeight::w600})}),
           engine::Semantics(
               {.properties = {.label = std::string("닫기"), .button = true},
                .child = engine::GestureDetector(
                    {.key = handoffKey("close"),
                     .onTap = [this] { close(std::nullopt); },
                     .child = engine::Padding(
                         {.padding = engine::EdgeInsets::all(4),
                          .child = kit::Icon({.name = IconName{"lucide", "x"},
                                              .style = CoreIconStyle{.size = 16, .color = CoreColor(0xFFB1B5BA)}})})})}),
       }});

  WidgetList column{std::move(title), engine::SizedBox({.height = 16}),
                    managedText("받을 에이전트", {.color = kManagedSecondaryColor, .size = 12}),
                    engine::SizedBox({.height = 8}), providerRow(), engine::SizedBox({.height = 16}),
                    managedText("넘길 내용", {.color = kManagedSecondaryColor, .size = 12}),
                    engine::SizedBox({.height = 8})};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    column.push_back(partRow(i));
    column.push_back(engine::SizedBox({.height = 8}));
  }
  column.push_back(engine::Row(
      {.spacing = 10,
       .children = {kit::Checkbox({.key = handoffKey("transcript"),
                                   .value = transcript_,
                                   .onChanged = [this](bool on) { setState([&] { transcript_ = on; }); }}),
                    managedText("대화 원문", {.size = 13}),
                    engine::Flexible({.child = managedText("메시지 " + std::to_string(props.transcript.size()) +
                                                               "개는 기본으로 빼요",
                                                           {.color = kManagedSecondaryColor, .size = 12})})}}));
  column.push_back(engine::SizedBox({.height = 12}));
  column.push_back(engine::Row(
      {.spacing = 6,
       .children = {kit::Icon({.name = IconName{"lucide", "lock"},
                               .style = CoreIconStyle{.size = 13, .color = CoreColor(0xFFB1B5BA)}}),
                    engine::Flexible({.child = managedText("키·토큰은 가리고, 환경 변수와 파일 원문은 읽지 않아요",
                                                           {.color = kManagedSecondaryColor, .size = 12})})}}));
  if (refused_) {
    column.push_back(engine::SizedBox({.height = 10}));
    column.push_back(managedText("목표를 포함하고 넘길 내용을 24,000자 이내로 줄여 주세요.",
                                 {.color = kManagedDialogFailureColor, .size = 12}));
  }
  column.push_back(engine::SizedBox({.height = 16}));
  const bool chosen = choice_ && *choice_ < props.providers.size();
  column.push_back(engine::Row(
      {.mainAxisAlignment = engine::MainAxisAlignment::end,
       .spacing = 8,
       .children = {views::TarvikButton({.key = handoffKey("cancel"),
                                         .label = "취소",
                                         .onPressed = [this] { close(std::nullopt); },
                                         .quiet = true,
                                         .height = 36}),
                    views::TarvikButton({.key = handoffKey("submit"),
                                         .label = submitLabel(),
                                         .onPressed = chosen ? std::function<void()>([this] { submit(); }) : nullptr,
                                         .primary = true,
                                         .height = 36})}}));

  return engine::Container(
      {.key = handoffKey("dialog"),
       .decoration = engine::BoxDecoration{.color = kHandoffPanel,
                                           .border = engine::Border::all(kHandoffBorder),
                                           .borderRadius = engine::BorderRadius::circular(14)},
       .constraints = engine::BoxConstraints{.maxWidth = 560},
       .child = kit::ShrinkWrapScrollView(
           {.child = engine::Padding({.padding = engine::EdgeInsets::all(20),
                                      .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                               .children = std::move(column)})})})});
}

}  // namespace

std::optional<std::size_t> ManagedHandoffDialog::initialChoice(const ManagedProviderChoices& providers) {
  for (std::size_t i = 0; i < providers.size(); ++i) {
    if (providers[i].first.second == "codex") return i;
  }
  if (providers.empty()) return std::nullopt;
  return 0;
}

std::unique_ptr<engine::StateBase> ManagedHandoffDialog::createState() const {
  return std::make_unique<ManagedHandoffDialogState>();
}

awaitable<std::optional<ManagedHandoffDraft>> showManagedHandoffDialog(engine::BuildContext& context,
                                                                       ManagedHandoffDialog::Props props) {
  auto route = kit::showDialog(
      [props](engine::BuildContext&) -> WidgetRef {
        auto shown = props;
        return engine::Builder({.builder = [shown](engine::BuildContext& inner) mutable -> WidgetRef {
          auto withClose = shown;
          withClose.onClose = [&inner](std::optional<ManagedHandoffDraft> draft) {
            kit::closeDialogRouteOf(inner, draft ? std::any(*draft) : std::any());
          };
          return ManagedHandoffDialog(std::move(withClose));
        }});
      },
      context);
  auto result = co_await route->result<ManagedHandoffDraft>();
  co_return result;
}

}  // namespace tarvik
