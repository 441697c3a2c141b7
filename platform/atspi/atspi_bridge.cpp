#include "platform/atspi/atspi_bridge.hpp"

#include "platform/base/log.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/dbus/glib_context_pump.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/post.hpp>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tarvik::platform {
namespace {

constexpr const char* kLogger = "tarvik.atspi";
constexpr const char* kStatusBus = "org.a11y.Bus";
constexpr const char* kStatusPath = "/org/a11y/bus";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr const char* kBase = "/org/a11y/atspi/accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kObjectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* kDeviceEventsPath = "/org/a11y/atspi/registry/deviceeventcontroller";
/// How long a key waits for the key listeners' answer before the program takes it anyway.
constexpr int kKeyAnswerMs = 1500;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kEditableText = "org.a11y.atspi.EditableText";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kTable = "org.a11y.atspi.Table";
constexpr const char* kTableCell = "org.a11y.atspi.TableCell";
constexpr const char* kCache = "org.a11y.atspi.Cache";

constexpr const char* kIntrospection = R"xml(<node>
<interface name="org.a11y.atspi.Accessible">
  <property name="Name" type="s" access="read"/>
  <property name="Description" type="s" access="read"/>
  <property name="Parent" type="(so)" access="read"/>
  <property name="ChildCount" type="i" access="read"/>
  <property name="Locale" type="s" access="read"/>
  <property name="AccessibleId" type="s" access="read"/>
  <property name="HelpText" type="s" access="read"/>
  <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
  <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
  <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
  <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
  <method name="GetRole"><arg direction="out" type="u"/></method>
  <method name="GetRoleName"><arg direction="out" type="s"/></method>
  <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
  <method name="GetState"><arg direction="out" type="au"/></method>
  <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
  <method name="GetApplication"><arg direction="out" type="(so)"/></method>
  <method name="GetInterfaces"><arg direction="out" type="as"/></method>
</interface>
<interface name="org.a11y.atspi.Application">
  <property name="ToolkitName" type="s" access="read"/>
  <property name="Version" type="s" access="read"/>
  <property name="AtspiVersion" type="s" access="read"/>
  <property name="Id" type="i" access="readwrite"/>
  <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
</interface>
<interface name="org.a11y.atspi.Component">
  <method name="Contains"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
  <method name="GetAccessibleAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="(so)"/></method>
  <method name="GetExtents"><arg direction="in" type="u"/><arg direction="out" type="(iiii)"/></method>
  <method name="GetPosition"><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetSize"><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetLayer"><arg direction="out" type="u"/></method>
  <method name="GetMDIZOrder"><arg direction="out" type="n"/></method>
  <method name="GrabFocus"><arg direction="out" type="b"/></method>
  <method name="GetAlpha"><arg direction="out" type="d"/></method>
  <method name="SetExtents"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
  <method name="SetPosition"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
  <method name="SetSize"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="ScrollTo"><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
  <method name="ScrollToPoint"><arg direction="in" type="u"/><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
</interface>
<interface name="org.a11y.atspi.Action">
  <property name="NActions" type="i" access="read"/>
  <method name="GetDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetLocalizedName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetKeyBinding"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetActions"><arg direction="out" type="a(sss)"/></method>
  <method name="DoAction"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
</interface>
<interface name="org.a11y.atspi.Text">
  <property name="CharacterCount" type="i" access="read"/>
  <property name="CaretOffset" type="i" access="read"/>
  <method name="GetStringAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="SetCaretOffset"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="GetTextBeforeOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetTextAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetTextAfterOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetCharacterAtOffset"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetAttributeValue"><arg direction="in" type="i"/><arg direction="in" type="s"/><arg direction="out" type="s"/></method>
  <method name="GetAttributes"><arg direction="in" type="i"/><arg direction="out" type="a{ss}"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetDefaultAttributes"><arg direction="out" type="a{ss}"/></method>
  <method name="GetCharacterExtents"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetOffsetAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/></method>
  <method name="GetNSelections"><arg direction="out" type="i"/></method>
  <method name="GetSelection"><arg direction="in" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="AddSelection"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="RemoveSelection"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="SetSelection"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="GetRangeExtents"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetAttributeRun"><arg direction="in" type="i"/><arg direction="in" type="b"/><arg direction="out" type="a{ss}"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetDefaultAttributeSet"><arg direction="out" type="a{ss}"/></method>
</interface>
<interface name="org.a11y.atspi.EditableText">
  <method name="SetTextContents"><arg direction="in" type="s"/><arg direction="out" type="b"/></method>
  <method name="InsertText"><arg direction="in" type="i"/><arg direction="in" type="s"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="CopyText"><arg direction="in" type="i"/><arg direction="in" type="i"/></method>
  <method name="CutText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="DeleteText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="PasteText"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
</interface>
<interface name="org.a11y.atspi.Value">
  <property name="MinimumValue" type="d" access="read"/>
  <property name="MaximumValue" type="d" access="read"/>
  <property name="MinimumIncrement" type="d" access="read"/>
  <property name="CurrentValue" type="d" access="readwrite"/>
  <property name="Text" type="s" access="read"/>
</interface>
<interface name="org.a11y.atspi.Table">
  <property name="NRows" type="i" access="read"/>
  <property name="NColumns" type="i" access="read"/>
  <property name="Caption" type="(so)" access="read"/>
  <property name="Summary" type="(so)" access="read"/>
  <property name="NSelectedRows" type="i" access="read"/>
  <property name="NSelectedColumns" type="i" access="read"/>
  <method name="GetAccessibleAt"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
  <method name="GetIndexAt"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetRowAtIndex"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetColumnAtIndex"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetRowDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetColumnDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetRowExtentAt"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetColumnExtentAt"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetRowHeader"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
  <method name="GetColumnHeader"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
  <method name="GetSelectedRows"><arg direction="out" type="ai"/></method>
  <method name="GetSelectedColumns"><arg direction="out" type="ai"/></method>
  <method name="IsRowSelected"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="IsColumnSelected"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="IsSelected"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="AddRowSelection"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="AddColumnSelection"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="RemoveRowSelection"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="RemoveColumnSelection"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="GetRowColumnExtentsAtIndex"><arg direction="in" type="i"/><arg direction="out" type="b"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="b"/></method>
</interface>
<interface name="org.a11y.atspi.TableCell">
  <property name="ColumnSpan" type="i" access="read"/>
  <property name="Position" type="(ii)" access="read"/>
  <property name="RowSpan" type="i" access="read"/>
  <property name="Table" type="(so)" access="read"/>
  <method name="GetRowColumnSpan"><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetColumnHeaderCells"><arg direction="out" type="a(so)"/></method>
  <method name="GetRowHeaderCells"><arg direction="out" type="a(so)"/></method>
</interface>
<interface name="org.a11y.atspi.Cache">
  <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
</interface>
</node>)xml";

GDBusNodeInfo* introspection() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

GDBusInterfaceInfo* interfaceInfo(const char* name) {
  return g_dbus_node_info_lookup_interface(introspection(), name);
}

const char* roleName(AtspiRole role) {
  switch (role) {
    case AtspiRole::alert: return "alert";
    case AtspiRole::checkBox: return "check box";
    case AtspiRole::checkMenuItem: return "check menu item";
    case AtspiRole::columnHeader: return "column header";
    case AtspiRole::dialog: return "dialog";
    case AtspiRole::frame: return "frame";
    case AtspiRole::image: return "image";
    case AtspiRole::label: return "label";
    case AtspiRole::list: return "list";
    case AtspiRole::listItem: return "list item";
    case AtspiRole::menu: return "menu";
    case AtspiRole::menuBar: return "menu bar";
    case AtspiRole::menuItem: return "menu item";
    case AtspiRole::pageTab: return "page tab";
    case AtspiRole::pageTabList: return "page tab list";
    case AtspiRole::panel: return "panel";
    case AtspiRole::passwordText: return "password text";
    case AtspiRole::progressBar: return "progress bar";
    case AtspiRole::pushButton: return "push button";
    case AtspiRole::radioButton: return "radio button";
    case AtspiRole::radioMenuItem: return "radio menu item";
    case AtspiRole::scrollBar: return "scroll bar";
    case AtspiRole::scrollPane: return "scroll pane";
    case AtspiRole::slider: return "slider";
    case AtspiRole::statusBar: return "status bar";
    case AtspiRole::table: return "table";
    case AtspiRole::tableCell: return "table cell";
    case AtspiRole::text: return "text";
    case AtspiRole::toggleButton: return "toggle button";
    case AtspiRole::tree: return "tree";
    case AtspiRole::application: return "application";
    case AtspiRole::entry: return "entry";
    case AtspiRole::heading: return "heading";
    case AtspiRole::link: return "link";
    case AtspiRole::tableRow: return "table row";
    case AtspiRole::treeItem: return "tree item";
    case AtspiRole::grouping: return "grouping";
    case AtspiRole::notification: return "notification";
    case AtspiRole::landmark: return "landmark";
  }
  return "unknown";
}

