// What a window tells assistive technology about one of its controls.
#pragma once

#include <string>
#include <vector>

#include "platform/base/windef.h"

namespace win::display {

enum class AccessibleRole { Dialog, Alert, PushButton, Label, StatusBar, Link, Table, Separator, Icon, Menu };

// One entry of a menu.
struct AccessibleMenuItem {
    std::string name;         // without the mnemonic '&' and the accelerator
    char mnemonic = 0;        // the underlined letter, lower case; 0 without one
    std::string accelerator;  // "Alt+F4", as the entry shows it
    bool separator = false;
    bool enabled = true;
    RECT rect{};  // relative to the menu's outer corner
};

// A control as assistive technology sees it; rect is relative to its
// top-level window's outer corner.
struct AccessibleNode {
    HWND hwnd = nullptr;
    AccessibleRole role = AccessibleRole::Label;
    std::string name;        // the text without the mnemonic '&'
    std::string keyBinding;  // "Alt+S" for "&Scan", empty without a mnemonic
    RECT rect{};
    bool focusable = false;
    bool focused = false;
    bool enabled = true;
    bool isDefault = false;
    bool visible = true;
    std::string action;                          // "click", "activate" or empty
    bool hasText = false;                        // offers its name as text to read
    std::vector<std::string> columns;            // a table's column headers
    std::vector<std::vector<std::string>> rows;  // a table's cells
    std::vector<bool> selected;                  // a table's selected rows
    int focusedRow = -1;                         // the row with the focus mark
    int firstShown = 0;                          // the rows scrolled into view
    int shownCount = 0;
    std::vector<RECT> headerRects;          // where a table's column headers lie
    int rowHeight = 0;                      // the rows lie below the headers, this high each
    std::vector<AccessibleMenuItem> items;  // a menu's entries
    int hotItem = -1;                       // the entry that is highlighted
};

// What changed about a control, for the events that screen readers follow.
// States: enabled or disabled, or a role of its own. Selection: a table's selected or
// focused row, or a menu's highlighted entry.
enum class AccessibleChange { Focus, Text, RowAdded, Shown, States, Selection };

}  // namespace win::display
