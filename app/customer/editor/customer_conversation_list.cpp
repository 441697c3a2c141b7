#include "app/customer/editor/customer_conversation_list.hpp"

#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/records/customer_record_fields.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/navigation/sidebar_item.hpp"

#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarvik {

namespace {

constexpr engine::Color kListFill{0xFF0D0F12};
constexpr engine::Color kListGrey{0xFF90959B};
constexpr engine::Color kListMenuOpenFill{0xFF1A1D21};
constexpr engine::Color kListMenuFill{0xFF1D2025};
constexpr engine::Color kListMenuLine{0xFF31353C};
constexpr engine::Color kListDanger{0xFFF07171};

/// `text` in lower case, into `out`. Runs on every title at every key of the search, so
/// ASCII is lowered in place and characters without case (Hangul among them) are copied
/// as they are.
void lowerCaseInto(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c));
      ++i;
      continue;
    }
    utf8proc_int32_t point = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &point);
    if (length <= 0) {
      platform::appendUtf8(out, U'\uFFFD');
      ++i;
      continue;
    }
    const utf8proc_int32_t lower = utf8proc_tolower(point);
    if (lower == point) {
      out.append(text.substr(i, static_cast<std::size_t>(length)));
    } else {
      platform::appendUtf8(out, static_cast<char32_t>(lower));
    }
    i += static_cast<std::size_t>(length);
  }
}

std::string listLowerCased(std::string_view text) {
  std::string out;
  lowerCaseInto(text, out);
  return out;
}