/// The states whose changes are sent as events, with the names events give them.
constexpr std::pair<AtspiState, const char*> kEventStates[] = {
    {AtspiState::active, "active"},       {AtspiState::checked, "checked"},       {AtspiState::editable, "editable"},
    {AtspiState::enabled, "enabled"},     {AtspiState::expanded, "expanded"},     {AtspiState::focusable, "focusable"},
    {AtspiState::focused, "focused"},     {AtspiState::selected, "selected"},     {AtspiState::sensitive, "sensitive"},
    {AtspiState::showing, "showing"},     {AtspiState::visible, "visible"},       {AtspiState::checkable, "checkable"},
    {AtspiState::readOnly, "read-only"},  {AtspiState::expandable, "expandable"}, {AtspiState::selectable, "selectable"},
    {AtspiState::collapsed, "collapsed"},
};

std::string nodePath(int id) { return std::string(kBase) + "/" + std::to_string(id); }

/// The node a path names: -1 for the application object, none for anything else.
std::optional<int> nodeOfPath(std::string_view path) {
  const std::string_view base = kBase;
  if (path.size() <= base.size() + 1 || path.substr(0, base.size()) != base || path[base.size()] != '/') return std::nullopt;
  const std::string_view rest = path.substr(base.size() + 1);
  if (rest == "root") return -1;
  int id = 0;
  for (char c : rest) {
    if (c < '0' || c > '9' || id > 100'000'000) return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return id;
}

/// An event name's parts, lower case without dashes: "object:state-changed:focused" and
/// "Object:StateChanged:focused" read alike.
std::vector<std::string> eventParts(std::string_view name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == ':') {
      parts.emplace_back();
    } else if (c != '-' && c != '_') {
      parts.back() += char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

std::u32string codePoints(const std::string& text) { return toCodePoints(text); }

std::string utf8(std::u32string_view points) {
  std::string out;
  for (char32_t c : points) appendUtf8(out, c);
  return out;
}

/// The characters [start, end) of `text`, clamped; `end` -1 runs to the end.
std::string slice(const std::u32string& text, int start, int end) {
  const int size = int(text.size());
  if (end < 0 || end > size) end = size;
  start = std::clamp(start, 0, size);
  if (end <= start) return {};
  return utf8(std::u32string_view(text).substr(std::size_t(start), std::size_t(end - start)));
}

/// The unit of `text` around `offset` (0 character, 1 word, 2 sentence, 3 line, 4 paragraph).
std::pair<int, int> unitAt(const std::u32string& text, int offset, std::uint32_t granularity) {
  const int size = int(text.size());
  offset = std::clamp(offset, 0, size);
  if (granularity == 0) return {offset, std::min(offset + 1, size)};
  auto isBreak = [&](char32_t c) {
    if (granularity == 1) return c == U' ' || c == U'\t' || c == U'\n';
    if (granularity == 2) return c == U'.' || c == U'!' || c == U'?' || c == U'\n';
    return c == U'\n';
  };
  int start = offset;
  while (start > 0 && !isBreak(text[std::size_t(start - 1)])) --start;
  int end = offset;
  while (end < size && !isBreak(text[std::size_t(end)])) ++end;
  if (end < size && granularity >= 2) ++end;
  return {start, end};
}

GVariant* emptyAttributes() { return g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0); }

}  // namespace

/// What is on the accessibility bus while the bridge publishes.
struct AtspiBridge::Exported {
  std::shared_ptr<DbusConnection> bus;
  guint subtree = 0;
  guint cache = 0;
  std::string desktopBus;
  std::string desktopPath = kNullPath;
  int applicationId = 0;
  /// The registry took the application.
  bool embedded = false;
  /// (listener's bus name, event) as the registry reports them.
  std::vector<std::pair<std::string, std::string>> listeners;
  std::vector<std::vector<std::string>> listenedParts;
  Subscription registered;
  Subscription deregistered;

  void relisten() {
    listenedParts.clear();
    for (const auto& [who, event] : listeners) listenedParts.push_back(eventParts(event));
  }

  ~Exported() {
    GDBusConnection* raw = bus->raw();
    if (subtree) g_dbus_connection_unregister_subtree(raw, subtree);
    if (cache) g_dbus_connection_unregister_object(raw, cache);
    if (!bus->isClosed()) {
      const std::string self = bus->uniqueName();
      bus->send({kRegistry, kRootPath, "org.a11y.atspi.Socket", "Unembed",
                 DbusVariant::adopt(g_variant_new("((so))", self.c_str(), kRootPath))});
    }
  }
};

/// The D-Bus handlers; each finds the bridge through a weak reference, so a call that
/// arrives as the bridge goes finds nothing.
struct AtspiCalls {
  WeakPtr<AtspiBridge> bridge;
  GlibContextPump::Hold hold;

  static void free(gpointer data) { delete static_cast<AtspiCalls*>(data); }

  /// The bridge while it has objects on the bus.
  static AtspiBridge* bridgeOf(gpointer data) {
    AtspiBridge* b = static_cast<AtspiCalls*>(data)->bridge.get();
    return b && b->exported_ ? b : nullptr;
  }

  static GVariant* ref(AtspiBridge& b, int id) {
    const std::string self = b.exported_->bus->uniqueName();
    if (id < 0) return g_variant_new("(so)", self.c_str(), kRootPath);
    return g_variant_new("(so)", self.c_str(), nodePath(id).c_str());
  }

  static GVariant* nullRef() { return g_variant_new("(so)", "", kNullPath); }

  static GVariant* parentRef(AtspiBridge& b, int id) {
    if (id < 0) {
      const auto& e = *b.exported_;
      if (e.desktopBus.empty()) return nullRef();
      return g_variant_new("(so)", e.desktopBus.c_str(), e.desktopPath.c_str());
    }
    if (id == b.tree_.root) return ref(b, -1);
    auto it = b.parents_.find(id);
    return it == b.parents_.end() ? nullRef() : ref(b, it->second.first);
  }

  static const AccessibleNode* node(AtspiBridge& b, int id) {
    auto it = b.tree_.nodes.find(id);
    return it == b.tree_.nodes.end() ? nullptr : &it->second;
  }

  static std::vector<int> childrenOf(AtspiBridge& b, int id) {
    if (id < 0) {
      if (b.tree_.nodes.count(b.tree_.root)) return {b.tree_.root};
      return {};
    }
    const AccessibleNode* n = node(b, id);
    return n ? n->children : std::vector<int>{};
  }

  /// A table's rows by number: the cells of each row by column, and the cells of its
  /// header row.
  struct Grid {
    std::vector<std::vector<int>> rows;
    std::vector<int> headers;
    int columns = 0;
  };

  static bool isCell(const AccessibleNode& n) { return n.role == AtspiRole::tableCell || n.role == AtspiRole::columnHeader; }

  /// A table, or another object (a scroll pane) that holds a table's rows or cells itself.
  static bool isTable(AtspiBridge& b, const AccessibleNode& n) {
    if (n.role == AtspiRole::table) return true;
    return std::any_of(n.children.begin(), n.children.end(), [&](int c) {
      const AccessibleNode* child = node(b, c);
      return child && (isCell(*child) || child->role == AtspiRole::tableRow);
    });
  }

  /// The cells below a row, in order; a table inside it keeps its own.
  static void cellsBelow(AtspiBridge& b, const AccessibleNode& n, std::vector<int>& out) {
    for (int c : n.children) {
      const AccessibleNode* child = node(b, c);
      if (!child || child->role == AtspiRole::table) continue;
      if (isCell(*child)) {
        out.push_back(c);
      } else {
        cellsBelow(b, *child, out);
      }
    }
  }

  static Grid grid(AtspiBridge& b, const AccessibleNode& table) {
    std::vector<std::vector<int>> all;
    bool run = false;  // the last row is a run of cells directly in the table
    for (int c : table.children) {
      const AccessibleNode* child = node(b, c);
      if (!child) continue;
      if (child->role == AtspiRole::tableRow) {
        all.emplace_back();
        cellsBelow(b, *child, all.back());
        run = false;
      } else if (isCell(*child)) {
        const AccessibleNode* before = run ? node(b, all.back().back()) : nullptr;
        if (!before || child->bounds.y > before->bounds.y) all.emplace_back();
        all.back().push_back(c);
        run = true;
      }
    }
    Grid g;
    for (auto& row : all) {
      if (row.empty()) continue;
      g.columns = std::max(g.columns, int(row.size()));
      const bool heading = std::all_of(row.begin(), row.end(),
                                       [&](int id) { return node(b, id)->role == AtspiRole::columnHeader; });
      if (heading && g.headers.empty() && g.rows.empty()) {
        g.headers = std::move(row);
      } else {
        g.rows.push_back(std::move(row));
      }
    }
    return g;
  }

