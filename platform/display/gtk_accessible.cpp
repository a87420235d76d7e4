/*
 * Exposes each top-level window to ATK by giving its drawing area an accessible whose children are
 * objects for the host's controls, or for the entries of a window that is a menu. Controls, table
 * cells, column headers and menu entries share one ControlObject struct, told apart by row. They
 * are made on first request, cached and released by their parent's data (AreaData or TableData),
 * and answer every query live through Host::DescribeAccessible. One GObject type is registered for
 * each set of ATK interfaces in use. EmitAccessibleChange turns the host's change notices into ATK
 * signals, keeping what it last told so that only differences are sent.
 */
#include "platform/display/gtk_accessible.h"

#include <gtk/gtk-a11y.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/utf8.h"

namespace win::display {
namespace {

// Text changes of one control are told at most this often.
constexpr guint TEXT_EVENT_INTERVAL_MS = 250;

// Every query comes through here, so each answer reflects the host at that moment; without a host
// or handle the node is empty, and its null hwnd makes ControlStates report DEFUNCT.
AccessibleNode Describe(HWND hwnd)
{
    Host* host = CurrentHost();
    return host && hwnd ? host->DescribeAccessible(hwnd) : AccessibleNode{};
}

// --- The drawing area, and its accessible object that holds the controls.

struct OrvaneArea {
    GtkDrawingArea parent;
    // Set by NewAccessibleArea right after construction; TopOf reads it through a plain cast, so
    // only areas of this type may be passed there.
    HWND top;
};
struct OrvaneAreaClass {
    GtkDrawingAreaClass parent;
};

struct ControlObject;

// What the area's accessible object keeps: one object per control, or per entry of a menu.
struct AreaData {
    // Each entry holds the reference from its creation, released in AreaFinalize; ref_child hands
    // out references of its own.
    std::unordered_map<HWND, AtkObject*> controls;
    // Keyed by entry index, and kept for the area's lifetime even when the menu's entries change.
    std::map<int, AtkObject*> items;
    // -1 while no entry is highlighted.
    int hotItem = -1;  // as last told
};

struct AreaAccessible {
    GtkWidgetAccessible parent;
    // Allocated in instance_init and deleted in AreaFinalize.
    AreaData* data;
};
struct AreaAccessibleClass {
    GtkWidgetAccessibleClass parent;
};

// One control, or (row >= 0) one cell of a table, or (row == HEADER_ROW) a column header,
// or (row == MENU_ITEM) the entry at column of a menu.
constexpr int CONTROL = -1;
// Negative rows mark the kinds that are not cells; any row from 0 up is a table cell's row.
constexpr int HEADER_ROW = -2;
constexpr int MENU_ITEM = -3;

// A table's cells, and its selection and focused row as last told.
struct TableData {
    // Keyed by (row, column), with HEADER_ROW for headers; each holds a reference that
    // ControlFinalize releases.
    std::map<std::pair<int, int>, AtkObject*> cells;
    // Compared with the host's selection so that state changes go out only for rows that differ.
    std::vector<bool> selected;
    int focusedRow = -1;
};

struct ControlObject {
    AtkObject parent;
    HWND hwnd;
    GtkWidget* area;
    int row;
    int column;
    // Made only for types that carry the table interface; otherwise null, as GObject zero-fills
    // new instances.
    TableData* table;
    // Kept on the heap because GObject instances get no C++ construction, so a std::string member
    // would never be constructed.
    std::string* lastText;  // as last told, for text-change events
    // Id of the running throttle timer, 0 when none; ControlFinalize removes it so it never fires
    // on a freed object.
    guint textTimer;
    // Set when a change arrives while the timer runs; the next tick tells it.
    bool textPending;
};
struct ControlObjectClass {
    AtkObjectClass parent;
};

HWND TopOf(GtkWidget* area)
{
    return reinterpret_cast<OrvaneArea*>(area)->top;
}

AtkRole AtkRoleOf(AccessibleRole role)
{
    switch (role) {
    case AccessibleRole::Dialog:
        return ATK_ROLE_DIALOG;
    case AccessibleRole::Alert:
        return ATK_ROLE_ALERT;
    case AccessibleRole::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::Label:
        return ATK_ROLE_LABEL;
    case AccessibleRole::StatusBar:
        return ATK_ROLE_STATUSBAR;
    case AccessibleRole::Link:
        return ATK_ROLE_LINK;
    case AccessibleRole::Table:
        return ATK_ROLE_TABLE;
    case AccessibleRole::Separator:
        return ATK_ROLE_SEPARATOR;
    case AccessibleRole::Icon:
        return ATK_ROLE_ICON;
    case AccessibleRole::Menu:
        return ATK_ROLE_MENU;
    }
    // Reached only for values outside the enum.
    return ATK_ROLE_UNKNOWN;
}

// The interfaces that a control's object offers.
constexpr unsigned HAS_TEXT = 1, HAS_ACTION = 2, HAS_TABLE = 4, HAS_TABLE_CELL = 8;
GType ControlType(unsigned interfaces);
AtkObject* CellObject(ControlObject* table, int row, int column);

// Looks up or creates the object of one control of this area. Its interfaces are chosen once, from
// the description at creation; later a States change updates only its role.
AtkObject* ControlFor(AreaAccessible* area, HWND hwnd)
{
    auto& controls = area->data->controls;
    auto known = controls.find(hwnd);
    if (known != controls.end())
        return known->second;
    AccessibleNode node = Describe(hwnd);
    unsigned interfaces = (node.hasText ? HAS_TEXT : 0) | (node.action.empty() ? 0 : HAS_ACTION) |
                          (node.role == AccessibleRole::Table ? HAS_TABLE : 0);
    auto* control = static_cast<ControlObject*>(g_object_new(ControlType(interfaces), nullptr));
    control->hwnd = hwnd;
    control->area = gtk_accessible_get_widget(GTK_ACCESSIBLE(area));
    control->row = CONTROL;
    AtkObject* object = ATK_OBJECT(control);
    atk_object_initialize(object, nullptr);
    atk_object_set_role(object, AtkRoleOf(node.role));
    atk_object_set_parent(object, ATK_OBJECT(area));
    // The map keeps the creation reference; callers that hand the object out add their own.
    controls[hwnd] = object;
    return object;
}

// The object of a menu's entry.
AtkObject* MenuItemFor(AreaAccessible* area, HWND menu, int index)
{
    // Indexing the map creates an empty slot on first access, filled below; later calls return the
    // same object.
    AtkObject*& object = area->data->items[index];
    if (object)
        return object;
    AccessibleNode node = Describe(menu);
    // An index past the current entries gets an action entry, not a separator.
    bool separator = index < int(node.items.size()) && node.items[index].separator;
    auto* item = static_cast<ControlObject*>(g_object_new(ControlType(separator ? 0 : HAS_ACTION), nullptr));
    item->hwnd = menu;
    item->area = gtk_accessible_get_widget(GTK_ACCESSIBLE(area));
    item->row = MENU_ITEM;
    item->column = index;
    object = ATK_OBJECT(item);
    atk_object_initialize(object, nullptr);
    atk_object_set_role(object, separator ? ATK_ROLE_SEPARATOR : ATK_ROLE_MENU_ITEM);
    atk_object_set_parent(object, ATK_OBJECT(area));
    return object;
}

bool IsMenuArea(AtkObject* area)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(area));
    // Asks the host each time, so a window's menu role is never cached.
    return widget && Describe(TopOf(widget)).role == AccessibleRole::Menu;
}

