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

AccessibleNode Describe(HWND hwnd)
{
    Host* host = CurrentHost();
    return host && hwnd ? host->DescribeAccessible(hwnd) : AccessibleNode{};
}

// --- The drawing area, and its accessible object that holds the controls.

struct OrvaneArea {
    GtkDrawingArea parent;
    HWND top;
};
struct OrvaneAreaClass {
    GtkDrawingAreaClass parent;
};

struct ControlObject;

// What the area's accessible object keeps: one object per control.
struct AreaData {
    std::unordered_map<HWND, AtkObject*> controls;
};

struct AreaAccessible {
    GtkWidgetAccessible parent;
    AreaData* data;
};
struct AreaAccessibleClass {
    GtkWidgetAccessibleClass parent;
};

// One control, or (row >= 0) one cell of a table, or (row == HEADER_ROW) a column header.
constexpr int CONTROL = -1;
constexpr int HEADER_ROW = -2;

struct TableData {
    std::map<std::pair<int, int>, AtkObject*> cells;
};

struct ControlObject {
    AtkObject parent;
    HWND hwnd;
    GtkWidget* area;
    int row;
    int column;
    TableData* table;
    std::string* lastText;  // as last told, for text-change events
    guint textTimer;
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
    case AccessibleRole::Link:
        return ATK_ROLE_LINK;
    case AccessibleRole::Table:
        return ATK_ROLE_TABLE;
    case AccessibleRole::Separator:
        return ATK_ROLE_SEPARATOR;
    case AccessibleRole::Icon:
        return ATK_ROLE_ICON;
    }
    return ATK_ROLE_UNKNOWN;
}

GType ControlType(bool text, bool action, bool table);
AtkObject* CellObject(ControlObject* table, int row, int column);

AtkObject* ControlFor(AreaAccessible* area, HWND hwnd)
{
    auto& controls = area->data->controls;
    auto known = controls.find(hwnd);
    if (known != controls.end())
        return known->second;
    AccessibleNode node = Describe(hwnd);
    GType type = ControlType(node.hasText, !node.action.empty(), node.role == AccessibleRole::Table);
    auto* control = static_cast<ControlObject*>(g_object_new(type, nullptr));
    control->hwnd = hwnd;
    control->area = gtk_accessible_get_widget(GTK_ACCESSIBLE(area));
    control->row = CONTROL;
    AtkObject* object = ATK_OBJECT(control);
    atk_object_initialize(object, nullptr);
    atk_object_set_role(object, AtkRoleOf(node.role));
    atk_object_set_parent(object, ATK_OBJECT(area));
    controls[hwnd] = object;
    return object;
}

std::vector<HWND> ControlsOf(AtkObject* area)
{
    Host* host = CurrentHost();
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(area));
    return host && widget ? host->AccessibleChildren(TopOf(widget)) : std::vector<HWND>{};
}

gint AreaChildCount(AtkObject* area)
{
    return gint(ControlsOf(area).size());
}

AtkObject* AreaChild(AtkObject* area, gint index)
{
    std::vector<HWND> controls = ControlsOf(area);
    if (index < 0 || index >= gint(controls.size()))
        return nullptr;
    return ATK_OBJECT(g_object_ref(ControlFor(reinterpret_cast<AreaAccessible*>(area), controls[index])));
}

void AreaInitialize(AtkObject* area, gpointer widget)
{
    ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(area)))->initialize(area, widget);
    atk_object_set_role(area, ATK_ROLE_PANEL);
}

void AreaFinalize(GObject* object)
{
    auto* area = reinterpret_cast<AreaAccessible*>(object);
    for (auto& [hwnd, control] : area->data->controls)
        g_object_unref(control);
    delete area->data;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

GType AreaAccessibleType()
{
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
        return g_type_register_static(gtk_widget_accessible_get_type(), "OrvaneAreaAccessible", &info, GTypeFlags(0));
    }();
    return type;
}

GType AreaType()
{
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
    return reinterpret_cast<ControlObject*>(object);
}

// The text a cell or header shows.
std::string CellText(ControlObject* cell)
{
    AccessibleNode table = Describe(cell->hwnd);
    if (cell->row == HEADER_ROW)
        return cell->column < int(table.columns.size()) ? table.columns[cell->column] : "";
    if (cell->row >= int(table.rows.size()))
        return "";
    const auto& cells = table.rows[cell->row];
    return cell->column < int(cells.size()) ? cells[cell->column] : "";
}

std::string NameOf(ControlObject* control)
{
    return control->row == CONTROL ? Describe(control->hwnd).name : CellText(control);
}

const gchar* ControlName(AtkObject* object)
{
    // The name is asked for live; keep it where ATK can point at it.
    std::string name = ValidUtf8(NameOf(Control(object)));
    g_free(object->name);
    object->name = g_strdup(name.c_str());
    return object->name;
}

AtkStateSet* ControlStates(AtkObject* object)
{
    AtkStateSet* states = atk_state_set_new();
    ControlObject* control = Control(object);
    AccessibleNode node = Describe(control->hwnd);
    if (!node.hwnd) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    if (node.visible) {
        atk_state_set_add_state(states, ATK_STATE_VISIBLE);
        // A cell shows while its row is scrolled into view.
        int row = control->row;
        if (row < 0 || (row >= node.firstShown && row < node.firstShown + node.shownCount))
            atk_state_set_add_state(states, ATK_STATE_SHOWING);
    }
    if (node.enabled) {
        atk_state_set_add_state(states, ATK_STATE_ENABLED);
        atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    }
    if (control->row >= 0) {
        atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
        if (control->row < int(node.selected.size()) && node.selected[control->row])
            atk_state_set_add_state(states, ATK_STATE_SELECTED);
        if (node.focused && control->row == node.focusedRow)
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    }
    if (control->row != CONTROL)
        return states;
    if (node.focusable)
        atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (node.focused)
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    if (node.isDefault)
        atk_state_set_add_state(states, ATK_STATE_DEFAULT);
    if (node.hasText)
        atk_state_set_add_state(states, ATK_STATE_READ_ONLY);
    return states;
}