  /// The table a data cell belongs to, with the cell's row and column there.
  struct Place {
    int table = 0;
    int row = 0;
    int column = 0;
  };

  static std::optional<Place> placeOf(AtspiBridge& b, const AccessibleNode& cell) {
    if (cell.role != AtspiRole::tableCell) return std::nullopt;
    for (auto up = b.parents_.find(cell.id); up != b.parents_.end(); up = b.parents_.find(up->second.first)) {
      const AccessibleNode* table = node(b, up->second.first);
      if (!table) return std::nullopt;
      if (!isTable(b, *table)) continue;
      const Grid g = grid(b, *table);
      for (std::size_t r = 0; r < g.rows.size(); ++r)
        for (std::size_t c = 0; c < g.rows[r].size(); ++c)
          if (g.rows[r][c] == cell.id) return Place{table->id, int(r), int(c)};
      return std::nullopt;
    }
    return std::nullopt;
  }

  static std::vector<const char*> interfacesOf(AtspiBridge& b, const AccessibleNode* n) {
    if (!n) return {kAccessible, kApplication};
    std::vector<const char*> out{kAccessible, kComponent};
    if (!n->actions.empty()) out.push_back(kAction);
    if (n->text) out.push_back(kText);
    if (n->text && n->text->editable) out.push_back(kEditableText);
    if (n->value) out.push_back(kValue);
    if (isTable(b, *n)) out.push_back(kTable);
    if (placeOf(b, *n)) out.push_back(kTableCell);
    return out;
  }

  /// `bounds` in the frame of reference `coordType` asks for: 0 the screen, 1 the window,
  /// 2 the parent.
  static AccessibleRect relative(AtspiBridge& b, int id, AccessibleRect bounds, std::uint32_t coordType) {
    AccessibleRect origin{};
    if (coordType == 1) {
      if (const AccessibleNode* frame = node(b, b.tree_.root)) origin = frame->bounds;
    } else if (coordType == 2) {
      auto it = b.parents_.find(id);
      if (it != b.parents_.end())
        if (const AccessibleNode* parent = node(b, it->second.first)) origin = parent->bounds;
    }
    bounds.x -= origin.x;
    bounds.y -= origin.y;
    return bounds;
  }

  static void post(AtspiBridge& b, std::function<void(AtspiBridge&)> work) {
    boost::asio::post(b.executor_, [weak = b.weak_.weak(), work = std::move(work)] {
      if (AtspiBridge* self = weak.get()) work(*self);
    });
  }

  static void unknown(GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
  }

