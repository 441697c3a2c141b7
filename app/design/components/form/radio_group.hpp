#pragma once

#include "app/design/components/form/choice_parts.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/form/radio_group_style.hpp"
#include "app/design/components/util/data_scope.hpp"

#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_radio_group_style.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {

namespace radio_group_detail {

/// What a group publishes to the radios inside it. Two records are equal when value,
/// enabled, variant, the very same resolved look and scale agree: the group resolves its
/// look anew on every build, so every rebuild of the group reaches its radios.
template <class T>
struct RadioGroupData {
  std::optional<T> value{};
  bool enabled = false;
  std::function<void(const T&)> onSelect{};
  CoreRadioGroupVariant variant = CoreRadioGroupVariant::defaultVariant;
  std::shared_ptr<const ResolvedRadioGroup> resolved{};
  double scale = 1;
  std::function<void(const T&, engine::FocusNode*)> registerRadio{};
  std::function<void(engine::FocusNode*)> unregisterRadio{};
  std::function<void(int)> move{};

  bool operator==(const RadioGroupData& o) const {
    return value == o.value && enabled == o.enabled && variant == o.variant && resolved == o.resolved &&
           scale == o.scale;
  }
};

/// Everything one radio draws with.
struct RadioLook {
  std::shared_ptr<const ResolvedRadioGroup> resolved;
  CoreRadioGroupVariant variant = CoreRadioGroupVariant::defaultVariant;
  bool selected = false;
  bool enabled = false;
  bool hovered = false;
  bool pressed = false;
  bool focused = false;
  std::optional<std::string> label{};
  engine::WidgetRef labelView{};
  engine::FocusNode* focusNode = nullptr;
  /// None: taps, focus and arrows choose nothing.
  std::function<void()> select{};
  /// None outside a group or while disabled: arrow keys pass on.
  std::function<void(int)> move{};
  std::function<void(bool)> onHover{};
  std::function<void(bool)> onFocus{};
  std::function<void(bool)> onPressedChange{};
};

engine::WidgetRef buildRadio(RadioLook look);
std::shared_ptr<const ResolvedRadioGroup> resolveShared(engine::BuildContext& context, CoreRadioGroupVariant variant,
                                                        CoreComponentSize size,
                                                        const std::optional<CoreRadioGroupStyle>& style);
double themeScale(engine::BuildContext& context);
/// The group's semantics and Tab group around `child`.
engine::WidgetRef wrapGroup(engine::WidgetRef child);

/// The index of the record with focus, else of the one holding `value`, else -1; then
/// `delta` further, wrapping at both ends. -1 without records.
template <class T>
int nextRadio(const std::vector<std::pair<engine::FocusNode*, T>>& radios, const std::optional<T>& value, int delta) {
  const int count = static_cast<int>(radios.size());
  if (count == 0) return -1;
  auto at = std::find_if(radios.begin(), radios.end(), [](const auto& r) { return r.first->hasFocus(); });
  if (at == radios.end()) {
    at = std::find_if(radios.begin(), radios.end(), [&](const auto& r) { return value && r.second == *value; });
  }
  const int current = at == radios.end() ? -1 : static_cast<int>(at - radios.begin());
  return ((current + delta) % count + count) % count;
}

}  // namespace radio_group_detail