gint ControlIndex(AtkObject* object)
{
    ControlObject* control = Control(object);
    if (control->row == HEADER_ROW)
        return -1;
    if (control->row >= 0)
        return control->row * gint(Describe(control->hwnd).columns.size()) + control->column;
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
    return ATK_OBJECT(g_object_ref(CellObject(control, index / columns, index % columns)));
}

void ControlFinalize(GObject* object)
{
    ControlObject* control = Control(object);
    if (control->textTimer)
        g_source_remove(control->textTimer);
    if (control->table)
        for (auto& [at, cell] : control->table->cells)
            g_object_unref(cell);
    delete control->table;
    delete control->lastText;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// Component: where the control lies, and taking the focus.
void ControlExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    ControlObject* control = Control(component);
    AccessibleNode node = Describe(control->hwnd);
    RECT rect = control->row == CONTROL ? node.rect : RECT{};
    gint originX = 0, originY = 0;
    GtkWidget* window = control->area ? gtk_widget_get_toplevel(control->area) : nullptr;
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
    return 1;
}

gboolean DoAction(AtkAction* action, gint index)
{
    Host* host = CurrentHost();
    if (!host || index != 0)
        return FALSE;
    host->DoAccessibleAction(Control(action)->hwnd);
    return TRUE;
}

const gchar* ActionName(AtkAction* action, gint index)
{
    if (index != 0)
        return nullptr;
    return g_intern_string(Describe(Control(action)->hwnd).action.c_str());
}

// "Alt+S" becomes the key binding "<Alt>s".
const gchar* ActionKeyBinding(AtkAction* action, gint index)
{
    std::string binding = index == 0 ? Describe(Control(action)->hwnd).keyBinding : "";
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
    if (offset < 0 || offset >= g_utf8_strlen(whole.c_str(), -1))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(whole.c_str(), offset));
}

gint CaretOffset(AtkText*)
{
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
    AtkObject*& cell = table->table->cells[{row, column}];
    if (!cell) {
        auto* made = static_cast<ControlObject*>(g_object_new(ControlType(true, false, false), nullptr));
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
    return header ? atk_object_get_name(header) : nullptr;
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
}

// One type for each set of interfaces that a control offers.
GType ControlType(bool text, bool action, bool table)
{
    static GType types[8] = {};
    int which = (text ? 1 : 0) | (action ? 2 : 0) | (table ? 4 : 0);
    if (types[which])
        return types[which];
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
        control->lastText = new std::string;
        if (g_type_is_a(G_TYPE_FROM_CLASS(klass), ATK_TYPE_TABLE))
            control->table = new TableData;
    };
    std::string name = "OrvaneControl" + std::to_string(which);
    GType type = g_type_register_static(ATK_TYPE_OBJECT, name.c_str(), &info, GTypeFlags(0));
    GInterfaceInfo component{InitComponent, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
    if (text) {
        GInterfaceInfo textInfo{InitText, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_TEXT, &textInfo);
    }
    if (action) {
        GInterfaceInfo actionInfo{InitAction, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_ACTION, &actionInfo);
    }
    if (table) {
        GInterfaceInfo tableInfo{InitTable, nullptr, nullptr};
        g_type_add_interface_static(type, ATK_TYPE_TABLE, &tableInfo);
    }
    types[which] = type;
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

}  // namespace

GtkWidget* NewAccessibleArea(HWND top)
{
    GtkWidget* area = GTK_WIDGET(g_object_new(AreaType(), nullptr));
    reinterpret_cast<OrvaneArea*>(area)->top = top;
    return area;
}

void SetWindowRole(GtkWidget* window, HWND top)
{
    atk_object_set_role(gtk_widget_get_accessible(window), AtkRoleOf(Describe(top).role));
}

void EmitAccessibleChange(GtkWidget* area, HWND control, AccessibleChange change, int detail)
{
    auto* areaObject = reinterpret_cast<AreaAccessible*>(gtk_widget_get_accessible(area));
    if (change == AccessibleChange::Shown) {
        AtkObject* window = gtk_widget_get_accessible(gtk_widget_get_toplevel(area));
        atk_object_notify_state_change(window, ATK_STATE_SHOWING, TRUE);
        return;
    }
    if (control == TopOf(area))
        return;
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
        break;
    }
    case AccessibleChange::Text:
        if (ATK_IS_TEXT(object))
            TextChanged(Control(object));
        else
            g_object_notify(G_OBJECT(object), "accessible-name");
        break;
    case AccessibleChange::RowAdded:
        g_signal_emit_by_name(object, "row-inserted", detail, 1);
        if (!node.columns.empty())
            g_signal_emit_by_name(object, "children-changed::add", detail * gint(node.columns.size()),
                                  CellObject(Control(object), detail, 0));
        break;
    case AccessibleChange::States:
        atk_object_notify_state_change(object, ATK_STATE_ENABLED, node.enabled);
        atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, node.enabled);
        break;
    case AccessibleChange::Shown:
        break;
    }
}

}  // namespace win::display