  static gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    GPtrArray* names = g_ptr_array_new();
    g_ptr_array_add(names, g_strdup("root"));
    if (AtspiBridge* b = bridgeOf(data))
      for (const auto& [id, n] : b->tree_.nodes) g_ptr_array_add(names, g_strdup(std::to_string(id).c_str()));
    g_ptr_array_add(names, nullptr);
    return reinterpret_cast<gchar**>(g_ptr_array_free(names, FALSE));
  }

  static GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* name, gpointer data) {
    AtspiBridge* b = bridgeOf(data);
    if (!b || !name) return nullptr;
    const std::optional<int> id = nodeOfPath(std::string(kBase) + "/" + name);
    if (!id) return nullptr;
    const AccessibleNode* n = *id < 0 ? nullptr : node(*b, *id);
    GPtrArray* out = g_ptr_array_new();
    // A node that is gone still answers as an accessible object, a defunct one.
    const auto interfaces = *id >= 0 && !n ? std::vector<const char*>{kAccessible} : interfacesOf(*b, n);
    for (const char* i : interfaces) g_ptr_array_add(out, g_dbus_interface_info_ref(interfaceInfo(i)));
    g_ptr_array_add(out, nullptr);
    return reinterpret_cast<GDBusInterfaceInfo**>(g_ptr_array_free(out, FALSE));
  }

  static const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                              const gchar* name, gpointer* outData, gpointer data) {
    static const GDBusInterfaceVTable vtable{&methodCall, &getProperty, &setProperty, {}};
    AtspiBridge* b = bridgeOf(data);
    if (!b || !name) return nullptr;
    const std::optional<int> id = nodeOfPath(std::string(kBase) + "/" + name);
    if (!id) return nullptr;
    const AccessibleNode* n = *id < 0 ? nullptr : node(*b, *id);
    const auto interfaces = *id >= 0 && !n ? std::vector<const char*>{kAccessible} : interfacesOf(*b, n);
    if (std::none_of(interfaces.begin(), interfaces.end(), [&](const char* i) { return std::strcmp(i, interface) == 0; }))
      return nullptr;
    *outData = data;
    return &vtable;
  }

  static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                               const gchar* property, GError** error, gpointer data) {
    AtspiBridge* b = bridgeOf(data);
    const std::optional<int> id = nodeOfPath(path);
    const AccessibleNode* n = b && id && *id >= 0 ? node(*b, *id) : nullptr;
    if (!b || !id) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
      return nullptr;
    }
    const std::string_view i = interface;
    const std::string_view p = property;
    if (*id >= 0 && !n) {
      // Gone: a reader that still holds it (the object it last spoke of) reads it as
      // defunct, without a parent, rather than failing mid-sentence.
      if (i == kAccessible && p == "Parent") {
        if (b->parentAskedWhileGone_.size() < 4096) b->parentAskedWhileGone_.insert(*id);
        return nullRef();
      }
      if (i == kAccessible && p == "ChildCount") return g_variant_new_int32(0);
      if (i == kAccessible && (p == "Name" || p == "Description" || p == "Locale" || p == "AccessibleId" || p == "HelpText"))
        return g_variant_new_string("");
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
      return nullptr;
    }
    if (i == kAccessible) {
      if (p == "Name") return g_variant_new_string(n ? n->name.c_str() : b->applicationName_.c_str());
      if (p == "Description") return g_variant_new_string(n ? n->description.c_str() : "");
      if (p == "Parent") return parentRef(*b, *id);
      if (p == "ChildCount") return g_variant_new_int32(int(childrenOf(*b, *id).size()));
      if (p == "Locale") return g_variant_new_string("");
      if (p == "AccessibleId") return g_variant_new_string(n ? std::to_string(n->id).c_str() : "root");
      if (p == "HelpText") return g_variant_new_string("");
    } else if (i == kApplication) {
      if (p == "ToolkitName") return g_variant_new_string("tarvik");
      if (p == "Version") return g_variant_new_string("1");
      if (p == "AtspiVersion") return g_variant_new_string("2.1");
      if (p == "Id") return g_variant_new_int32(b->exported_->applicationId);
    } else if (i == kAction && n) {
      if (p == "NActions") return g_variant_new_int32(int(n->actions.size()));
    } else if (i == kText && n && n->text) {
      const auto text = codePoints(n->text->text);
      if (p == "CharacterCount") return g_variant_new_int32(int(text.size()));
      if (p == "CaretOffset") return g_variant_new_int32(n->text->selectionEnd);
    } else if (i == kValue && n && n->value) {
      if (p == "MinimumValue") return g_variant_new_double(n->value->minimum);
      if (p == "MaximumValue") return g_variant_new_double(n->value->maximum);
      if (p == "MinimumIncrement") return g_variant_new_double(n->value->step);
      if (p == "CurrentValue") return g_variant_new_double(n->value->current);
      if (p == "Text") return g_variant_new_string(n->value->text.c_str());
    } else if (i == kTable && n && isTable(*b, *n)) {
      const Grid g = grid(*b, *n);
      if (p == "NRows") return g_variant_new_int32(int(g.rows.size()));
      if (p == "NColumns") return g_variant_new_int32(g.columns);
      if (p == "Caption" || p == "Summary") return nullRef();
      if (p == "NSelectedRows" || p == "NSelectedColumns") return g_variant_new_int32(0);
    } else if (i == kTableCell && n) {
      if (const auto place = placeOf(*b, *n)) {
        if (p == "ColumnSpan" || p == "RowSpan") return g_variant_new_int32(1);
        if (p == "Position") return g_variant_new("(ii)", place->row, place->column);
        if (p == "Table") return ref(*b, place->table);
      }
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    return nullptr;
  }

  static gboolean setProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                              const gchar* property, GVariant* value, GError** error, gpointer data) {
    AtspiBridge* b = bridgeOf(data);
    const std::optional<int> id = nodeOfPath(path);
    if (b && id && *id < 0 && std::string_view(interface) == kApplication && std::string_view(property) == "Id" &&
        g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
      b->exported_->applicationId = g_variant_get_int32(value);
      return TRUE;
    }
    // A value is set through the node's own step actions, as a reader's arrow keys would,
    // one step for each update until it is reached.
    const AccessibleNode* n = b && id && *id >= 0 ? node(*b, *id) : nullptr;
    if (n && n->value && std::string_view(interface) == kValue && std::string_view(property) == "CurrentValue" &&
        g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
      const double asked = g_variant_get_double(value);
      if (!std::isfinite(asked)) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "not a number");
        return FALSE;
      }
      const double wanted = std::clamp(asked, n->value->minimum, n->value->maximum);
      if (wanted == n->value->current) {
        b->valueGoal_.reset();
        return TRUE;
      }
      const bool up = wanted > n->value->current;
      for (std::size_t a = 0; a < n->actions.size(); ++a) {
        if (n->actions[a].name != (up ? "increment" : "decrement")) continue;
        b->valueGoal_ = AtspiBridge::ValueGoal{.id = n->id, .wanted = wanted, .action = int(a), .up = up,
                                               .last = n->value->current};
        post(*b, [target = n->id, a](AtspiBridge& self) {
          if (self.requests_.doAction) self.requests_.doAction(target, int(a));
        });
        return TRUE;
      }
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "cannot be set");
    return FALSE;
  }

  static void methodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    AtspiBridge* b = bridgeOf(data);
    const std::optional<int> id = nodeOfPath(path);
    const AccessibleNode* n = b && id && *id >= 0 ? node(*b, *id) : nullptr;
    if (!b || !id) return unknown(invocation);
    const std::string_view i = interface;
    const std::string_view m = method;
    auto reply = [&](GVariant* value) { g_dbus_method_invocation_return_value(invocation, value); };
    if (*id >= 0 && !n) return defunct(i, m, reply, invocation);
    if (i == kAccessible) return accessible(*b, *id, n, m, parameters, reply, invocation);
    if (i == kApplication && m == "GetLocale") return reply(g_variant_new("(s)", ""));
    if (!n) return unknownMethod(invocation);
    if (i == kComponent) return component(*b, *n, m, parameters, reply, invocation);
    if (i == kAction) return action(*b, *n, m, parameters, reply, invocation);
    if (i == kText && n->text) return text(*b, *n, m, parameters, reply, invocation);
    if (i == kEditableText && n->text && n->text->editable) return editable(*b, *n, m, parameters, reply, invocation);
    if (i == kTable && isTable(*b, *n)) return table(*b, *n, m, parameters, reply, invocation);
    if (i == kTableCell) return tableCell(*b, *n, m, reply, invocation);
    unknownMethod(invocation);
  }

  /// What a node that is gone answers: no role, no children, the one state defunct.
  template <class Reply>
  static void defunct(std::string_view i, std::string_view m, Reply reply, GDBusMethodInvocation* invocation) {
    if (i != kAccessible) return unknown(invocation);
    if (m == "GetState") {
      GVariantBuilder words;
      g_variant_builder_init(&words, G_VARIANT_TYPE("au"));
      g_variant_builder_add(&words, "u", std::uint32_t(stateBit(AtspiState::defunct)));
      g_variant_builder_add(&words, "u", 0u);
      return reply(g_variant_new("(au)", &words));
    }
    if (m == "GetRole") return reply(g_variant_new("(u)", 0u));
    if (m == "GetRoleName" || m == "GetLocalizedRoleName") return reply(g_variant_new("(s)", "invalid"));
    if (m == "GetChildren") return reply(g_variant_new("(@a(so))", g_variant_new_array(G_VARIANT_TYPE("(so)"), nullptr, 0)));
    if (m == "GetChildAtIndex") return reply(g_variant_new("(@(so))", nullRef()));
    if (m == "GetIndexInParent") return reply(g_variant_new("(i)", -1));
    if (m == "GetRelationSet")
      return reply(g_variant_new("(@a(ua(so)))", g_variant_new_array(G_VARIANT_TYPE("(ua(so))"), nullptr, 0)));
    if (m == "GetAttributes") return reply(g_variant_new("(@a{ss})", emptyAttributes()));
    if (m == "GetInterfaces") return reply(g_variant_new("(@as)", g_variant_new_strv(&kAccessible, 1)));
    unknown(invocation);
  }

  static void unknownMethod(GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  }

  template <class Reply>
  static void accessible(AtspiBridge& b, int id, const AccessibleNode* n, std::string_view m, GVariant* parameters,
                         Reply reply, GDBusMethodInvocation* invocation) {
    if (m == "GetChildAtIndex") {
      gint32 index = 0;
      g_variant_get(parameters, "(i)", &index);
      const auto children = childrenOf(b, id);
      return reply(g_variant_new("(@(so))", index >= 0 && std::size_t(index) < children.size()
                                                 ? ref(b, children[std::size_t(index)])
                                                 : nullRef()));
    }
    if (m == "GetChildren") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(so)"));
      for (int c : childrenOf(b, id)) g_variant_builder_add_value(&list, ref(b, c));
      return reply(g_variant_new("(a(so))", &list));
    }
    if (m == "GetIndexInParent") {
      int index = id < 0 ? 0 : id == b.tree_.root ? 0 : -1;
      if (auto it = b.parents_.find(id); id >= 0 && id != b.tree_.root && it != b.parents_.end()) index = it->second.second;
      return reply(g_variant_new("(i)", index));
    }
    if (m == "GetRelationSet") {
      GVariantBuilder set;
      g_variant_builder_init(&set, G_VARIANT_TYPE("a(ua(so))"));
      for (const AccessibleRelation& r : n ? n->relations : std::vector<AccessibleRelation>{}) {
        GVariantBuilder targets;
        g_variant_builder_init(&targets, G_VARIANT_TYPE("a(so)"));
        for (int t : r.targets)
          if (node(b, t)) g_variant_builder_add_value(&targets, ref(b, t));
        g_variant_builder_add(&set, "(ua(so))", std::uint32_t(r.type), &targets);
      }
      return reply(g_variant_new("(a(ua(so)))", &set));
    }
    if (m == "GetRole") return reply(g_variant_new("(u)", std::uint32_t(n ? n->role : AtspiRole::application)));
    if (m == "GetRoleName" || m == "GetLocalizedRoleName")
      return reply(g_variant_new("(s)", roleName(n ? n->role : AtspiRole::application)));
    if (m == "GetState") {
      const std::uint64_t states = n ? n->states : 0;
      GVariantBuilder words;
      g_variant_builder_init(&words, G_VARIANT_TYPE("au"));
      g_variant_builder_add(&words, "u", std::uint32_t(states & 0xffffffffu));
      g_variant_builder_add(&words, "u", std::uint32_t(states >> 32));
      return reply(g_variant_new("(au)", &words));
    }
    if (m == "GetAttributes") {
      GVariantBuilder attributes;
      g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
      g_variant_builder_add(&attributes, "{ss}", "toolkit", "tarvik");
      if (n && n->level > 0) g_variant_builder_add(&attributes, "{ss}", "level", std::to_string(n->level).c_str());
      return reply(g_variant_new("(a{ss})", &attributes));
    }
    if (m == "GetApplication") return reply(g_variant_new("(@(so))", ref(b, -1)));
    if (m == "GetInterfaces") {
      GVariantBuilder names;
      g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
      for (const char* name : interfacesOf(b, n)) g_variant_builder_add(&names, "s", name);
      return reply(g_variant_new("(as)", &names));
    }
    unknownMethod(invocation);
  }

  /// The deepest node under `id` whose bounds hold the point (screen pixels); later
  /// children lie above earlier ones.
  static std::optional<int> hit(AtspiBridge& b, int id, int x, int y) {
    const AccessibleNode* n = node(b, id);
    if (!n || !n->bounds.contains(x, y)) return std::nullopt;
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c)
      if (auto found = hit(b, *c, x, y)) return found;
    return id;
  }

  template <class Reply>
  static void component(AtspiBridge& b, const AccessibleNode& n, std::string_view m, GVariant* parameters, Reply reply,
                        GDBusMethodInvocation* invocation) {
    auto screenPoint = [&](gint32 x, gint32 y, guint32 coordType) {
      const AccessibleRect origin = relative(b, n.id, {}, coordType);
      return std::pair{x - origin.x, y - origin.y};
    };
    if (m == "Contains") {
      gint32 x = 0, y = 0;
      guint32 coordType = 0;
      g_variant_get(parameters, "(iiu)", &x, &y, &coordType);
      const auto [sx, sy] = screenPoint(x, y, coordType);
      return reply(g_variant_new("(b)", n.bounds.contains(sx, sy)));
    }
    if (m == "GetAccessibleAtPoint") {
      gint32 x = 0, y = 0;
      guint32 coordType = 0;
      g_variant_get(parameters, "(iiu)", &x, &y, &coordType);
      const auto [sx, sy] = screenPoint(x, y, coordType);
      std::optional<int> found;
      for (auto c = n.children.rbegin(); !found && c != n.children.rend(); ++c) found = hit(b, *c, sx, sy);
      return reply(g_variant_new("(@(so))", found ? ref(b, *found) : nullRef()));
    }
    if (m == "GetExtents") {
      guint32 coordType = 0;
      g_variant_get(parameters, "(u)", &coordType);
      const AccessibleRect r = relative(b, n.id, n.bounds, coordType);
      return reply(g_variant_new("((iiii))", r.x, r.y, r.width, r.height));
    }
    if (m == "GetPosition") {
      guint32 coordType = 0;
      g_variant_get(parameters, "(u)", &coordType);
      const AccessibleRect r = relative(b, n.id, n.bounds, coordType);
      return reply(g_variant_new("(ii)", r.x, r.y));
    }
    if (m == "GetSize") return reply(g_variant_new("(ii)", n.bounds.width, n.bounds.height));
    // 7: a window, 3: a widget.
    if (m == "GetLayer") return reply(g_variant_new("(u)", n.role == AtspiRole::frame ? 7u : 3u));
    if (m == "GetMDIZOrder") return reply(g_variant_new("(n)", gint16(0)));
    if (m == "GetAlpha") return reply(g_variant_new("(d)", 1.0));
    if (m == "GrabFocus") {
      if (!n.has(AtspiState::focusable)) return reply(g_variant_new("(b)", FALSE));
      post(b, [target = n.id](AtspiBridge& self) {
        if (self.requests_.grabFocus) self.requests_.grabFocus(target);
      });
      return reply(g_variant_new("(b)", TRUE));
    }
    if (m == "SetExtents" || m == "SetPosition" || m == "SetSize" || m == "ScrollTo" || m == "ScrollToPoint")
      return reply(g_variant_new("(b)", FALSE));
    unknownMethod(invocation);
  }

  template <class Reply>
  static void action(AtspiBridge& b, const AccessibleNode& n, std::string_view m, GVariant* parameters, Reply reply,
                     GDBusMethodInvocation* invocation) {
    if (m == "GetActions") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(sss)"));
      for (const auto& a : n.actions) g_variant_builder_add(&list, "(sss)", a.name.c_str(), a.description.c_str(), "");
      return reply(g_variant_new("(a(sss))", &list));
    }
    gint32 index = -1;
    g_variant_get(parameters, "(i)", &index);
    const AccessibleAction* a =
        index >= 0 && std::size_t(index) < n.actions.size() ? &n.actions[std::size_t(index)] : nullptr;
    if (m == "DoAction") {
      if (!a) return reply(g_variant_new("(b)", FALSE));
      post(b, [target = n.id, index](AtspiBridge& self) {
        if (self.requests_.doAction) self.requests_.doAction(target, index);
      });
      return reply(g_variant_new("(b)", TRUE));
    }
    if (m == "GetName" || m == "GetLocalizedName") return reply(g_variant_new("(s)", a ? a->name.c_str() : ""));
    if (m == "GetDescription") return reply(g_variant_new("(s)", a ? a->description.c_str() : ""));
    if (m == "GetKeyBinding") return reply(g_variant_new("(s)", ""));
    unknownMethod(invocation);
  }

  static void select(AtspiBridge& b, int id, int start, int end) {
    post(b, [id, start, end](AtspiBridge& self) {
      if (self.requests_.setSelection) self.requests_.setSelection(id, start, end);
    });
  }

  template <class Reply>
  static void text(AtspiBridge& b, const AccessibleNode& n, std::string_view m, GVariant* parameters, Reply reply,
                   GDBusMethodInvocation* invocation) {
    const AccessibleText& t = *n.text;
    const std::u32string chars = codePoints(t.text);
    const int size = int(chars.size());
    if (m == "GetText") {
      gint32 start = 0, end = -1;
      g_variant_get(parameters, "(ii)", &start, &end);
      return reply(g_variant_new("(s)", slice(chars, start, end).c_str()));
    }
    if (m == "GetCharacterAtOffset") {
      gint32 offset = 0;
      g_variant_get(parameters, "(i)", &offset);
      return reply(g_variant_new("(i)", offset >= 0 && offset < size ? gint32(chars[std::size_t(offset)]) : 0));
    }
    if (m == "GetStringAtOffset" || m == "GetTextAtOffset" || m == "GetTextBeforeOffset" || m == "GetTextAfterOffset") {
      gint32 offset = 0;
      guint32 kind = 0;
      g_variant_get(parameters, "(iu)", &offset, &kind);
      // The older calls count boundaries: 0 character, 1 and 2 word, 3 and 4 sentence,
      // 5 and 6 line.
      const std::uint32_t granularity = m == "GetStringAtOffset" ? kind : kind == 0 ? 0 : kind <= 2 ? 1 : kind <= 4 ? 2 : 3;
      auto [start, end] = unitAt(chars, offset, granularity);
      if (m == "GetTextBeforeOffset") std::tie(start, end) = start > 0 ? unitAt(chars, start - 1, granularity) : std::pair{0, 0};
      if (m == "GetTextAfterOffset") std::tie(start, end) = end < size ? unitAt(chars, end, granularity) : std::pair{size, size};
      return reply(g_variant_new("(sii)", slice(chars, start, end).c_str(), start, end));
    }
    if (m == "SetCaretOffset") {
      gint32 offset = 0;
      g_variant_get(parameters, "(i)", &offset);
      offset = std::clamp(offset, 0, size);
      select(b, n.id, offset, offset);
      return reply(g_variant_new("(b)", TRUE));
    }
    if (m == "GetNSelections") return reply(g_variant_new("(i)", t.selectionStart != t.selectionEnd ? 1 : 0));
    if (m == "GetSelection") {
      gint32 which = 0;
      g_variant_get(parameters, "(i)", &which);
      const bool has = which == 0 && t.selectionStart != t.selectionEnd;
      return reply(g_variant_new("(ii)", has ? std::min(t.selectionStart, t.selectionEnd) : 0,
                                 has ? std::max(t.selectionStart, t.selectionEnd) : 0));
    }
    if (m == "AddSelection" || m == "SetSelection") {
      gint32 which = 0, start = 0, end = 0;
      if (m == "SetSelection") {
        g_variant_get(parameters, "(iii)", &which, &start, &end);
      } else {
        g_variant_get(parameters, "(ii)", &start, &end);
      }
      if (which != 0) return reply(g_variant_new("(b)", FALSE));
      select(b, n.id, std::clamp(int(start), 0, size), std::clamp(int(end), 0, size));
      return reply(g_variant_new("(b)", TRUE));
    }
    if (m == "RemoveSelection") {
      select(b, n.id, t.selectionEnd, t.selectionEnd);
      return reply(g_variant_new("(b)", TRUE));
    }
    if (m == "GetAttributeValue") return reply(g_variant_new("(s)", ""));
    if (m == "GetAttributes" || m == "GetAttributeRun") return reply(g_variant_new("(@a{ss}ii)", emptyAttributes(), 0, size));
    if (m == "GetDefaultAttributes" || m == "GetDefaultAttributeSet") return reply(g_variant_new("(@a{ss})", emptyAttributes()));
    if (m == "GetCharacterExtents" || m == "GetRangeExtents") {
      // Character positions are not kept: the field's own bounds stand for each.
      guint32 coordType = 0;
      if (m == "GetCharacterExtents") {
        gint32 offset = 0;
        g_variant_get(parameters, "(iu)", &offset, &coordType);
      } else {
        gint32 start = 0, end = 0;
        g_variant_get(parameters, "(iiu)", &start, &end, &coordType);
      }
      const AccessibleRect r = relative(b, n.id, n.bounds, coordType);
      return reply(g_variant_new("(iiii)", r.x, r.y, r.width, r.height));
    }
    if (m == "GetOffsetAtPoint") return reply(g_variant_new("(i)", -1));
    unknownMethod(invocation);
  }

  template <class Reply>
  static void editable(AtspiBridge& b, const AccessibleNode& n, std::string_view m, GVariant* parameters, Reply reply,
                       GDBusMethodInvocation* invocation) {
    const std::u32string chars = codePoints(n.text->text);
    const int size = int(chars.size());
    auto change = [&](std::u32string next, int caret) {
      post(b, [id = n.id, text = utf8(next), caret](AtspiBridge& self) {
        if (self.requests_.setText) self.requests_.setText(id, text, caret, caret);
      });
      reply(g_variant_new("(b)", TRUE));
    };
    // A hidden text is published empty: only a whole new one can be given.
    if (n.role == AtspiRole::passwordText && m != "SetTextContents" && m != "CopyText" && m != "CutText")
      return reply(g_variant_new("(b)", FALSE));
    if (m == "SetTextContents") {
      const gchar* text = nullptr;
      g_variant_get(parameters, "(&s)", &text);
      if (!isValidUtf8(text)) return reply(g_variant_new("(b)", FALSE));
      std::u32string next = codePoints(text);
      const int caret = int(next.size());
      return change(std::move(next), caret);
    }
    if (m == "InsertText") {
      gint32 position = 0, length = 0;
      const gchar* text = nullptr;
      g_variant_get(parameters, "(i&si)", &position, &text, &length);
      if (!isValidUtf8(text)) return reply(g_variant_new("(b)", FALSE));
      std::u32string inserted = codePoints(text);
      if (length >= 0 && std::size_t(length) < inserted.size()) inserted.resize(std::size_t(length));
      position = std::clamp(int(position), 0, size);
      std::u32string next = chars;
      next.insert(std::size_t(position), inserted);
      return change(std::move(next), position + int(inserted.size()));
    }
    if (m == "DeleteText") {
      gint32 start = 0, end = 0;
      g_variant_get(parameters, "(ii)", &start, &end);
      start = std::clamp(int(start), 0, size);
      end = std::clamp(int(end), int(start), size);
      std::u32string next = chars;
      next.erase(std::size_t(start), std::size_t(end - start));
      return change(std::move(next), start);
    }
    // Through the clipboard as the field's own copy, cut and paste keys go; a password
    // never reaches it.
    if (m == "CopyText" || m == "CutText") {
      gint32 start = 0, end = 0;
      g_variant_get(parameters, "(ii)", &start, &end);
      start = std::clamp(int(start), 0, size);
      end = std::clamp(int(end), int(start), size);
      const bool cut = m == "CutText";
      const bool taken = n.role != AtspiRole::passwordText && start < end;
      if (taken) {
        post(b, [id = n.id, start, end, cut](AtspiBridge& self) {
          if (self.requests_.copyText) self.requests_.copyText(id, start, end, cut);
        });
      }
      return reply(cut ? g_variant_new("(b)", taken) : nullptr);
    }
    if (m == "PasteText") {
      gint32 position = 0;
      g_variant_get(parameters, "(i)", &position);
      post(b, [id = n.id, position = std::clamp(int(position), 0, size)](AtspiBridge& self) {
        if (self.requests_.pasteText) self.requests_.pasteText(id, position);
      });
      return reply(g_variant_new("(b)", TRUE));
    }
    unknownMethod(invocation);
  }

  template <class Reply>
  static void table(AtspiBridge& b, const AccessibleNode& n, std::string_view m, GVariant* parameters, Reply reply,
                    GDBusMethodInvocation* invocation) {
    const Grid g = grid(b, n);
    auto cellAt = [&](int row, int column) -> std::optional<int> {
      if (row < 0 || std::size_t(row) >= g.rows.size() || column < 0 || std::size_t(column) >= g.rows[std::size_t(row)].size())
        return std::nullopt;
      return g.rows[std::size_t(row)][std::size_t(column)];
    };
    auto headerAt = [&](int column) -> std::optional<int> {
      if (column < 0 || std::size_t(column) >= g.headers.size()) return std::nullopt;
      return g.headers[std::size_t(column)];
    };
    gint32 a = 0, c = 0;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ii)"))) g_variant_get(parameters, "(ii)", &a, &c);
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)"))) g_variant_get(parameters, "(i)", &a);
    // Cells are counted row by row, each row as wide as the widest.
    const int count = int(g.rows.size()) * g.columns;
    const bool validIndex = a >= 0 && a < count;
    if (m == "GetAccessibleAt") {
      const auto cell = cellAt(a, c);
      return reply(g_variant_new("(@(so))", cell ? ref(b, *cell) : nullRef()));
    }
    if (m == "GetIndexAt") return reply(g_variant_new("(i)", cellAt(a, c) ? a * g.columns + c : -1));
    if (m == "GetRowAtIndex") return reply(g_variant_new("(i)", validIndex ? a / g.columns : -1));
    if (m == "GetColumnAtIndex") return reply(g_variant_new("(i)", validIndex ? a % g.columns : -1));
    if (m == "GetRowDescription") return reply(g_variant_new("(s)", ""));
    if (m == "GetColumnDescription") {
      const auto header = headerAt(a);
      return reply(g_variant_new("(s)", header ? node(b, *header)->name.c_str() : ""));
    }
    if (m == "GetRowExtentAt" || m == "GetColumnExtentAt") return reply(g_variant_new("(i)", cellAt(a, c) ? 1 : 0));
    if (m == "GetRowHeader") return reply(g_variant_new("(@(so))", nullRef()));
    if (m == "GetColumnHeader") {
      const auto header = headerAt(a);
      return reply(g_variant_new("(@(so))", header ? ref(b, *header) : nullRef()));
    }
    if (m == "GetSelectedRows" || m == "GetSelectedColumns")
      return reply(g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    if (m == "IsRowSelected" || m == "IsColumnSelected" || m == "IsSelected" || m == "AddRowSelection" ||
        m == "AddColumnSelection" || m == "RemoveRowSelection" || m == "RemoveColumnSelection")
      return reply(g_variant_new("(b)", FALSE));
    if (m == "GetRowColumnExtentsAtIndex") {
      const int row = validIndex ? a / g.columns : 0, column = validIndex ? a % g.columns : 0;
      const bool found = validIndex && cellAt(row, column);
      return reply(g_variant_new("(biiiib)", found, found ? row : 0, found ? column : 0, found ? 1 : 0, found ? 1 : 0, FALSE));
    }
    unknownMethod(invocation);
  }

  template <class Reply>
  static void tableCell(AtspiBridge& b, const AccessibleNode& n, std::string_view m, Reply reply,
                        GDBusMethodInvocation* invocation) {
    const auto place = placeOf(b, n);
    if (!place) return unknownMethod(invocation);
    if (m == "GetRowColumnSpan") return reply(g_variant_new("(iiii)", place->row, place->column, 1, 1));
    GVariantBuilder cells;
    g_variant_builder_init(&cells, G_VARIANT_TYPE("a(so)"));
    if (m == "GetColumnHeaderCells") {
      const Grid g = grid(b, *node(b, place->table));
      if (std::size_t(place->column) < g.headers.size()) g_variant_builder_add_value(&cells, ref(b, g.headers[std::size_t(place->column)]));
      return reply(g_variant_new("(a(so))", &cells));
    }
    if (m == "GetRowHeaderCells") return reply(g_variant_new("(a(so))", &cells));
    g_variant_builder_clear(&cells);
    unknownMethod(invocation);
  }

  static void cacheCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer) {
    // Readers ask the objects themselves; nothing is pushed into their caches.
    if (std::string_view(method) == "GetItems")
      return g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@a((so)(so)(so)iiassusau))",
                                    g_variant_new_array(G_VARIANT_TYPE("((so)(so)(so)iiassusau)"), nullptr, 0)));
    unknownMethod(invocation);
  }
};