/// The local calendar day of `instant`, as days since the epoch of that calendar.
std::int64_t localDayNumber(Microseconds instant, std::tm* out = nullptr) {
  const std::time_t seconds = static_cast<std::time_t>(
      std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count());
  std::tm local{};
  localtime_r(&seconds, &local);
  if (out) *out = local;
  const std::chrono::year_month_day day{std::chrono::year(local.tm_year + 1900),
                                        std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                        std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  return std::chrono::sys_days(day).time_since_epoch().count();
}

engine::WidgetRef listLucide(const char* name, double size, std::optional<engine::Color> colour = std::nullopt) {
  CoreIconStyle style{.size = size};
  if (colour) style.color = CoreColor(colour->value);
  return kit::Icon({.name = IconName{"lucide", name}, .style = style});
}

CoreSidebarItemStyle listItemStyle(bool selected, bool menuOpen) {
  const CoreTextStyle label{.fontSize = 14, .fontWeight = 500, .fontFamily = std::string("packages/ui/Pretendard")};
  CoreTextStyle selectedLabel = label;
  selectedLabel.fontWeight = 600;
  CoreSidebarItemStyle style{.height = 36, .labelTextStyle = label, .selectedLabelTextStyle = selectedLabel};
  if (menuOpen && !selected) style.backgroundColor = CoreColor(kListMenuOpenFill.value);
  return style;
}

// ---------------------------------------------------------------------------------------
// The row menu.

struct ConversationMenuEntry {
  std::string label;
  const char* icon;
  std::function<void()> action;
  bool danger = false;
};

class ConversationMenu final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string id{};
    std::vector<ConversationMenuEntry> entries{};
    /// The divider stands before this entry.
    std::size_t dividerBefore = 2;
    std::function<void()> onClose{};
  };
  explicit ConversationMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ConversationMenuState final : public engine::State<ConversationMenu> {
 public:
  void initState() override {
    nodes_.clear();
    for (std::size_t i = 0; i < widget().props.entries.size(); ++i) nodes_.push_back(std::make_unique<engine::FocusNode>());
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetList rows;
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
      const ConversationMenuEntry& entry = p.entries[i];
      if (i == p.dividerBefore) {
        rows.push_back(engine::Container({.height = 1, .margin = engine::EdgeInsets::symmetric(4, 4), .color = kListMenuLine}));
      }
      std::function<void()> run;
      if (entry.action) {
        run = [onClose = p.onClose, action = entry.action] {
          if (onClose) onClose();
          action();
        };
      }
      rows.push_back(CustomerButton(
          {.key = engine::ValueKey("editor.conversation.menu-item." + std::string(entry.icon)),
           .label = entry.label,
           .onPressed = std::move(run),
           .danger = entry.danger,
           .quiet = true,
           .height = 36,
           .expand = true,
           .leading = listLucide(entry.icon, 18, entry.danger && entry.action ? std::optional(kListDanger) : std::nullopt),
           .listStyle = true,
           .focusNode = nodes_[i].get()}));
    }
    return engine::FocusScope(
        {.autofocus = true,
         .onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& e) { return onKey(e); },
         .child = engine::Container(
             {.key = engine::ValueKey("editor.conversation.menu-panel." + p.id),
              .width = CustomerConversationList::kMenuWidth,
              .padding = engine::EdgeInsets::all(6),
              .decoration = engine::BoxDecoration{.color = kListMenuFill,
                                                  .borderRadius = engine::BorderRadius::circular(12),
                                                  .boxShadow = {engine::BoxShadow{.color = engine::Color(0x66000000),
                                                                                  .offset = {0, 8},
                                                                                  .blurRadius = 24}}},
              // Drawn over the panel so that it takes no room: the panel is exactly as tall
              // as the placement above reckons.
              .foregroundDecoration = engine::BoxDecoration{.border = engine::Border::all(kListMenuLine),
                                                            .borderRadius = engine::BorderRadius::circular(12)},
              .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .children = std::move(rows)})})});
  }

  void didChangeDependencies() override {
    if (focusedOnce_) return;
    focusedOnce_ = true;
    // The entries' focus nodes attach while this frame builds; take the focus after it.
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive] {
      if (alive) move(+1);
    });
  }

  void dispose() override { weak_.invalidate(); }

 private:
  engine::KeyEventResult onKey(const engine::KeyEvent& e) {
    if (!e.isDownOrRepeat()) return engine::KeyEventResult::ignored;
    using K = engine::LogicalKeyboardKey;
    if (e.logicalKey == K::escape) {
      if (widget().props.onClose) widget().props.onClose();
      return engine::KeyEventResult::handled;
    }
    if (e.logicalKey == K::arrowDown || e.logicalKey == K::arrowUp) {
      move(e.logicalKey == K::arrowDown ? +1 : -1);
      return engine::KeyEventResult::handled;
    }
    return engine::KeyEventResult::ignored;
  }

  /// Focuses the next enabled entry in `step`'s direction, wrapping around.
  void move(int step) {
    const auto& entries = widget().props.entries;
    const int count = static_cast<int>(entries.size());
    if (count == 0) return;
    int at = current_;
    for (int tries = 0; tries < count; ++tries) {
      at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
      if (entries[static_cast<std::size_t>(at)].action) {
        current_ = at;
        nodes_[static_cast<std::size_t>(at)]->requestFocus();
        return;
      }
    }
  }

  std::vector<std::unique_ptr<engine::FocusNode>> nodes_;
  int current_ = -1;
  bool focusedOnce_ = false;
  platform::WeakPtrFactory<ConversationMenuState> weak_{this};
};

std::unique_ptr<engine::StateBase> ConversationMenu::createState() const {
  return std::make_unique<ConversationMenuState>();
}

// ---------------------------------------------------------------------------------------
// One row.

class ConversationRow final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string id{};
    std::string title{};
    bool selected = false;
    bool active = false;
    bool pinned = false;
    std::function<void()> onTap{};
    std::function<void(const std::string&)> onRename{};
    std::function<void(const std::string&)> onPin{};
    std::function<void(const std::string&)> onDelete{};
  };
  explicit ConversationRow(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  bool hasMenu() const { return props.onRename || props.onPin || props.onDelete; }
  Props props;
};