std::vector<HWND> ControlsOf(AtkObject* area)
{
    Host* host = CurrentHost();
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(area));
    return host && widget ? host->AccessibleChildren(TopOf(widget)) : std::vector<HWND>{};
}

// A menu's children are its entries; a window's, its controls.
gint AreaChildCount(AtkObject* area)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(area));
    // A menu's children are its entries, counted from the host's current description.
    if (widget && IsMenuArea(area))
        return gint(Describe(TopOf(widget)).items.size());
    return gint(ControlsOf(area).size());
}

AtkObject* AreaChild(AtkObject* area, gint index)
{
    if (IsMenuArea(area)) {
        if (index < 0 || index >= AreaChildCount(area))
            return nullptr;
        HWND menu = TopOf(gtk_accessible_get_widget(GTK_ACCESSIBLE(area)));
        // ref_child must hand out a new reference, hence g_object_ref; the cache keeps its own.
        return ATK_OBJECT(g_object_ref(MenuItemFor(reinterpret_cast<AreaAccessible*>(area), menu, index)));
    }
    // Controls come in the host's tab order, so an index refers to that order at the moment of the
    // call.
    std::vector<HWND> controls = ControlsOf(area);
    if (index < 0 || index >= gint(controls.size()))
        return nullptr;
    return ATK_OBJECT(g_object_ref(ControlFor(reinterpret_cast<AreaAccessible*>(area), controls[index])));
}

// The area of a window is a panel of its controls; that of a menu is the menu.
void AreaInitialize(AtkObject* area, gpointer widget)
{
    // The parent's initialize runs first, linking the accessible to its widget, before the role
    // and name are set.
    ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(area)))->initialize(area, widget);
    AccessibleNode top = Describe(TopOf(GTK_WIDGET(widget)));
    atk_object_set_role(area, top.role == AccessibleRole::Menu ? ATK_ROLE_MENU : ATK_ROLE_PANEL);
    if (top.role == AccessibleRole::Menu)
        atk_object_set_name(area, ValidUtf8(top.name).c_str());
}

// Releases the references the caches took at creation; objects still held elsewhere live until
// their holders release them. The C++ data goes before the parent's finalize runs.
void AreaFinalize(GObject* object)
{
    auto* area = reinterpret_cast<AreaAccessible*>(object);
    for (auto& [hwnd, control] : area->data->controls)
        g_object_unref(control);
    for (auto& [index, item] : area->data->items)
        g_object_unref(item);
    delete area->data;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// A menu's selection is its highlighted entry, as GTK's menus tell it; a
// window's area selects nothing. Read only: an entry is chosen by its action.
int SelectedMenuItem(AtkSelection* selection)
{
    AtkObject* area = ATK_OBJECT(selection);
    // Reads the highlight as last told by TellMenuHighlight, not from the host.
    return IsMenuArea(area) ? reinterpret_cast<AreaAccessible*>(area)->data->hotItem : -1;
}

AtkObject* AreaSelectionRef(AtkSelection* selection, gint index)
{
    int hot = SelectedMenuItem(selection);
    // Only index 0 exists, since at most one entry is highlighted.
    if (index != 0 || hot < 0)
        return nullptr;
    auto* area = reinterpret_cast<AreaAccessible*>(selection);
    HWND menu = TopOf(gtk_accessible_get_widget(GTK_ACCESSIBLE(area)));
    return ATK_OBJECT(g_object_ref(MenuItemFor(area, menu, hot)));
}

void InitAreaSelection(gpointer iface, gpointer)
{
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->add_selection = [](AtkSelection*, gint) -> gboolean { return FALSE; };
    selection->remove_selection = [](AtkSelection*, gint) -> gboolean { return FALSE; };
    selection->clear_selection = [](AtkSelection*) -> gboolean { return FALSE; };
    selection->select_all_selection = [](AtkSelection*) -> gboolean { return FALSE; };
    selection->ref_selection = AreaSelectionRef;
    // The count is 0 or 1.
    selection->get_selection_count = [](AtkSelection* area) -> gint { return SelectedMenuItem(area) >= 0 ? 1 : 0; };
    selection->is_child_selected = [](AtkSelection* area, gint child) -> gboolean {
        return child >= 0 && SelectedMenuItem(area) == child;
    };
}

GType AreaAccessibleType()
{
    // Registered once, through the function-local static; the selection interface lets a menu's
    // area report its highlighted entry.
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(AreaAccessibleClass);
        info.class_init = [](gpointer klass, gpointer) {
            G_OBJECT_CLASS(klass)->finalize = AreaFinalize;
            AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
            atk->initialize = AreaInitialize;
            atk->get_n_children = AreaChildCount;
            atk->ref_child = AreaChild;
        };
        info.instance_size = sizeof(AreaAccessible);
        info.instance_init = [](GTypeInstance* instance, gpointer) {
            reinterpret_cast<AreaAccessible*>(instance)->data = new AreaData;
        };
        GType registered =
            g_type_register_static(gtk_widget_accessible_get_type(), "OrvaneAreaAccessible", &info, GTypeFlags(0));
        GInterfaceInfo selection{InitAreaSelection, nullptr, nullptr};
        g_type_add_interface_static(registered, ATK_TYPE_SELECTION, &selection);
        return registered;
    }();
    return type;
}

