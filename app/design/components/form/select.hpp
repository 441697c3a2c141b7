#pragma once

#include "app/design/components/form/select_style.hpp"
#include "app/design/components/overlay/popover.hpp"

#include "app/design/core/styles/core_item_records.hpp"
#include "app/design/core/styles/core_popover_style.hpp"
#include "app/design/core/styles/core_select_style.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/services/key_event.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::kit {

namespace select_detail {

/// `index` modulo `count`, never negative.
int wrapIndex(int index, int count);

/// The characters of one typeahead burst: a key more than 500 ms after the previous one
/// starts a new burst.
class TypeaheadBuffer {
 public:
  /// Adds `character`, lower-cased, and returns the burst.
  const std::string& add(std::string_view character, platform::TimePoint now);

 private:
  std::string buffer_;
  std::optional<platform::TimePoint> at_;
};

/// The first label after `start` (wrapping round, `start` itself last) whose lower-cased
/// text begins with `prefix`; -1 when none does.
int findByPrefix(const std::vector<std::string>& labels, std::string_view prefix, int start);

/// What a key does to a select.
enum class SelectKey { openOrNext, next, previous, first, last, activate, dismiss, leave, typeahead, other };
/// Key-up events are `other`; `character` receives the typed character of a typeahead key.
SelectKey classifyKey(const engine::KeyEvent& event, std::string& character);

struct OptionRow {
  std::string label;
  bool selected = false;
  bool highlighted = false;
  std::function<void()> onPressed{};
};

struct SelectFrame {
  const ResolvedSelect* resolved = nullptr;
  CoreSelectSize size = CoreSelectSize::md;
  std::string text;
  std::optional<std::string> placeholder{};
  std::optional<std::string> label{};
  bool enabled = true;
  engine::WidgetRef icon{};
  engine::FocusNode* focusNode = nullptr;
  PopoverController* controller = nullptr;
  CorePopoverPlacement placement = CorePopoverPlacement::bottomStart;
  std::set<CorePopoverCollision> collisions{};
  CorePopoverConstraint widthConstraint = CorePopoverConstraint::anchorFixedSize;
  std::vector<OptionRow> rows{};
  std::function<void()> onTap{};
  engine::FocusNode::KeyHandler onKey{};
};

engine::WidgetRef buildSelect(SelectFrame frame);
platform::TimePoint now(engine::BuildContext& context);
/// Speaks `label` where the platform announces.
void announce(engine::BuildContext& context, const std::string& label);
/// Looks up the enclosing form field scope, so the select hears when it changes.
void dependOnFormField(engine::BuildContext& context);

}  // namespace select_detail

