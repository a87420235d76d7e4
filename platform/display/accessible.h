// What a window tells assistive technology about one of its controls.
#pragma once

#include <string>
#include <vector>

#include "platform/base/windef.h"

namespace win::display {

enum class AccessibleRole { Dialog, Alert, PushButton, Label, Link, Table, Separator, Icon };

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
};

// What changed about a control, for the events that screen readers follow.
enum class AccessibleChange { Focus, Text, RowAdded, Shown, States };

}  // namespace win::display