GType AreaType()
{
    // A drawing-area subclass whose only change is its accessible type, so
    // gtk_widget_get_accessible on an area yields the area accessible with its caches.
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(OrvaneAreaClass);
        info.class_init = [](gpointer klass, gpointer) {
            gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), AreaAccessibleType());
        };
        info.instance_size = sizeof(OrvaneArea);
        return g_type_register_static(GTK_TYPE_DRAWING_AREA, "OrvaneArea", &info, GTypeFlags(0));
    }();
    return type;
}

// --- Controls and cells.

ControlObject* Control(gpointer object)
{
    // A plain cast: the object must come from a type made by ControlType.
    return reinterpret_cast<ControlObject*>(object);
}

// The text a cell or header shows.
std::string CellText(ControlObject* cell)
{
    // An index past the host's current rows or columns gives empty text.
    AccessibleNode table = Describe(cell->hwnd);
    if (cell->row == HEADER_ROW)
        return cell->column < int(table.columns.size()) ? table.columns[cell->column] : "";
    if (cell->row >= int(table.rows.size()))
        return "";
    const auto& cells = table.rows[cell->row];
    return cell->column < int(cells.size()) ? cells[cell->column] : "";
}

// The entry of a menu that item stands for; an empty one when the menu changed.
AccessibleMenuItem MenuItemOf(ControlObject* item)
{
    AccessibleNode menu = Describe(item->hwnd);
    return item->column < int(menu.items.size()) ? menu.items[item->column] : AccessibleMenuItem{};
}

std::string NameOf(ControlObject* control)
{
    // Menu entries, controls, cells and headers all read their name live from the host.
    if (control->row == MENU_ITEM)
        return MenuItemOf(control).name;
    return control->row == CONTROL ? Describe(control->hwnd).name : CellText(control);
}

const gchar* ControlName(AtkObject* object)
{
    // The name is asked for live; keep it where ATK can point at it.
    std::string name = ValidUtf8(NameOf(Control(object)));
    // The previous name is freed on each call, so the returned pointer is valid until the next
    // get_name.
    g_free(object->name);
    object->name = g_strdup(name.c_str());
    return object->name;
}