class ConversationRowState final : public engine::State<ConversationRow> {
 public:
  void dispose() override { closeMenu(false); }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetRef trailing;
    if (widget().hasMenu()) {
      const bool revealed = hovered_ || focused_ || menuOpen_;
      engine::WidgetList layers;
      if (p.active && !revealed) layers.push_back(engine::Center({.child = listLucide("loader-circle", 16, kListGrey)}));
      layers.push_back(engine::Opacity(
          {.opacity = revealed ? 1.0 : 0.0,
           .child = kit::Tooltip(
               {.message = p.title + " 대화 메뉴",
                .child = engine::Focus(
                    {.onFocusChange = [this](bool focused) { setState([&] { focused_ = focused; }); },
                     .child = engine::KeyedSubtree({.key = buttonKey_, .child = kit::Button({.key = engine::ValueKey("editor.conversation.menu." + p.id),
                                           .child = listLucide("ellipsis", 16),
                                           .onPressed = [this] { toggleMenu(); },
                                           .variant = CoreButtonVariant::ghost,
                                           .size = CoreComponentSize::sm,
                                           .shape = CoreButtonShape::square,
                                           .style = CoreButtonStyle{.height = 24, .width = 16,
                                                                    .padding = CoreEdgeInsets::all(0)},
                                           .focusNode = &buttonFocus_})})})})}));
      trailing = engine::SizedBox(
          {.width = 16, .height = 24, .child = engine::Stack({.alignment = engine::Alignment::center(),
                                                              .children = std::move(layers)})});
    } else if (p.active) {
      trailing = listLucide("loader-circle", 16, kListGrey);
    }
    return engine::MouseRegion(
        {.onEnter = [this](const engine::PointerEvent&) { setState([&] { hovered_ = true; }); },
         .onExit = [this](const engine::PointerEvent&) { setState([&] { hovered_ = false; }); },
         .opaque = false,
         .child = kit::SidebarItem({.label = engine::Text({.text = p.title,
                                                           .softWrap = false,
                                                           .overflow = engine::TextOverflow::ellipsis,
                                                           .maxLines = 1}),
                                    .trailing = std::move(trailing),
                                    .selected = p.selected,
                                    .onPressed = p.onTap,
                                    .style = listItemStyle(p.selected, menuOpen_)})});
  }

 private:
  void toggleMenu() {
    if (menuOpen_) {
      closeMenu(true);
      return;
    }
    engine::OverlayState* overlay = engine::Overlay::maybeOf(context());
    engine::Element* buttonElement = buttonKey_.currentContext();
    if (!overlay || !buttonElement) return;
    auto* overlayBox = dynamic_cast<engine::RenderBox*>(overlay->context().findRenderObject());
    auto* buttonBox = dynamic_cast<engine::RenderBox*>(buttonElement->findRenderObject());
    if (!overlayBox || !buttonBox) return;
    const engine::Offset topLeft = overlayBox->globalToLocal(buttonBox->localToGlobal({0, 0}));
    const engine::Rect button = engine::Rect::fromLTWH(topLeft.dx, topLeft.dy, buttonBox->size().width,
                                                       buttonBox->size().height);
    const engine::Offset origin = CustomerConversationList::menuOrigin(button, overlayBox->size());

    const auto& p = widget().props;
    std::vector<ConversationMenuEntry> entries;
    auto bind = [id = p.id](const std::function<void(const std::string&)>& action) -> std::function<void()> {
      if (!action) return {};
      return [action, id] { action(id); };
    };
    entries.push_back({"이름 바꾸기", "pencil", bind(p.onRename)});
    entries.push_back({p.pinned ? "고정 해제" : "고정", "pin", bind(p.onPin)});
    entries.push_back({"삭제", "trash-2", p.active ? std::function<void()>() : bind(p.onDelete), true});
    auto close = [this] { closeMenu(true); };
    engine::WidgetRef menu = engine::Stack(
        {.fit = engine::StackFit::expand,
         .children = {engine::Positioned::fill(engine::GestureDetector({.onTap = close,
                                                                        .behavior = engine::HitTestBehavior::opaque,
                                                                        .child = engine::SizedBox({})})),
                      engine::Positioned({.left = origin.dx,
                                          .top = origin.dy,
                                          .child = ConversationMenu({.id = p.id,
                                                                     .entries = std::move(entries),
                                                                     .onClose = close})})}});
    menuEntry_ = std::make_shared<engine::OverlayEntry>([menu](engine::BuildContext&) { return menu; });
    overlay->insert(menuEntry_);
    setState([&] { menuOpen_ = true; });
  }

  void closeMenu(bool rebuild) {
    if (!menuEntry_) return;
    auto entry = std::move(menuEntry_);
    menuEntry_.reset();
    entry->remove();
    if (rebuild && mounted()) {
      setState([&] { menuOpen_ = false; });
      buttonFocus_.requestFocus();
    } else {
      menuOpen_ = false;
    }
  }

  engine::GlobalKey buttonKey_{"conversation-menu-button"};
  engine::FocusNode buttonFocus_;
  engine::OverlayEntryRef menuEntry_;
  bool hovered_ = false;
  bool focused_ = false;
  bool menuOpen_ = false;
};