AtspiBridge::AtspiBridge(boost::asio::any_io_executor executor, std::string applicationName, AccessibleRequests requests)
    : executor_(executor),
      applicationName_(std::move(applicationName)),
      requests_(std::move(requests)),
      tasks_(executor, kLogger) {}

AtspiBridge::~AtspiBridge() = default;

void AtspiBridge::start() {
  if (std::exchange(started_, true)) return;
  tasks_.spawn(run(weak_.weak()));
}

bool AtspiBridge::publishing() const { return exported_ && exported_->embedded; }

std::string AtspiBridge::busName() const { return publishing() ? exported_->bus->uniqueName() : std::string(); }

awaitable<void> AtspiBridge::run(WeakPtr<AtspiBridge> weak) {
  if (!weak || !DbusConnection::sessionBusAddress()) co_return;
  DbusConnectResult connected = co_await DbusConnection::connectSession(executor_);
  if (!weak) co_return;
  if (auto* error = std::get_if<DbusError>(&connected)) {
    logInfo(kLogger, "no session bus (" + error->message + "): nothing is published for screen readers");
    co_return;
  }
  session_ = std::get<std::shared_ptr<DbusConnection>>(std::move(connected));
  // The service may start later (a screen reader starting it) or go away.
  ownerChanged_ = session_->subscribe(
      {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged"},
      bindWeak(weak, [](AtspiBridge& self, const DbusSignal& signal) {
        GVariant* p = signal.parameters.get();
        if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(sss)"))) return;
        const gchar *name = nullptr, *before = nullptr, *after = nullptr;
        g_variant_get(p, "(&s&s&s)", &name, &before, &after);
        if (std::strcmp(name, kStatusBus) != 0) return;
        if (*after) {
          self.tasks_.spawn(self.readStatus(self.weak_.weak()));
        } else {
          self.want(false);
        }
      }));
  statusChanged_ = session_->subscribe(
      {kStatusBus, kStatusPath, "org.freedesktop.DBus.Properties", "PropertiesChanged"},
      bindWeak(weak, [](AtspiBridge& self, const DbusSignal&) { self.tasks_.spawn(self.readStatus(self.weak_.weak())); }));
  // Asked without starting the service: only a running one counts.
  // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
  DbusMethodCall hasOwner{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          DbusVariant::adopt(g_variant_new("(s)", kStatusBus)), "(b)"};
  DbusCallResult owner = co_await session_->call(std::move(hasOwner));
  if (!weak) co_return;
  if (auto* reply = std::get_if<DbusVariant>(&owner)) {
    gboolean has = FALSE;
    g_variant_get(reply->get(), "(b)", &has);
    if (has) co_await readStatus(weak);
  }
}

awaitable<void> AtspiBridge::readStatus(WeakPtr<AtspiBridge> weak) {
  if (!weak || !session_) co_return;
  DbusMethodCall getAll{kStatusBus, kStatusPath, "org.freedesktop.DBus.Properties", "GetAll",
                        DbusVariant::adopt(g_variant_new("(s)", "org.a11y.Status")), "(a{sv})"};
  DbusCallResult status = co_await session_->call(std::move(getAll));
  if (!weak) co_return;
  bool enabled = false;
  if (auto* reply = std::get_if<DbusVariant>(&status)) {
    GVariantIter* values = nullptr;
    g_variant_get(reply->get(), "(a{sv})", &values);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_loop(values, "{&sv}", &key, &value)) {
      if ((std::strcmp(key, "IsEnabled") == 0 || std::strcmp(key, "ScreenReaderEnabled") == 0) &&
          g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value))
        enabled = true;
    }
    g_variant_iter_free(values);
  }
  want(enabled);
}