// An entry of an open menu: showing, enabled unless grey, selected and focused while highlighted.
AtkStateSet* MenuItemStates(ControlObject* item, const AccessibleNode& menu, AtkStateSet* states)
{
    // An entry past the menu's current end, or a separator, keeps only the visibility states
    // already added.
    if (item->column >= int(menu.items.size()))
        return states;
    const AccessibleMenuItem& entry = menu.items[item->column];
    if (entry.separator)
        return states;
    if (entry.enabled) {
        atk_state_set_add_state(states, ATK_STATE_ENABLED);
        atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    }
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (item->column == menu.hotItem) {
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    return states;
}

AtkStateSet* ControlStates(AtkObject* object)
{
    AtkStateSet* states = atk_state_set_new();
    ControlObject* control = Control(object);
    AccessibleNode node = Describe(control->hwnd);
    // A null hwnd in the description means the host does not know the control, or there is no
    // host; DEFUNCT is then the only state.
    if (!node.hwnd) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    if (node.visible) {
        atk_state_set_add_state(states, ATK_STATE_VISIBLE);
        // A cell shows while its row is scrolled into view.
        int row = control->row;
        // e.g. firstShown 10 and shownCount 5: rows 10 to 14 are SHOWING and row 15 is not;
        // controls, headers and menu entries (negative rows) show whenever visible.
        if (row < 0 || (row >= node.firstShown && row < node.firstShown + node.shownCount))
            atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    if (control->row == MENU_ITEM)
        return MenuItemStates(control, node, states);
    if (node.enabled) {
        atk_state_set_add_state(states, ATK_STATE_ENABLED);
        atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    }
    if (control->row >= 0) {
        atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
        if (control->row < int(node.selected.size()) && node.selected[control->row])
            atk_state_set_add_state(states, ATK_STATE_SELECTED);
        // A cell is FOCUSED only while its table has the focus and its row is the focused one.
        if (node.focused && control->row == node.focusedRow)
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    // Cells and headers stop here; the states below describe the control itself.
    if (control->row != CONTROL)
        return states;
    if (node.focusable)
        atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (node.focused)
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    if (node.isDefault)
        atk_state_set_add_state(states, ATK_STATE_DEFAULT);
    // Text controls are read, never edited.
    if (node.hasText)
        atk_state_set_add_state(states, ATK_STATE_READ_ONLY);
    return states;
}

gint ControlIndex(AtkObject* object)
{
    ControlObject* control = Control(object);
    // A header is not among the table's children, which are cells only.
    if (control->row == HEADER_ROW)
        return -1;
    if (control->row == MENU_ITEM)
        return control->column;
    // Cells count row by row: row 2, column 1 of a 3-column table is index 7.
    if (control->row >= 0)
        return control->row * gint(Describe(control->hwnd).columns.size()) + control->column;
    // A control looks itself up in the parent's current list of controls; one no longer listed
    // gives -1.
    std::vector<HWND> controls = ControlsOf(atk_object_get_parent(object));
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == control->hwnd)
            return gint(i);
    return -1;
}

// A table's children are its cells, row by row.
gint TableChildCount(AtkObject* object)
{
    ControlObject* control = Control(object);
    // Only a table's own object has children; cells, headers, menu entries and other controls
    // report none.
    if (control->row != CONTROL || !control->table)
        return 0;
    AccessibleNode node = Describe(control->hwnd);
    return gint(node.rows.size() * node.columns.size());
}

AtkObject* TableChild(AtkObject* object, gint index)
{
    ControlObject* control = Control(object);
    gint columns = gint(Describe(control->hwnd).columns.size());
    if (!control->table || columns == 0 || index < 0 || index >= TableChildCount(object))
        return nullptr;
    // The index splits back into row and column: 7 with 3 columns is row 2, column 1.
    return ATK_OBJECT(g_object_ref(CellObject(control, index / columns, index % columns)));
}

void ControlFinalize(GObject* object)
{
    ControlObject* control = Control(object);
    // The timer goes first so its callback never touches a freed object; the cells are released
    // before the table data that holds them.
    if (control->textTimer)
        g_source_remove(control->textTimer);
    if (control->table)
        for (auto& [at, cell] : control->table->cells)
            g_object_unref(cell);
    delete control->table;
    delete control->lastText;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// Where a control, cell, header or menu entry lies, relative to its window's outer corner.
RECT RectOf(ControlObject* control)
{
    AccessibleNode node = Describe(control->hwnd);
    switch (control->row) {
    case CONTROL:
        return node.rect;
    case MENU_ITEM:
        return control->column < int(node.items.size()) ? node.items[control->column].rect : RECT{};
    default:
        break;
    }
    // A column without a header rect gets an empty rect.
    if (control->column >= int(node.headerRects.size()))
        return RECT{};
    RECT rect = node.headerRects[control->column];
    if (control->row == HEADER_ROW)
        return rect;
    // Cells stack under their column's header, counted from the first shown row: header bottom 20,
    // rowHeight 16, firstShown 3 and row 5 give top 52 and bottom 68.
    int top = rect.bottom + (control->row - node.firstShown) * node.rowHeight;
    return RECT{rect.left, top, rect.right, top + node.rowHeight};
}

// Component: where the control lies, and taking the focus.
void ControlExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    ControlObject* control = Control(component);
    RECT rect = RectOf(control);
    gint originX = 0, originY = 0;
    GtkWidget* window = control->area ? gtk_widget_get_toplevel(control->area) : nullptr;
    // Screen coordinates add the origin of the top-level GDK window, which stays 0, 0 before it is
    // realized; every other coordinate type gets the window-relative rect.
    if (coords == ATK_XY_SCREEN && window && gtk_widget_get_window(window))
        gdk_window_get_origin(gtk_widget_get_window(window), &originX, &originY);
    *x = originX + rect.left;
    *y = originY + rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
}

gboolean ControlGrabFocus(AtkComponent* component)
{
    Host* host = CurrentHost();
    ControlObject* control = Control(component);
    // Only whole controls take the focus; cells, headers and menu entries answer FALSE.
    return host && control->row == CONTROL && host->FocusAccessible(control->hwnd);
}

void InitComponent(gpointer iface, gpointer)
{
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = ControlExtents;
    component->grab_focus = ControlGrabFocus;
}

// Action: click for buttons, activate for the link.
gint ActionCount(AtkAction*)
{
    // Every object with this interface has exactly one action, at index 0.
    return 1;
}

// A menu's entry is chosen by its action, a control pressed or activated by its.
gboolean DoAction(AtkAction* action, gint index)
{
    Host* host = CurrentHost();
    ControlObject* control = Control(action);
    if (!host || index != 0)
        return FALSE;
    if (control->row != MENU_ITEM) {
        // A control's action goes to the host without an enabled check here.
        host->DoAccessibleAction(control->hwnd);
        return TRUE;
    }
    // A greyed entry refuses the action, so it cannot be chosen from here.
    if (!MenuItemOf(control).enabled)
        return FALSE;
    host->ChooseMenuItem(control->hwnd, control->column);
    return TRUE;
}

const gchar* ActionName(AtkAction* action, gint index)
{
    if (index != 0)
        return nullptr;
    ControlObject* control = Control(action);
    // Interned, so the pointer outlives the temporary description it was read from.
    return g_intern_string(control->row == MENU_ITEM ? "click" : Describe(control->hwnd).action.c_str());
}

// "Alt+F4" becomes "<Alt>F4".
std::string KeyNames(const std::string& shown)
{
    // Only a leading "Alt+" is rewritten; e.g. "Ctrl+C" stays as it is.
    return shown.rfind("Alt+", 0) == 0 ? "<Alt>" + shown.substr(4) : shown;
}

// A control's "Alt+S" becomes the key binding "<Alt>s"; a menu entry's is "mnemonic;;accelerator".
const gchar* ActionKeyBinding(AtkAction* action, gint index)
{
    ControlObject* control = Control(action);
    if (index == 0 && control->row == MENU_ITEM) {
        AccessibleMenuItem entry = MenuItemOf(control);
        std::string binding = entry.mnemonic ? std::string(1, entry.mnemonic) : "";
        if (!entry.accelerator.empty())
            binding += ";;" + KeyNames(entry.accelerator);
        // e.g. mnemonic 'x' with accelerator "Alt+F4" gives "x;;<Alt>F4"; an entry with neither
        // has no binding.
        return binding.empty() ? nullptr : g_intern_string(binding.c_str());
    }
    std::string binding = index == 0 ? Describe(control->hwnd).keyBinding : "";
    // Only "Alt+" followed by exactly one character qualifies: "Alt+S" gives "<Alt>s", while
    // "Alt+F4" and "Ctrl+S" give none.
    if (binding.rfind("Alt+", 0) != 0 || binding.size() != 5)
        return nullptr;
    return g_intern_string(("<Alt>" + std::string(1, char(g_ascii_tolower(binding[4])))).c_str());
}

void InitAction(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = DoAction;
    action->get_n_actions = ActionCount;
    action->get_name = ActionName;
    action->get_keybinding = ActionKeyBinding;
}

// Text: the label's text, read by characters.
std::string TextOf(AtkText* text)
{
    return ValidUtf8(NameOf(Control(text)));
}

gchar* GetText(AtkText* text, gint start, gint end)
{
    std::string whole = TextOf(text);
    glong length = g_utf8_strlen(whole.c_str(), -1);
    // Offsets are characters, not bytes; an end of -1 or past the end means the end and start is
    // clamped into 0..end, e.g. "Scan" with 2, -1 gives "an".
    if (end < 0 || end > length)
        end = gint(length);
    start = CLAMP(start, 0, end);
    return g_utf8_substring(whole.c_str(), start, end);
}

gint CharacterCount(AtkText* text)
{
    return gint(g_utf8_strlen(TextOf(text).c_str(), -1));
}

gunichar CharacterAt(AtkText* text, gint offset)
{
    std::string whole = TextOf(text);
    // An offset outside the text gives 0.
    if (offset < 0 || offset >= g_utf8_strlen(whole.c_str(), -1))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(whole.c_str(), offset));
}

gint CaretOffset(AtkText*)
{
    // Read-only text has no caret.
    return -1;
}

void InitText(gpointer iface, gpointer)
{
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = CharacterCount;
    text->get_character_at_offset = CharacterAt;
    text->get_caret_offset = CaretOffset;
}

// Table: rows, the columns with their headers, and each cell's text.
AtkObject* CellObject(ControlObject* table, int row, int column)
{
    // Headers and cells are made on first request and kept in the table's map; the returned
    // pointer is borrowed, so callers that hand it out add a reference.
    AtkObject*& cell = table->table->cells[{row, column}];
    if (!cell) {
        // Headers offer only text; cells also offer the table-cell interface.
        unsigned interfaces = row == HEADER_ROW ? HAS_TEXT : HAS_TEXT | HAS_TABLE_CELL;
        auto* made = static_cast<ControlObject*>(g_object_new(ControlType(interfaces), nullptr));
        made->hwnd = table->hwnd;
        made->area = table->area;
        made->row = row;
        made->column = column;
        cell = ATK_OBJECT(made);
        atk_object_initialize(cell, nullptr);
        atk_object_set_role(cell, row == HEADER_ROW ? ATK_ROLE_TABLE_COLUMN_HEADER : ATK_ROLE_TABLE_CELL);
        atk_object_set_parent(cell, ATK_OBJECT(table));
    }
    return cell;
}

AccessibleNode TableNode(AtkTable* table)
{
    return Describe(Control(table)->hwnd);
}

AtkObject* TableRefAt(AtkTable* table, gint row, gint column)
{
    AccessibleNode node = TableNode(table);
    if (row < 0 || row >= gint(node.rows.size()) || column < 0 || column >= gint(node.columns.size()))
        return nullptr;
    return ATK_OBJECT(g_object_ref(CellObject(Control(table), row, column)));
}

gint TableIndexAt(AtkTable* table, gint row, gint column)
{
    return row * gint(TableNode(table).columns.size()) + column;
}

gint TableColumnAt(AtkTable* table, gint index)
{
    gint columns = gint(TableNode(table).columns.size());
    // A table without columns has no index mapping, reported as -1.
    return columns ? index % columns : -1;
}

gint TableRowAt(AtkTable* table, gint index)
{
    gint columns = gint(TableNode(table).columns.size());
    return columns ? index / columns : -1;
}

gint TableColumns(AtkTable* table)
{
    return gint(TableNode(table).columns.size());
}

gint TableRows(AtkTable* table)
{
    return gint(TableNode(table).rows.size());
}

AtkObject* TableColumnHeader(AtkTable* table, gint column)
{
    if (column < 0 || column >= TableColumns(table))
        return nullptr;
    return CellObject(Control(table), HEADER_ROW, column);
}

const gchar* TableColumnDescription(AtkTable* table, gint column)
{
    AtkObject* header = TableColumnHeader(table, column);
    // The description is the header's live name, read through ControlName.
    return header ? atk_object_get_name(header) : nullptr;
}

gboolean TableIsRowSelected(AtkTable* table, gint row)
{
    AccessibleNode node = TableNode(table);
    return row >= 0 && row < gint(node.selected.size()) && node.selected[row];
}

gint TableSelectedRows(AtkTable* table, gint** rows)
{
    AccessibleNode node = TableNode(table);
    std::vector<gint> chosen;
    for (size_t row = 0; row < node.selected.size(); ++row)
        if (node.selected[row])
            chosen.push_back(gint(row));
    // rows may be null to only count; otherwise the caller frees *rows with g_free, and it is null
    // when nothing is selected.
    if (rows)
        *rows = chosen.empty() ? nullptr : static_cast<gint*>(g_memdup2(chosen.data(), chosen.size() * sizeof(gint)));
    return gint(chosen.size());
}

gboolean SelectRow(AtkTable* table, gint row, bool selected)
{
    Host* host = CurrentHost();
    // Rows outside the host's current rows are refused without asking the host.
    if (!host || row < 0 || row >= TableRows(table))
        return FALSE;
    host->SelectAccessibleRow(Control(table)->hwnd, row, selected);
    return TRUE;
}

void InitTable(gpointer iface, gpointer)
{
    auto* table = static_cast<AtkTableIface*>(iface);
    table->ref_at = TableRefAt;
    table->get_index_at = TableIndexAt;
    table->get_column_at_index = TableColumnAt;
    table->get_row_at_index = TableRowAt;
    table->get_n_columns = TableColumns;
    table->get_n_rows = TableRows;
    table->get_column_header = TableColumnHeader;
    table->get_column_description = TableColumnDescription;
    table->is_row_selected = TableIsRowSelected;
    table->get_selected_rows = TableSelectedRows;
    table->add_row_selection = [](AtkTable* t, gint row) { return SelectRow(t, row, true); };
    table->remove_row_selection = [](AtkTable* t, gint row) { return SelectRow(t, row, false); };
}

// Selection: a table's children are selected a row at a time, as its rows are.
gboolean SelectionAdd(AtkSelection* selection, gint child)
{
    // Selecting any cell selects its whole row; e.g. child 7 of a 3-column table selects row 2.
    return SelectRow(ATK_TABLE(selection), TableRowAt(ATK_TABLE(selection), child), true);
}

gboolean SelectionRemove(AtkSelection* selection, gint index)
{
    gint* rows = nullptr;
    gint count = TableSelectedRows(ATK_TABLE(selection), &rows);
    // index counts selected rows, not children: with rows 2 and 5 selected, index 1 deselects row
    // 5.
    gboolean removed = index >= 0 && index < count && SelectRow(ATK_TABLE(selection), rows[index], false);
    g_free(rows);
    return removed;
}

gboolean SelectionClear(AtkSelection* selection)
{
    Host* host = CurrentHost();
    // Row -1 asks the host to clear every row.
    if (host)
        host->SelectAccessibleRow(Control(selection)->hwnd, -1, false);
    return host != nullptr;
}

gboolean SelectionAll(AtkSelection* selection)
{
    Host* host = CurrentHost();
    if (host)
        host->SelectAccessibleRow(Control(selection)->hwnd, -1, true);
    return host != nullptr;
}

// The index-th selected row, by its first cell.
AtkObject* SelectionRef(AtkSelection* selection, gint index)
{
    gint* rows = nullptr;
    gint count = TableSelectedRows(ATK_TABLE(selection), &rows);
    AtkObject* cell = index >= 0 && index < count ? TableRefAt(ATK_TABLE(selection), rows[index], 0) : nullptr;
    g_free(rows);
    return cell;
}

gint SelectionCount(AtkSelection* selection)
{
    // Counts selected rows, not cells.
    return TableSelectedRows(ATK_TABLE(selection), nullptr);
}

gboolean SelectionIsSelected(AtkSelection* selection, gint child)
{
    // Without columns the row is -1, which is never selected.
    return TableIsRowSelected(ATK_TABLE(selection), TableRowAt(ATK_TABLE(selection), child));
}

void InitSelection(gpointer iface, gpointer)
{
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->add_selection = SelectionAdd;
    selection->remove_selection = SelectionRemove;
    selection->clear_selection = SelectionClear;
    selection->select_all_selection = SelectionAll;
    selection->ref_selection = SelectionRef;
    selection->get_selection_count = SelectionCount;
    selection->is_child_selected = SelectionIsSelected;
}

// TableCell: a cell's row and column, its header and its table.
AtkObject* CellTable(AtkTableCell* cell)
{
    // CellObject set the table's object as the parent.
    return atk_object_get_parent(ATK_OBJECT(cell));
}

gboolean CellPosition(AtkTableCell* cell, gint* row, gint* column)
{
    *row = Control(cell)->row;
    *column = Control(cell)->column;
    return TRUE;
}

GPtrArray* CellColumnHeaders(AtkTableCell* cell)
{
    // The array releases its entries with g_object_unref, so the header gets an extra reference
    // for it.
    GPtrArray* headers = g_ptr_array_new_with_free_func(g_object_unref);
    AtkObject* table = CellTable(cell);
    if (AtkObject* header = table ? TableColumnHeader(ATK_TABLE(table), Control(cell)->column) : nullptr)
        g_ptr_array_add(headers, g_object_ref(header));
    return headers;
}

void InitTableCell(gpointer iface, gpointer)
{
    auto* cell = static_cast<AtkTableCellIface*>(iface);
    cell->get_column_span = [](AtkTableCell*) { return gint(1); };
    cell->get_row_span = [](AtkTableCell*) { return gint(1); };
    cell->get_position = CellPosition;
    cell->get_row_column_span = [](AtkTableCell* c, gint* row, gint* column, gint* rows, gint* columns) {
        *rows = *columns = 1;
        return CellPosition(c, row, column);
    };
    cell->get_column_header_cells = CellColumnHeaders;
    cell->get_row_header_cells = [](AtkTableCell*) { return g_ptr_array_new(); };
    cell->get_table = [](AtkTableCell* c) { return ATK_OBJECT(g_object_ref(CellTable(c))); };
}

// One type for each set of interfaces that a control offers.
GType ControlType(unsigned interfaces)
{
    // Types are cached by their interface bits, four bits giving slots 0 to 15, and each type's
    // name ends in that number, e.g. 3 for text plus action.
    static GType types[16] = {};
    if (types[interfaces])
        return types[interfaces];
    GTypeInfo info{};
    info.class_size = sizeof(ControlObjectClass);
    info.class_init = [](gpointer klass, gpointer) {
        G_OBJECT_CLASS(klass)->finalize = ControlFinalize;
        AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
        atk->get_name = ControlName;
        atk->ref_state_set = ControlStates;
        atk->get_index_in_parent = ControlIndex;
        atk->get_n_children = TableChildCount;
        atk->ref_child = TableChild;
    };
    info.instance_size = sizeof(ControlObject);
    info.instance_init = [](GTypeInstance* instance, gpointer klass) {
        ControlObject* control = Control(instance);
        // Strings and table data are made here since GObject runs no C++ constructors; the
        // interfaces are added right after registration, before any instance, so the g_type_is_a
        // check sees them.
        control->lastText = new std::string;
        if (g_type_is_a(G_TYPE_FROM_CLASS(klass), ATK_TYPE_TABLE))
            control->table = new TableData;
    };
    std::string name = "OrvaneControl" + std::to_string(interfaces);
    GType type = g_type_register_static(ATK_TYPE_OBJECT, name.c_str(), &info, GTypeFlags(0));
    auto add = [type](GType iface, GInterfaceInitFunc init) {
        GInterfaceInfo added{init, nullptr, nullptr};
        g_type_add_interface_static(type, iface, &added);
    };
    // Every object offers the component interface, for extents and focus.
    add(ATK_TYPE_COMPONENT, InitComponent);
    if (interfaces & HAS_TEXT)
        add(ATK_TYPE_TEXT, InitText);
    if (interfaces & HAS_ACTION)
        add(ATK_TYPE_ACTION, InitAction);
    if (interfaces & HAS_TABLE) {
        add(ATK_TYPE_TABLE, InitTable);
        add(ATK_TYPE_SELECTION, InitSelection);
    }
    if (interfaces & HAS_TABLE_CELL)
        add(ATK_TYPE_TABLE_CELL, InitTableCell);
    types[interfaces] = type;
    return type;
}

// --- Events.

void TellText(ControlObject* control)
{
    AtkObject* object = ATK_OBJECT(control);
    std::string now = TextOf(ATK_TEXT(control));
    if (now == *control->lastText)
        return;
    glong oldLength = g_utf8_strlen(control->lastText->c_str(), -1);
    if (oldLength)
        g_signal_emit_by_name(object, "text-remove", 0, gint(oldLength), control->lastText->c_str());
    *control->lastText = now;
    g_signal_emit_by_name(object, "text-insert", 0, gint(g_utf8_strlen(now.c_str(), -1)), now.c_str());
    g_object_notify(G_OBJECT(object), "accessible-name");
}

// Tells a text change at once when none was told lately, else when the interval ends.
void TextChanged(ControlObject* control)
{
    // The first change is told at once and starts the timer; a change during it only sets
    // textPending. Each tick tells the latest text and keeps running, and a tick with nothing
    // pending stops the timer, so a burst gives one event at its start and at most one per
    // interval after.
    if (control->textTimer) {
        control->textPending = true;
        return;
    }
    TellText(control);
    control->textTimer = g_timeout_add(
        TEXT_EVENT_INTERVAL_MS,
        [](gpointer data) -> gboolean {
            ControlObject* held = Control(data);
            if (held->textPending) {
                held->textPending = false;
                TellText(held);
                return G_SOURCE_CONTINUE;
            }
            held->textTimer = 0;
            return G_SOURCE_REMOVE;
        },
        control);
}

// A window, or a menu, opened or closed.
void TellShown(GtkWidget* area, bool shown)
{
    // The top-level widget's accessible gets SHOWING; a menu's area also gets VISIBLE and SHOWING,
    // since it stands for the menu.
    AtkObject* window = gtk_widget_get_accessible(gtk_widget_get_toplevel(area));
    atk_object_notify_state_change(window, ATK_STATE_SHOWING, shown);
    AtkObject* areaObject = gtk_widget_get_accessible(area);
    if (IsMenuArea(areaObject)) {
        atk_object_notify_state_change(areaObject, ATK_STATE_VISIBLE, shown);
        atk_object_notify_state_change(areaObject, ATK_STATE_SHOWING, shown);
    }
}

// Tells the states of every cell of row.
void TellRowState(ControlObject* table, const AccessibleNode& node, int row, AtkStateType state, bool on)
{
    // Creates the row's cell objects if they do not exist yet.
    for (int column = 0; column < int(node.columns.size()); ++column)
        atk_object_notify_state_change(CellObject(table, row, column), state, on);
}

// What changed of a table's selection and focused row since last told, as GTK's lists tell it.
void TellTableSelection(ControlObject* table, const AccessibleNode& node)
{
    TableData& told = *table->table;
    // The told selection grows to the row count, new rows as unselected; node.selected is read for
    // every row, so it must cover all of them.
    told.selected.resize(node.rows.size(), false);
    bool changed = false;
    for (int row = 0; row < int(node.rows.size()); ++row) {
        if (told.selected[row] == node.selected[row])
            continue;
        told.selected[row] = node.selected[row];
        TellRowState(table, node, row, ATK_STATE_SELECTED, node.selected[row]);
        changed = true;
    }
    int rows = int(node.rows.size());
    // The old row loses FOCUSED only while it is still in range; active-descendant-changed points
    // at the first cell of the new row, whose cells gain FOCUSED only while the table has the
    // focus.
    if (node.focusedRow != told.focusedRow) {
        if (told.focusedRow >= 0 && told.focusedRow < rows)
            TellRowState(table, node, told.focusedRow, ATK_STATE_FOCUSED, false);
        told.focusedRow = node.focusedRow;
        if (node.focusedRow >= 0 && node.focusedRow < rows) {
            AtkObject* cell = CellObject(table, node.focusedRow, 0);
            g_signal_emit_by_name(table, "active-descendant-changed", cell);
            if (node.focused)
                TellRowState(table, node, node.focusedRow, ATK_STATE_FOCUSED, true);
        }
    }
    // One selection-changed after all per-cell state changes.
    if (changed)
        g_signal_emit_by_name(table, "selection-changed");
}

// The highlighted entry of a menu moved: the old one loses selected and focused, the new one gains them.
void TellMenuHighlight(AreaAccessible* area, HWND menu, int hot)
{
    int& told = area->data->hotItem;
    // An unchanged highlight tells nothing, not even selection-changed.
    if (told == hot)
        return;
    if (told >= 0) {
        AtkObject* old = MenuItemFor(area, menu, told);
        atk_object_notify_state_change(old, ATK_STATE_SELECTED, FALSE);
        atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
    }
    told = hot;
    if (hot >= 0) {
        AtkObject* item = MenuItemFor(area, menu, hot);
        atk_object_notify_state_change(item, ATK_STATE_SELECTED, TRUE);
        atk_object_notify_state_change(item, ATK_STATE_FOCUSED, TRUE);
    }
    g_signal_emit_by_name(ATK_OBJECT(area), "selection-changed");
}

}  // namespace