std::unique_ptr<engine::StateBase> ConversationRow::createState() const {
  return std::make_unique<ConversationRowState>();
}

// ---------------------------------------------------------------------------------------
// The list.

class ConversationListState final : public engine::State<CustomerConversationList> {
 public:
  void didUpdateWidget(const CustomerConversationList& old) override {
    // Forget the keys of conversations that are gone, so that the map does not grow with
    // every conversation the app ever had.
    if (old.props.items == widget().props.items || rowKeys_.empty()) return;
    std::unordered_set<std::string_view> ids;
    ids.reserve(widget().props.items.size());
    for (const auto& item : widget().props.items) ids.insert(item.id);
    std::erase_if(rowKeys_, [&](const auto& entry) { return !ids.contains(entry.first); });
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    auto groups = std::make_shared<const std::vector<CustomerConversationGroup>>(
        CustomerConversationList::groups(p.items, p.pinnedIds, p.now, searchOpen_ ? query_ : ""));
    // The list in reading order: the header, then each group's label and rows, then the
    // no-match line. Only the entries in and near the view are built.
    auto entries = std::make_shared<std::vector<Entry>>();
    entries->push_back({Entry::header, 0, 0});
    for (std::size_t g = 0; g < groups->size(); ++g) {
      entries->push_back({Entry::label, g, 0});
      for (std::size_t i = 0; i < (*groups)[g].items.size(); ++i) entries->push_back({Entry::row, g, i});
    }
    if (searchOpen_ && groups->empty()) entries->push_back({Entry::noMatch, 0, 0});
    const int count = static_cast<int>(entries->size());
    return engine::ColoredBox(
        {.color = kListFill,
         .child = engine::ListView(
             {.itemCount = count,
              .itemBuilder = [this, groups, entries, count](engine::BuildContext&, int index) -> engine::WidgetRef {
                const Entry& entry = (*entries)[static_cast<std::size_t>(index)];
                // The gaps of the list stand above each entry, so that every entry is as
                // tall as the room it takes: 16 between blocks, 2 between the rows of one.
                const double above = entry.kind == Entry::header ? 12 : entry.kind == Entry::row ? 2 : 16;
                const double below = index == count - 1 ? 12 : 0;
                return engine::Padding({.padding = engine::EdgeInsets::only(8, above, 8, below),
                                        .child = buildEntry(entry, *groups)});
              }})});
  }

 private:
  struct Entry {
    enum Kind { header, label, row, noMatch } kind;
    std::size_t group;
    std::size_t item;
  };