void AtspiBridge::want(bool enabled) {
  wanted_ = enabled;
  if (busy_) return;
  if (enabled == publishing()) return;
  tasks_.spawn(reconcile(weak_.weak()));
}

awaitable<void> AtspiBridge::reconcile(WeakPtr<AtspiBridge> weak) {
  if (!weak) co_return;
  busy_ = true;
  while (wanted_ != publishing()) {
    if (!wanted_) {
      withdraw();
      continue;
    }
    const bool published = co_await publish();
    if (!weak) co_return;
    if (!published) break;
  }
  busy_ = false;
}

awaitable<bool> AtspiBridge::publish() {
  auto weak = weak_.weak();
  DbusMethodCall getAddress{kStatusBus, kStatusPath, "org.a11y.Bus", "GetAddress", {}, "(s)"};
  DbusCallResult address = co_await session_->call(std::move(getAddress));
  if (!weak) co_return false;
  if (auto* error = std::get_if<DbusError>(&address)) {
    logWarning(kLogger, "the accessibility bus has no address: " + error->message);
    co_return false;
  }
  const gchar* text = nullptr;
  g_variant_get(std::get<DbusVariant>(address).get(), "(&s)", &text);
  std::string busAddress = text;
  DbusConnectResult connected = co_await DbusConnection::connect(executor_, std::move(busAddress));
  if (!weak) co_return false;
  if (auto* error = std::get_if<DbusError>(&connected)) {
    logWarning(kLogger, "cannot reach the accessibility bus: " + error->message);
    co_return false;
  }
  auto exported = std::make_unique<Exported>();
  exported->bus = std::get<std::shared_ptr<DbusConnection>>(std::move(connected));
  DbusConnection& bus = *exported->bus;
  {
    GlibContextPump::Scope scope(bus.pump());
    static const GDBusSubtreeVTable subtree{&AtspiCalls::enumerate, &AtspiCalls::introspect, &AtspiCalls::dispatch, {}};
    GError* error = nullptr;
    exported->subtree =
        g_dbus_connection_register_subtree(bus.raw(), kBase, &subtree, G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                           new AtspiCalls{weak, bus.pump().hold()}, &AtspiCalls::free, &error);
    if (!exported->subtree) {
      logWarning(kLogger, std::string("cannot export the accessible objects: ") + error->message);
      g_error_free(error);
      co_return false;
    }
    static const GDBusInterfaceVTable cache{&AtspiCalls::cacheCall, nullptr, nullptr, {}};
    exported->cache = g_dbus_connection_register_object(bus.raw(), "/org/a11y/atspi/cache", interfaceInfo(kCache), &cache,
                                                        nullptr, nullptr, nullptr);
  }
  // Listeners first, so that one registering meanwhile is not missed.
  Exported* e = exported.get();
  auto onListener = [e](bool added) {
    return [e, added](const DbusSignal& signal) {
      GVariant* p = signal.parameters.get();
      if (g_variant_n_children(p) < 2) return;
      GVariant* who = g_variant_get_child_value(p, 0);
      GVariant* event = g_variant_get_child_value(p, 1);
      if (g_variant_is_of_type(who, G_VARIANT_TYPE_STRING) && g_variant_is_of_type(event, G_VARIANT_TYPE_STRING)) {
        std::pair<std::string, std::string> entry{g_variant_get_string(who, nullptr), g_variant_get_string(event, nullptr)};
        if (added) {
          e->listeners.push_back(std::move(entry));
        } else if (auto it = std::find(e->listeners.begin(), e->listeners.end(), entry); it != e->listeners.end()) {
          e->listeners.erase(it);
        }
        e->relisten();
      }
      g_variant_unref(who);
      g_variant_unref(event);
    };
  };
  exported->registered = bus.subscribe({kRegistry, kRegistryPath, kRegistry, "EventListenerRegistered"}, onListener(true));
  exported->deregistered =
      bus.subscribe({kRegistry, kRegistryPath, kRegistry, "EventListenerDeregistered"}, onListener(false));
  DbusMethodCall getEvents{kRegistry, kRegistryPath, kRegistry, "GetRegisteredEvents", {}, "(a(ss))"};
  DbusCallResult events = co_await bus.call(std::move(getEvents));
  if (!weak) co_return false;
  if (auto* reply = std::get_if<DbusVariant>(&events)) {
    GVariantIter* list = nullptr;
    g_variant_get(reply->get(), "(a(ss))", &list);
    const gchar *who = nullptr, *event = nullptr;
    while (g_variant_iter_loop(list, "(&s&s)", &who, &event)) exported->listeners.emplace_back(who, event);
    g_variant_iter_free(list);
    exported->relisten();
  }
  // The registry asks about the application while it embeds it.
  exported_ = std::move(exported);
  const std::string self = bus.uniqueName();
  DbusMethodCall embed{kRegistry, kRootPath, "org.a11y.atspi.Socket", "Embed",
                       DbusVariant::adopt(g_variant_new("((so))", self.c_str(), kRootPath)), "((so))"};
  DbusCallResult embedded = co_await bus.call(std::move(embed));
  if (!weak) co_return false;
  if (auto* error = std::get_if<DbusError>(&embedded)) {
    logWarning(kLogger, "the accessibility registry did not take the application: " + error->message);
    exported_.reset();
    co_return false;
  }
  const gchar *desktopBus = nullptr, *desktopPath = nullptr;
  g_variant_get(std::get<DbusVariant>(embedded).get(), "((&s&o))", &desktopBus, &desktopPath);
  e->desktopBus = desktopBus;
  e->desktopPath = desktopPath;
  e->embedded = true;
  logInfo(kLogger, "published for screen readers");
  if (requests_.published) requests_.published();
  co_return true;
}

