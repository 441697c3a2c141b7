#include "app/views/shell_layout.hpp"

#include "platform/base/hash.hpp"

#include <algorithm>

namespace tarvik::views {

namespace {

bool contains(const TarvikShellLayout::HiddenSet& set, TarvikPaneId pane) {
  return std::find(set.begin(), set.end(), pane) != set.end();
}

const double* fractionIn(const TarvikShellLayout::Sizes& sizes, TarvikPaneId pane) {
  for (const auto& [p, fraction] : sizes) {
    if (p == pane) return &fraction;
  }
  return nullptr;
}

void setFraction(TarvikShellLayout::Sizes& sizes, TarvikPaneId pane, double fraction) {
  auto it = std::find_if(sizes.begin(), sizes.end(), [&](const auto& entry) { return entry.first == pane; });
  if (it != sizes.end()) {
    it->second = fraction;
  } else {
    sizes.emplace_back(pane, fraction);
  }
}

std::vector<TarvikPaneId> visibleAmong(const TarvikShellLayout& layout, std::initializer_list<TarvikPaneId> panes) {
  std::vector<TarvikPaneId> out;
  for (const TarvikPaneId pane : panes) {
    if (!layout.isHidden(pane)) out.push_back(pane);
  }
  return out;
}

}  // namespace

TarvikShellLayout::TarvikShellLayout(std::string layoutId, HiddenSet hidden, Sizes sizes)
    : layoutId_(std::move(layoutId)) {
  // A duplicate pane counts once, as in a set; in the sizes the later fraction wins, as in a map.
  HiddenSet uniqueHidden;
  for (const TarvikPaneId pane : hidden) {
    if (!contains(uniqueHidden, pane)) uniqueHidden.push_back(pane);
  }
  Sizes uniqueSizes;
  for (const auto& [pane, fraction] : sizes) {
    setFraction(uniqueSizes, pane, fraction);
  }
  hidden_ = std::make_shared<const HiddenSet>(std::move(uniqueHidden));
  sizes_ = std::make_shared<const Sizes>(std::move(uniqueSizes));
}

bool TarvikShellLayout::isHidden(TarvikPaneId pane) const { return contains(*hidden_, pane); }

TarvikShellLayout TarvikShellLayout::withShown(TarvikPaneId pane) const {
  HiddenSet next;
  for (const TarvikPaneId p : *hidden_) {
    if (p != pane) next.push_back(p);
  }
  return TarvikShellLayout(layoutId_, std::make_shared<const HiddenSet>(std::move(next)), sizes_);
}

TarvikShellLayout TarvikShellLayout::withHidden(TarvikPaneId pane) const {
  if (pane == TarvikPaneId::editorStack || pane == TarvikPaneId::workbench) return *this;
  HiddenSet next = *hidden_;
  if (!contains(next, pane)) next.push_back(pane);
  return TarvikShellLayout(layoutId_, std::make_shared<const HiddenSet>(std::move(next)), sizes_);
}

TarvikShellLayout TarvikShellLayout::withResize(const std::vector<TarvikPaneId>& panes,
                                                const std::vector<double>& fractions) const {
  if (panes.size() != fractions.size()) return *this;
  Sizes next = *sizes_;
  for (std::size_t i = 0; i < panes.size(); ++i) setFraction(next, panes[i], fractions[i]);
  return TarvikShellLayout(layoutId_, hidden_, std::make_shared<const Sizes>(std::move(next)));
}

std::vector<TarvikPaneId> TarvikShellLayout::visible() const {
  return visibleAmong(*this, {TarvikPaneId::navigation, TarvikPaneId::workbench, TarvikPaneId::editorStack,
                              TarvikPaneId::terminal, TarvikPaneId::inspector});
}

std::vector<TarvikPaneId> TarvikShellLayout::visibleOuterColumns() const {
  return visibleAmong(*this, {TarvikPaneId::navigation, TarvikPaneId::workbench, TarvikPaneId::inspector});
}

std::vector<TarvikPaneId> TarvikShellLayout::visibleWorkbenchRows() const {
  return visibleAmong(*this, {TarvikPaneId::editorStack, TarvikPaneId::terminal});
}

double TarvikShellLayout::seedFor(TarvikPaneId pane) const {
  if (const double* stored = fractionIn(*sizes_, pane)) return *stored;
  return defaultPaneFraction(pane);
}

std::string TarvikShellLayout::remountKey() const {
  std::string key = layoutId_ + ":";
  bool first = true;
  for (const TarvikPaneId pane : visible()) {
    if (!first) key += ',';
    key += platform::enumValueName(pane);
    first = false;
  }
  return key;
}

bool TarvikShellLayout::operator==(const TarvikShellLayout& other) const {
  if (hidden_->size() != other.hidden_->size() || sizes_->size() != other.sizes_->size()) return false;
  for (const TarvikPaneId pane : *hidden_) {
    if (!other.isHidden(pane)) return false;
  }
  for (const auto& [pane, fraction] : *sizes_) {
    const double* theirs = fractionIn(*other.sizes_, pane);
    if (theirs == nullptr || *theirs != fraction) return false;
  }
  return true;
}

double defaultPaneFraction(TarvikPaneId pane) {
  switch (pane) {
    case TarvikPaneId::navigation: return 0.2;
    case TarvikPaneId::workbench: return 0.55;
    case TarvikPaneId::editorStack: return 0.7;
    case TarvikPaneId::terminal: return 1 - 0.7;
    case TarvikPaneId::inspector: return 0.25;
  }
  return 0;
}

double minimumPaneFraction(TarvikPaneId pane) {
  switch (pane) {
    case TarvikPaneId::navigation: return 0.12;
    case TarvikPaneId::workbench: return 0.34;
    case TarvikPaneId::editorStack: return 0.3;
    case TarvikPaneId::terminal: return 0.1;
    case TarvikPaneId::inspector: return 0.15;
  }
  return 0;
}

}  // namespace tarvik::views

std::size_t std::hash<tarvik::views::TarvikShellLayout>::operator()(
    const tarvik::views::TarvikShellLayout& layout) const {
  // Order-independent over the hidden panes and the (pane, fraction) pairs, as equality is.
  // The id stays out: equality ignores it, and equal layouts must hash alike.
  std::size_t hidden = 0;
  for (const auto pane : layout.hidden()) hidden += tarvik::platform::hashOf(pane);
  std::size_t sizes = 0;
  for (const auto& [pane, fraction] : layout.sizes()) sizes += tarvik::platform::hashOf(pane, fraction);
  return tarvik::platform::hashOf(hidden, sizes);
}