/// Single choice among the `Radio` views placed anywhere inside `child`.
///
/// The parent owns the value: choosing reports it through `onChanged` and the group shows
/// the parent's next `value`. Selection follows focus: arrow keys move focus to the next
/// or previous radio (wrapping) and that radio chooses itself; Tab reaches only the chosen
/// radio of a group that has a value. The group is enabled exactly when `onChanged` is set.
template <class T>
class RadioGroup final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<T> value{};
    std::function<void(const T&)> onChanged{};
    engine::WidgetRef child{};
    CoreRadioGroupVariant variant = CoreRadioGroupVariant::defaultVariant;
    CoreComponentSize size = CoreComponentSize::md;
    std::optional<CoreRadioGroupStyle> style{};
  };
  explicit RadioGroup(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// One choice of a `RadioGroup`: a ring (or a whole card in the card variant) with a
/// label. Outside a group it draws alone with its own `variant` and `size`.
template <class T>
class Radio final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    T value{};
    std::optional<std::string> label{};
    /// Replaces the label text, drawn as given.
    engine::WidgetRef labelView{};
    /// False disables this radio whatever the group says.
    bool enabled = true;
    CoreRadioGroupVariant variant = CoreRadioGroupVariant::defaultVariant;
    CoreComponentSize size = CoreComponentSize::md;
  };
  explicit Radio(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

namespace radio_group_detail {

template <class T>
class RadioGroupState final : public engine::State<RadioGroup<T>>, public FormValueSupplier<T> {
 public:
  void initState() override { this->setFormValue(this->widget().props.value); }
  void didChangeDependencies() override { this->formDidChangeDependencies(this->context(), true); }
  void didUpdateWidget(const RadioGroup<T>& old) override {
    if (!(old.props.value == this->widget().props.value)) this->setFormValue(this->widget().props.value);
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = this->widget().props;
    RadioGroupData<T> data{.value = p.value,
                           .enabled = static_cast<bool>(p.onChanged),
                           .onSelect = [this](const T& v) { handleSelect(v); },
                           .variant = p.variant,
                           .resolved = resolveShared(context, p.variant, p.size, p.style),
                           .scale = themeScale(context),
                           .registerRadio = [this](const T& v, engine::FocusNode* n) { handleRegister(v, n); },
                           .unregisterRadio = [this](engine::FocusNode* n) { handleUnregister(n); },
                           .move = [this](int delta) { handleMove(delta); }};
    return wrapGroup(DataScope<RadioGroupData<T>>({.value = std::move(data), .child = p.child}));
  }

  /// The registered radios in registration order (for tests).
  const std::vector<std::pair<engine::FocusNode*, T>>& radios() const { return radios_; }

 private:
  void handleSelect(const T& value) {
    const auto& p = this->widget().props;
    if (!p.onChanged || p.value == value) return;
    p.onChanged(value);
  }
  void handleRegister(const T& value, engine::FocusNode* node) {
    handleUnregister(node);
    radios_.emplace_back(node, value);
  }
  void handleUnregister(engine::FocusNode* node) {
    std::erase_if(radios_, [&](const auto& r) { return r.first == node; });
  }
  void handleMove(int delta) {
    const int next = nextRadio(radios_, this->widget().props.value, delta);
    if (next >= 0) radios_[next].first->requestFocus();
  }

  std::vector<std::pair<engine::FocusNode*, T>> radios_;
};

template <class T>
class RadioState final : public engine::State<Radio<T>> {
 public:
  void didChangeDependencies() override {
    const RadioGroupData<T>* data = DataScope<RadioGroupData<T>>::maybeOf(this->context());
    group_ = data ? std::optional<RadioGroupData<T>>(*data) : std::nullopt;
    if (group_ && group_->registerRadio) group_->registerRadio(this->widget().props.value, &node_);
  }
  void dispose() override {
    if (group_ && group_->unregisterRadio) group_->unregisterRadio(&node_);
    node_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = this->widget().props;
    const bool inGroup = group_.has_value();
    RadioLook look;
    look.variant = inGroup ? group_->variant : p.variant;
    look.resolved = inGroup ? group_->resolved : resolveShared(context, p.variant, p.size, std::nullopt);
    const std::optional<T> groupValue = inGroup ? group_->value : std::nullopt;
    look.selected = groupValue && *groupValue == p.value;
    look.enabled = p.enabled && (!inGroup || group_->enabled);
    if (look.enabled && inGroup && group_->onSelect) {
      look.select = [onSelect = group_->onSelect, value = p.value] { onSelect(value); };
      look.move = group_->move;
    }
    // Roving Tab stop: a group with a value is entered at its chosen radio.
    node_.setSkipTraversal(inGroup && !look.selected && groupValue.has_value());
    look.focusNode = &node_;
    look.label = p.label;
    look.labelView = p.labelView;
    look.hovered = flags_.hovered;
    look.pressed = flags_.pressed;
    look.focused = flags_.focused;
    look.onHover = [this](bool v) { setFlag(&ChoiceInteraction::hovered, v); };
    look.onPressedChange = [this](bool v) { setFlag(&ChoiceInteraction::pressed, v); };
    look.onFocus = [this, select = look.select, selected = look.selected](bool v) {
      if (v && select && !selected) select();
      setFlag(&ChoiceInteraction::focused, v);
    };
    return buildRadio(std::move(look));
  }

 private:
  void setFlag(bool ChoiceInteraction::*flag, bool value) {
    if (flags_.*flag != value) this->setState([&] { flags_.*flag = value; });
  }

  engine::FocusNode node_{"Radio"};
  ChoiceInteraction flags_;
  std::optional<RadioGroupData<T>> group_;
};

}  // namespace radio_group_detail

template <class T>
std::unique_ptr<engine::StateBase> RadioGroup<T>::createState() const {
  return std::make_unique<radio_group_detail::RadioGroupState<T>>();
}

template <class T>
std::unique_ptr<engine::StateBase> Radio<T>::createState() const {
  return std::make_unique<radio_group_detail::RadioState<T>>();
}

}  // namespace tarvik::kit