  engine::WidgetRef buildEntry(const Entry& entry, const std::vector<CustomerConversationGroup>& groups) {
    switch (entry.kind) {
      case Entry::header:
        return buildHeader();
      case Entry::label:
        return engine::Padding(
            {.padding = engine::EdgeInsets::only(10, 0, 10, 4),
             .child = customerText(groups[entry.group].label, {.color = kListGrey, .height = 1.4, .size = 12,
                                                               .weight = engine::FontWeight::w500})});
      case Entry::row:
        return buildRow(groups[entry.group].items[entry.item]);
      case Entry::noMatch:
        return engine::Padding({.padding = engine::EdgeInsets::symmetric(10, 0),
                                .child = customerText("일치하는 대화가 없어요", {.color = kListGrey, .size = 13})});
    }
    return nullptr;
  }

  engine::WidgetRef buildHeader() {
    const auto& p = widget().props;
    engine::WidgetList header{
        kit::SidebarItem({.key = engine::ValueKey(std::string("editor.conversation.new")),
                          .label = engine::Text({.text = "새 대화"}),
                          .leading = listLucide("square-pen", 16),
                          .onPressed = p.onNew,
                          .style = listItemStyle(false, false)}),
        kit::SidebarItem({.key = engine::ValueKey(std::string("editor.conversation.search-toggle")),
                          .label = engine::Text({.text = "대화 검색"}),
                          .leading = listLucide("search", 16),
                          .selected = searchOpen_,
                          .onPressed = [this] {
                            setState([&] {
                              searchOpen_ = !searchOpen_;
                              focusSearch_ = searchOpen_;
                              if (!searchOpen_) {
                                query_.clear();
                                search_.setText("");
                              }
                            });
                          },
                          .style = listItemStyle(false, false)})};
    if (searchOpen_) {
      // The field takes the focus when the search opens, not each time it scrolls back
      // into view (it is built again then, and the focus may be elsewhere by now).
      header.push_back(engine::DefaultTextEditingShortcuts({.child = kit::TextField({.key = engine::ValueKey(std::string("editor.conversation-search")),
                                       .controller = &search_,
                                       .autofocus = std::exchange(focusSearch_, false),
                                       .hintText = "대화 제목 검색",
                                       .textFieldStyle = CustomerField::baseStyle(true, false),
                                       .onChanged = [this](const std::string& text) {
                                         setState([&] { query_ = text; });
                                       }})}));
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 2,
                           .children = std::move(header)});
  }

  engine::WidgetRef buildRow(const CustomerConversationListItem& item) {
    const auto& p = widget().props;
    std::function<void()> tap;
    if (p.onSelect) tap = [onSelect = p.onSelect, id = item.id] { onSelect(id); };
    // A row keeps its element (hover, focus, open menu) when another query or another
    // order puts it at another place in the list.
    auto key = rowKeys_.try_emplace(item.id, "conversation-row").first->second;
    return engine::KeyedSubtree({.key = key,
                                 .child = ConversationRow({.key = engine::ValueKey("editor.conversation." + item.id),
                                                           .id = item.id,
                                                           .title = item.title,
                                                           .selected = p.selectedId == item.id,
                                                           .active = p.activeIds.contains(item.id),
                                                           .pinned = p.pinnedIds.contains(item.id),
                                                           .onTap = std::move(tap),
                                                           .onRename = p.onRename,
                                                           .onPin = p.onPin,
                                                           .onDelete = p.onDelete})});
  }

  bool searchOpen_ = false;
  bool focusSearch_ = false;
  std::string query_;
  engine::TextEditingController search_;
  std::unordered_map<std::string, engine::GlobalKey> rowKeys_;
};

}  // namespace