GtkWidget* NewAccessibleArea(HWND top)
{
    GtkWidget* area = GTK_WIDGET(g_object_new(AreaType(), nullptr));
    // Must be set before anything asks for the accessible, since AreaInitialize reads it through
    // TopOf.
    reinterpret_cast<OrvaneArea*>(area)->top = top;
    return area;
}

// A menu's window is a plain window that holds the menu.
void SetWindowRole(GtkWidget* window, HWND top)
{
    AccessibleRole role = Describe(top).role;
    // A menu's window is a plain window; the menu role goes to its area in AreaInitialize.
    atk_object_set_role(gtk_widget_get_accessible(window),
                        role == AccessibleRole::Menu ? ATK_ROLE_WINDOW : AtkRoleOf(role));
}

void EmitAccessibleChange(GtkWidget* area, HWND control, AccessibleChange change, int detail)
{
    auto* areaObject = reinterpret_cast<AreaAccessible*>(gtk_widget_get_accessible(area));
    // Changes of the top-level window itself: Shown passes detail as a flag (nonzero when opened),
    // Selection the highlighted entry (-1 none); others are ignored.
    if (control == TopOf(area)) {
        if (change == AccessibleChange::Shown)
            TellShown(area, detail);
        else if (change == AccessibleChange::Selection)
            TellMenuHighlight(areaObject, control, detail);
        return;
    }
    AtkObject* object = ControlFor(areaObject, control);
    AccessibleNode node = Describe(control);
    switch (change) {
    case AccessibleChange::Focus: {
        // The control that had the focus loses it first.
        static AtkObject* s_focused = nullptr;
        if (s_focused && s_focused != object) {
            atk_object_notify_state_change(s_focused, ATK_STATE_FOCUSED, FALSE);
            g_object_remove_weak_pointer(G_OBJECT(s_focused), reinterpret_cast<gpointer*>(&s_focused));
            s_focused = nullptr;
        }
        if (node.focused && s_focused != object) {
            s_focused = object;
            g_object_add_weak_pointer(G_OBJECT(s_focused), reinterpret_cast<gpointer*>(&s_focused));
        }
        atk_object_notify_state_change(object, ATK_STATE_FOCUSED, node.focused);
        // A focused table also points screen readers at the first cell of its focused row.
        if (node.focused && node.focusedRow >= 0 && node.focusedRow < int(node.rows.size()))
            g_signal_emit_by_name(object, "active-descendant-changed", CellObject(Control(object), node.focusedRow, 0));
        break;
    }
    case AccessibleChange::Text:
        // Only objects with the text interface are throttled; others just notify their name.
        if (ATK_IS_TEXT(object))
            TextChanged(Control(object));
        else
            g_object_notify(G_OBJECT(object), "accessible-name");
        break;
    case AccessibleChange::RowAdded: {
        // Keeps the told selection and focused row aligned with the host's rows after an insert at
        // detail, so the next Selection change does not report shifted rows; e.g. an insert at 2
        // moves a focused row 4 to 5.
        if (TableData* table = Control(object)->table) {
            if (detail <= int(table->selected.size()))
                table->selected.insert(table->selected.begin() + detail, false);
            if (table->focusedRow >= detail)
                ++table->focusedRow;
        }
        g_signal_emit_by_name(object, "row-inserted", detail, 1);
        // The index of the new row's first cell: row 2 in a 3-column table is index 6.
        if (!node.columns.empty())
            g_signal_emit_by_name(object, "children-changed::add", detail * gint(node.columns.size()),
                                  CellObject(Control(object), detail, 0));
        break;
    }
    case AccessibleChange::States:
        // The role is refreshed here, since a control may take a role of its own.
        if (atk_object_get_role(object) != AtkRoleOf(node.role))
            atk_object_set_role(object, AtkRoleOf(node.role));
        atk_object_notify_state_change(object, ATK_STATE_ENABLED, node.enabled);
        atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, node.enabled);
        break;
    case AccessibleChange::Selection:
        if (Control(object)->table)
            TellTableSelection(Control(object), node);
        break;
    case AccessibleChange::Shown:
        // Shown is told only for top-level windows, above.
        break;
    }
}

}  // namespace win::display
