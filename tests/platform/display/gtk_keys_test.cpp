// Keys of the on-screen display reach the window system as its virtual keys.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "platform/display/gtk_keys.h"
#include "platform/user32/winuser.h"

namespace {

// One expected mapping: a GDK key value, the virtual key it must give (0 for a key with no virtual
// key), and a name reported on failure.
struct KeyCase {
    const char* name;
    unsigned keyval;
    win::UINT key;
};

TEST(GtkKeys, MapToVirtualKeys)
{
    // Letters give their capital's code whatever their case, and keypad keys map like the main
    // keys. Left Shift and right Alt give the side-free VK_SHIFT and VK_MENU, and Shift+Tab
    // arrives as left tab yet maps to VK_TAB.
    const KeyCase cases[] = {
        {"lower-case letter is its capital", GDK_KEY_s, 'S'},
        {"capital letter with Shift", GDK_KEY_Y, 'Y'},
        {"digit", GDK_KEY_7, '7'},
        {"Enter", GDK_KEY_Return, win::VK_RETURN},
        {"keypad Enter", GDK_KEY_KP_Enter, win::VK_RETURN},
        {"Escape", GDK_KEY_Escape, win::VK_ESCAPE},
        {"Tab", GDK_KEY_Tab, win::VK_TAB},
        {"Shift+Tab arrives as left tab", GDK_KEY_ISO_Left_Tab, win::VK_TAB},
        {"space", GDK_KEY_space, win::VK_SPACE},
        {"left Shift", GDK_KEY_Shift_L, win::VK_SHIFT},
        {"right Alt", GDK_KEY_Alt_R, win::VK_MENU},
        {"F1", GDK_KEY_F1, win::VK_F1},
        {"F4 for Alt+F4", GDK_KEY_F4, win::VK_F4},
        {"keypad arrow", GDK_KEY_KP_Down, win::VK_DOWN},
        {"key the window system does not use", GDK_KEY_Print, 0},
        {"non-Latin letter", GDK_KEY_Cyrillic_a, 0},
    };
    // The case name is streamed into each failure message.
    for (const KeyCase& c : cases)
        EXPECT_EQ(win::display::VirtualKeyOf(c.keyval), c.key) << c.name;
}

}  // namespace