namespace {

/// The label of a day `updatedAt` against today's local day number.
std::string dayLabelAgainst(Microseconds updatedAt, std::int64_t today) {
  std::tm local{};
  const std::int64_t day = localDayNumber(updatedAt, &local);
  const std::int64_t days = today - day;
  if (days == 0) return "오늘";
  if (days >= 1 && days <= 6) return "지난 7일";
  return std::to_string(local.tm_mon + 1) + "월 " + std::to_string(local.tm_mday) + "일";
}

}  // namespace

std::string CustomerConversationList::dayLabel(Microseconds updatedAt, Microseconds now) {
  return dayLabelAgainst(updatedAt, localDayNumber(now));
}

std::vector<CustomerConversationGroup> CustomerConversationList::groups(
    const std::vector<CustomerConversationListItem>& items, const std::set<std::string>& pinnedIds, Microseconds now,
    std::string_view query) {
  // Filtering first and sorting what is kept gives the same order as sorting all (the sort
  // is stable), and runs on every key of the search.
  struct Kept {
    const CustomerConversationListItem* item;
    bool pinned;
  };
  const std::string needle = listLowerCased(trimmedUnicodeText(query));
  std::vector<Kept> kept;
  kept.reserve(items.size());
  std::string title;
  for (const auto& item : items) {
    if (!needle.empty()) {
      lowerCaseInto(item.title, title);
      if (title.find(needle) == std::string::npos) continue;
    }
    kept.push_back({&item, pinnedIds.contains(item.id)});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return a.item->updatedAt > b.item->updatedAt;
  });
  const std::int64_t today = localDayNumber(now);
  std::vector<CustomerConversationGroup> out;
  // Sorted by time, a group's conversations mostly follow each other; the same date of
  // another year joins the group that came first.
  std::unordered_map<std::string, std::size_t> groupOf;
  for (const Kept& k : kept) {
    std::string label = k.pinned ? std::string("고정됨") : dayLabelAgainst(k.item->updatedAt, today);
    std::size_t at = out.size();
    if (!out.empty() && out.back().label == label) {
      at = out.size() - 1;
    } else if (auto found = groupOf.find(label); found != groupOf.end()) {
      at = found->second;
    } else {
      groupOf.emplace(label, at);
      out.push_back({.label = std::move(label), .items = {}});
    }
    out[at].items.push_back(*k.item);
  }
  return out;
}

engine::Offset CustomerConversationList::menuOrigin(const engine::Rect& button, engine::Size overlay) {
  const double left = std::clamp(button.right + 8 - kMenuWidth, 0.0, std::max(0.0, overlay.width - kMenuWidth));
  const double top = std::clamp(button.bottom + 10, 0.0, std::max(0.0, overlay.height - kMenuHeight));
  return {left, top};
}

std::unique_ptr<engine::StateBase> CustomerConversationList::createState() const {
  return std::make_unique<ConversationListState>();
}

CustomerAppSidebar::ListBuilder customerConversationListBuilder() {
  return [](engine::BuildContext&, const CustomerConversationListArgs& args) -> engine::WidgetRef {
    std::vector<CustomerConversationListItem> items;
    items.reserve(args.conversations.size());
    for (const CustomerConversation& c : args.conversations) items.push_back({c.id, c.title, c.updatedAt});
    std::function<void(const std::string&)> onSelect;
    if (args.onSelectConversation) onSelect = [f = args.onSelectConversation](const std::string& id) { f(id); };
    auto adapt = [](const std::function<void(std::string)>& f) -> std::function<void(const std::string&)> {
      if (!f) return {};
      return [f](const std::string& id) { f(id); };
    };
    return CustomerConversationList({.items = std::move(items),
                                     .selectedId = args.selectedConversationId,
                                     .now = args.now,
                                     .onNew = args.onNewConversation,
                                     .onSelect = std::move(onSelect),
                                     .pinnedIds = args.pinnedIds,
                                     .activeIds = args.busyIds,
                                     .onRename = adapt(args.onRename),
                                     .onPin = adapt(args.onPin),
                                     .onDelete = adapt(args.onDelete)});
  };
}

}  // namespace tarvik