/// The kit's single-choice drop-down: a read-only text field showing the chosen option's
/// label (or the placeholder) with a chevron, opening a panel of the enabled options below.
///
/// Keys while the trigger has focus: Alt+Down opens, Enter and Space open (and choose the
/// highlighted option once open), Down and Up move (wrapping while open; while closed they
/// choose the neighbour directly, stopping at the ends), Home and End jump, Escape closes,
/// Tab closes and moves on, and typing picks by label prefix (a burst ends after 500 ms).
/// The select keeps a copy of the value, overwritten whenever the parent's value changes.
template <class T>
class Select final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<CoreSelectItem<T>> items{};
    std::optional<T> value{};
    std::optional<std::string> placeholder{};
    CoreSelectVariant variant = CoreSelectVariant::defaultVariant;
    CoreSelectSize size = CoreSelectSize::md;
    std::optional<std::string> label{};
    /// False disables trigger, keys and choosing, and closes an open panel.
    bool enabled = true;
    std::function<void(const T&)> onChanged{};
    CorePopoverPlacement popoverPlacement = CorePopoverPlacement::bottomStart;
    std::set<CorePopoverCollision> popoverCollisions{CorePopoverCollision::flip, CorePopoverCollision::shift};
    CorePopoverConstraint popoverConstraint = CorePopoverConstraint::anchorFixedSize;
    std::optional<CoreSelectStyle> style{};
    /// Replaces the chevron.
    engine::WidgetRef icon{};
  };
  explicit Select(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

template <class T>
class SelectState final : public engine::State<Select<T>> {
 public:
  void initState() override {
    value_ = this->widget().props.value;
    popoverChanged_ = controller_.addListener([this] { handlePopoverChanged(); });
  }

  void didChangeDependencies() override {
    select_detail::dependOnFormField(this->context());
    closeWhenDisabled();
  }

  void didUpdateWidget(const Select<T>& old) override {
    if (!(old.props.value == this->widget().props.value)) value_ = this->widget().props.value;
    closeWhenDisabled();
  }

  void dispose() override {
    popoverChanged_.cancel();
    controller_.dispose();
    focusNode_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = this->widget().props;
    const ResolvedSelect resolved = resolveSelect(context, p.enabled, p.style, p.size);
    select_detail::SelectFrame frame{.resolved = &resolved,
                                     .size = p.size,
                                     .text = selectedLabel().value_or(""),
                                     .placeholder = p.placeholder,
                                     .label = p.label,
                                     .enabled = p.enabled,
                                     .icon = p.icon,
                                     .focusNode = &focusNode_,
                                     .controller = &controller_,
                                     .placement = p.popoverPlacement,
                                     .collisions = p.popoverCollisions,
                                     .widthConstraint = p.popoverConstraint,
                                     .onTap = [this] { handleToggle(); },
                                     .onKey = [this](engine::FocusNode&, const engine::KeyEvent& e) { return handleKeyEvent(e); }};
    const std::vector<int> options = selectable();
    for (int i = 0; i < static_cast<int>(options.size()); ++i) {
      const CoreSelectItem<T>& item = p.items[options[i]];
      frame.rows.push_back({.label = item.label,
                            .selected = value_ && item.value == *value_,
                            .highlighted = i == highlighted_,
                            .onPressed = [this, i] { handleSelect(i); }});
    }
    return select_detail::buildSelect(std::move(frame));
  }

  PopoverController& controller() { return controller_; }
  int highlightedIndex() const { return highlighted_; }

 private:
  /// Indices into the items of the options that can be chosen, in order.
  std::vector<int> selectable() const {
    std::vector<int> out;
    const auto& items = this->widget().props.items;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (items[i].enabled) out.push_back(i);
    }
    return out;
  }
  int count() const { return static_cast<int>(selectable().size()); }
  const CoreSelectItem<T>& option(int index) const { return this->widget().props.items[selectable()[index]]; }

  int selectedIndex() const {
    if (!value_) return -1;
    const std::vector<int> options = selectable();
    for (int i = 0; i < static_cast<int>(options.size()); ++i) {
      if (this->widget().props.items[options[i]].value == *value_) return i;
    }
    return -1;
  }

  std::optional<std::string> selectedLabel() const {
    if (!value_) return std::nullopt;
    for (const auto& item : this->widget().props.items) {
      if (item.value == *value_) return item.label;
    }
    return std::nullopt;
  }

  bool isOpen() const { return controller_.isOpen(); }

  void handleToggle() {
    if (!this->widget().props.enabled) return;
    if (isOpen()) {
      controller_.close();
    } else {
      controller_.show();
    }
  }

  void handlePopoverChanged() {
    if (isOpen()) highlight(selectedIndex());
  }

  void highlight(int index) {
    this->setState([&] { highlighted_ = index; });
    if (index >= 0 && index < count()) select_detail::announce(this->context(), option(index).label);
  }

  void handleSelect(int index) {
    if (!this->widget().props.enabled || index < 0 || index >= count() || !option(index).enabled) return;
    const T value = option(index).value;
    this->setState([&] { value_ = value; });
    if (const auto& onChanged = this->widget().props.onChanged) onChanged(value);
    controller_.close();
    focusNode_.requestFocus();
  }

  void handleSelectClosed(int index) {
    if (!this->widget().props.enabled) return;
    const T value = option(index).value;
    this->setState([&] { value_ = value; });
    if (const auto& onChanged = this->widget().props.onChanged) onChanged(value);
  }

  void move(int step) {
    const int n = count();
    if (n == 0) return;
    if (isOpen()) {
      const int start = highlighted_ >= 0 ? highlighted_ : selectedIndex();
      highlight(select_detail::wrapIndex(start + step, n));
    } else {
      const int selected = selectedIndex();
      handleSelectClosed(std::clamp(selected < 0 ? 0 : selected + step, 0, n - 1));
    }
  }

  void jump(int index) {
    const int n = count();
    if (n == 0) return;
    index = std::clamp(index, 0, n - 1);
    if (isOpen()) {
      highlight(index);
    } else {
      handleSelectClosed(index);
    }
  }

  void typeaheadTo(std::string_view character) {
    const int n = count();
    if (n == 0) return;
    const std::string& prefix = typeahead_.add(character, select_detail::now(this->context()));
    const int start = isOpen() && highlighted_ >= 0 ? highlighted_ : selectedIndex();
    std::vector<std::string> labels;
    for (const int i : selectable()) labels.push_back(this->widget().props.items[i].label);
    const int match = select_detail::findByPrefix(labels, prefix, start);
    if (match < 0) return;
    if (isOpen()) {
      highlight(match);
    } else {
      handleSelectClosed(match);
    }
  }

  engine::KeyEventResult handleKeyEvent(const engine::KeyEvent& event) {
    using select_detail::SelectKey;
    if (!this->widget().props.enabled) return engine::KeyEventResult::ignored;
    std::string character;
    const bool open = isOpen();
    switch (select_detail::classifyKey(event, character)) {
      case SelectKey::openOrNext:
        open ? move(1) : controller_.show();
        return engine::KeyEventResult::handled;
      case SelectKey::next:
        move(1);
        return engine::KeyEventResult::handled;
      case SelectKey::previous:
        move(-1);
        return engine::KeyEventResult::handled;
      case SelectKey::first:
        jump(0);
        return engine::KeyEventResult::handled;
      case SelectKey::last:
        jump(count() - 1);
        return engine::KeyEventResult::handled;
      case SelectKey::activate:
        if (!open) {
          controller_.show();
        } else if (highlighted_ >= 0 && highlighted_ < count()) {
          handleSelect(highlighted_);
        }
        return engine::KeyEventResult::handled;
      case SelectKey::dismiss:
        if (!open) return engine::KeyEventResult::ignored;
        controller_.close();
        return engine::KeyEventResult::handled;
      case SelectKey::leave:
        if (open) controller_.close();
        return engine::KeyEventResult::ignored;
      case SelectKey::typeahead:
        typeaheadTo(character);
        return engine::KeyEventResult::handled;
      case SelectKey::other:
        break;
    }
    return engine::KeyEventResult::ignored;
  }

  // Closing must wait for the frame that disabled the select to end.
  void closeWhenDisabled() {
    if (this->widget().props.enabled || !isOpen()) return;
    this->context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      SelectState* self = weak.get();
      if (!self || !self->mounted() || self->widget().props.enabled) return;
      self->controller_.close();
    });
  }

  PopoverController controller_;
  engine::FocusNode focusNode_{"Select"};
  std::optional<T> value_{};
  int highlighted_ = -1;
  select_detail::TypeaheadBuffer typeahead_;
  platform::Subscription popoverChanged_;
  platform::WeakPtrFactory<SelectState> weak_{this};
};

template <class T>
std::unique_ptr<engine::StateBase> Select<T>::createState() const {
  return std::make_unique<SelectState<T>>();
}

}  // namespace tarvik::kit