void AtspiBridge::withdraw() {
  const bool was = publishing();
  valueGoal_.reset();
  exported_.reset();
  tree_ = {};
  parents_.clear();
  if (was && requests_.withdrawn) requests_.withdrawn();
}

bool AtspiBridge::wants(std::string_view event) const {
  if (!exported_) return false;
  // As the registry matches: a listener for "object:text-changed" hears ":insert" and
  // ":delete", and one for "object:text-changed:insert" is among those who want some
  // "object:text-changed" event.
  const auto parts = eventParts(event);
  for (const auto& listened : exported_->listenedParts) {
    const std::size_t common = std::min(listened.size(), parts.size());
    if (std::equal(listened.begin(), listened.begin() + std::ptrdiff_t(common), parts.begin())) return true;
  }
  return false;
}

awaitable<bool> AtspiBridge::notifyKey(AccessibleKeyEvent key) {
  if (!publishing()) co_return false;
  // Kept alive across the call: the bridge may withdraw meanwhile.
  std::shared_ptr<DbusConnection> bus = exported_->bus;
  // The registry reads the key code and modifiers as signed, whatever its introspection
  // says, and refuses the event otherwise.
  GVariant* event = g_variant_new("((uiiiisb))", key.pressed ? 0u : 1u, gint32(key.keysym), gint32(key.keycode),
                                  gint32(key.modifiers), gint32(key.timestamp), key.text.c_str(), gboolean(key.isText));
  DbusMethodCall notify{kRegistry, kDeviceEventsPath, "org.a11y.atspi.DeviceEventController", "NotifyListenersSync",
                        DbusVariant::adopt(event), "(b)", kKeyAnswerMs};
  DbusCallResult answer = co_await bus->call(std::move(notify));
  auto* reply = std::get_if<DbusVariant>(&answer);
  if (!reply) co_return false;
  gboolean consumed = FALSE;
  g_variant_get(reply->get(), "(b)", &consumed);
  co_return consumed != FALSE;
}

void AtspiBridge::update(AccessibleTree tree) {
  if (!publishing()) return;
  if (tree == tree_) return;
  AccessibleTree before = std::exchange(tree_, std::move(tree));
  parents_.clear();
  for (const auto& [id, n] : tree_.nodes)
    for (std::size_t i = 0; i < n.children.size(); ++i) parents_[n.children[i]] = {id, int(i)};
  emitDifferences(before);
  followValueGoal();
}

void AtspiBridge::followValueGoal() {
  if (!valueGoal_) return;
  // Updates with the value not moved at all before giving up, and the steps taken at most.
  constexpr int kStalls = 4;
  constexpr int kMaxSteps = 1000;
  ValueGoal& goal = *valueGoal_;
  auto it = tree_.nodes.find(goal.id);
  if (it == tree_.nodes.end() || !it->second.value || std::size_t(goal.action) >= it->second.actions.size() ||
      it->second.actions[std::size_t(goal.action)].name != (goal.up ? "increment" : "decrement")) {
    valueGoal_.reset();
    return;
  }
  const double now = it->second.value->current;
  const bool reached = goal.up ? now >= goal.wanted : now <= goal.wanted;
  const bool away = goal.up ? now < goal.last : now > goal.last;
  if (reached || away || goal.steps >= kMaxSteps) {
    valueGoal_.reset();
    return;
  }
  if (now == goal.last) {
    if (++goal.stalls >= kStalls) valueGoal_.reset();
    return;
  }
  goal.last = now;
  goal.stalls = 0;
  ++goal.steps;
  AtspiCalls::post(*this, [id = goal.id, action = goal.action](AtspiBridge& self) {
    if (self.requests_.doAction) self.requests_.doAction(id, action);
  });
}

void AtspiBridge::emit(int id, const char* interface, const char* member, const std::string& detail, int detail1,
                       int detail2, void* anyData) {
  GVariant* any = anyData ? static_cast<GVariant*>(anyData) : g_variant_new_int32(0);
  const std::string path = id < 0 ? std::string(kRootPath) : nodePath(id);
  g_dbus_connection_emit_signal(exported_->bus->raw(), nullptr, path.c_str(), interface, member,
                                g_variant_new("(siiv@a{sv})", detail.c_str(), detail1, detail2, any,
                                              g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                nullptr);
}

void AtspiBridge::emitDifferences(const AccessibleTree& before) {
  auto childRef = [&](int child) {
    const std::string self = exported_->bus->uniqueName();
    return g_variant_new("(so)", self.c_str(), nodePath(child).c_str());
  };
  if (before.root != tree_.root || before.nodes.count(before.root) != tree_.nodes.count(tree_.root)) {
    if (wants("object:children-changed:remove") && before.nodes.count(before.root))
      emit(-1, kObjectEvents, "ChildrenChanged", "remove", 0, 0, childRef(before.root));
    if (wants("object:children-changed:add") && tree_.nodes.count(tree_.root))
      emit(-1, kObjectEvents, "ChildrenChanged", "add", 0, 0, childRef(tree_.root));
  }
  const bool childrenRemoved = wants("object:children-changed:remove");
  const bool childrenAdded = wants("object:children-changed:add");
  // Back where a reader had been told it has no parent (a modal page gone, say): its place
  // is told first, before any focus lands on it.
  for (auto it = parentAskedWhileGone_.begin(); it != parentAskedWhileGone_.end();) {
    if (!tree_.nodes.count(*it)) {
      ++it;
      continue;
    }
    emit(*it, kObjectEvents, "PropertyChange", "accessible-parent", 0, 0, AtspiCalls::parentRef(*this, *it));
    it = parentAskedWhileGone_.erase(it);
  }
  std::optional<int> focusedNow;
  for (const auto& [id, n] : tree_.nodes) {
    auto old = before.nodes.find(id);
    if (n.has(AtspiState::focused) && (old == before.nodes.end() || !old->second.has(AtspiState::focused)))
      focusedNow = id;
    if (old == before.nodes.end()) continue;
    const AccessibleNode& o = old->second;
    if ((childrenRemoved || childrenAdded) && o.children != n.children) {
      for (std::size_t i = 0; childrenRemoved && i < o.children.size(); ++i)
        if (std::find(n.children.begin(), n.children.end(), o.children[i]) == n.children.end())
          emit(id, kObjectEvents, "ChildrenChanged", "remove", int(i), 0, childRef(o.children[i]));
      for (std::size_t i = 0; childrenAdded && i < n.children.size(); ++i)
        if (std::find(o.children.begin(), o.children.end(), n.children[i]) == o.children.end())
          emit(id, kObjectEvents, "ChildrenChanged", "add", int(i), 0, childRef(n.children[i]));
    }
    if (const std::uint64_t changed = o.states ^ n.states) {
      for (const auto& [state, name] : kEventStates) {
        if (!(changed & stateBit(state))) continue;
        // A reader that follows "expanded" keeps its own copy of the states, and would
        // otherwise go on seeing "collapsed" too.
        if (wants(std::string("object:state-changed:") + name) ||
            (state == AtspiState::collapsed && wants("object:state-changed:expanded")))
          emit(id, kObjectEvents, "StateChanged", name, n.has(state) ? 1 : 0, 0, nullptr);
      }
    }
    if (o.name != n.name && wants("object:property-change:accessible-name"))
      emit(id, kObjectEvents, "PropertyChange", "accessible-name", 0, 0, g_variant_new_string(n.name.c_str()));
    if (o.description != n.description && wants("object:property-change:accessible-description"))
      emit(id, kObjectEvents, "PropertyChange", "accessible-description", 0, 0,
           g_variant_new_string(n.description.c_str()));
    if (o.text && n.text) {
      const bool deletions = wants("object:text-changed:delete"), insertions = wants("object:text-changed:insert");
      if (o.text->text != n.text->text && (deletions || insertions)) {
        // What changed between the common start and the common end.
        const std::u32string a = codePoints(o.text->text), b = codePoints(n.text->text);
        std::size_t start = 0;
        while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
        std::size_t tail = 0;
        while (tail < a.size() - start && tail < b.size() - start && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
        const auto removed = std::u32string_view(a).substr(start, a.size() - start - tail);
        const auto inserted = std::u32string_view(b).substr(start, b.size() - start - tail);
        if (!removed.empty() && deletions)
          emit(id, kObjectEvents, "TextChanged", "delete", int(start), int(removed.size()),
               g_variant_new_string(utf8(removed).c_str()));
        if (!inserted.empty() && insertions)
          emit(id, kObjectEvents, "TextChanged", "insert", int(start), int(inserted.size()),
               g_variant_new_string(utf8(inserted).c_str()));
      }
      // A selection made, changed or given up; a caret that only moves selects nothing.
      const auto range = [](const AccessibleText& t) {
        return std::pair{std::min(t.selectionStart, t.selectionEnd), std::max(t.selectionStart, t.selectionEnd)};
      };
      const auto was = range(*o.text), is = range(*n.text);
      if (was != is && (was.first != was.second || is.first != is.second) && wants("object:text-selection-changed"))
        emit(id, kObjectEvents, "TextSelectionChanged", "", 0, 0, nullptr);
      if (o.text->selectionEnd != n.text->selectionEnd && wants("object:text-caret-moved"))
        emit(id, kObjectEvents, "TextCaretMoved", "", n.text->selectionEnd, 0, nullptr);
    }
  }
  if (focusedNow) {
    if (!before.nodes.count(*focusedNow) && wants("object:state-changed:focused"))
      emit(*focusedNow, kObjectEvents, "StateChanged", "focused", 1, 0, nullptr);
    if (wants("focus:")) emit(*focusedNow, "org.a11y.atspi.Event.Focus", "Focus", "", 0, 0, nullptr);
  }
}

void AtspiBridge::announce(const std::string& message, bool assertive) {
  if (!publishing() || message.empty() || !isValidUtf8(message) || !wants("object:announcement")) return;
  // 1: polite, 2: assertive.
  emit(tree_.nodes.count(tree_.root) ? tree_.root : -1, kObjectEvents, "Announcement", "", assertive ? 2 : 1, 0,
       g_variant_new_string(message.c_str()));
}

}  // namespace tarvik::platform
