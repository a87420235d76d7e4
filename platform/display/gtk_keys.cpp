/*
 * Translates a GDK key value into the window system's virtual key code, or 0 when there is none.
 * Letters, top-row digits and F1 to F12 are computed from their code ranges. Every other key is
 * looked up in the table, where several GDK keys can share one code.
 */
#include "platform/display/gtk_keys.h"

#include <gdk/gdk.h>

namespace win::display {
namespace {

// One row of the lookup table: a GDK key value and the virtual key it becomes.
struct KeyPair {
    unsigned keyval;
    UINT key;
};

// Virtual key codes, as the window system numbers them.
constexpr KeyPair NAMED_KEYS[] = {
    {GDK_KEY_BackSpace, 0x08},  {GDK_KEY_Tab, 0x09},          {GDK_KEY_ISO_Left_Tab, 0x09}, {GDK_KEY_Return, 0x0D},
    {GDK_KEY_KP_Enter, 0x0D},   {GDK_KEY_ISO_Enter, 0x0D},    {GDK_KEY_Shift_L, 0x10},      {GDK_KEY_Shift_R, 0x10},
    {GDK_KEY_Control_L, 0x11},  {GDK_KEY_Control_R, 0x11},    {GDK_KEY_Alt_L, 0x12},        {GDK_KEY_Alt_R, 0x12},
    {GDK_KEY_Escape, 0x1B},     {GDK_KEY_space, 0x20},        {GDK_KEY_KP_Space, 0x20},     {GDK_KEY_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22},  {GDK_KEY_End, 0x23},          {GDK_KEY_Home, 0x24},         {GDK_KEY_Left, 0x25},
    {GDK_KEY_Up, 0x26},         {GDK_KEY_Right, 0x27},        {GDK_KEY_Down, 0x28},         {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_KP_Page_Up, 0x21}, {GDK_KEY_KP_Page_Down, 0x22}, {GDK_KEY_KP_End, 0x23},       {GDK_KEY_KP_Home, 0x24},
    {GDK_KEY_KP_Left, 0x25},    {GDK_KEY_KP_Up, 0x26},        {GDK_KEY_KP_Right, 0x27},     {GDK_KEY_KP_Down, 0x28},
    {GDK_KEY_KP_Delete, 0x2E},  {GDK_KEY_Menu, 0x5D},
};

constexpr UINT VIRTUAL_KEY_F1 = 0x70;

}  // namespace

UINT VirtualKeyOf(unsigned keyval)
{
    // Only letters are compared after upper-casing, so a and A both give 'A'. Digits and function
    // keys are compared as they came.
    unsigned upper = gdk_keyval_to_upper(keyval);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z)
        return UINT('A' + (upper - GDK_KEY_A));
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return UINT('0' + (keyval - GDK_KEY_0));
    // F5, for example, gives 0x70 + 4 = 0x74. Keys past F12 are not in the table either, so they
    // come back 0.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return VIRTUAL_KEY_F1 + UINT(keyval - GDK_KEY_F1);
    // The first matching row wins. Keypad keys and ISO_Left_Tab reuse the codes of their
    // main-keyboard twins.
    for (const KeyPair& pair : NAMED_KEYS)
        if (pair.keyval == keyval)
            return pair.key;
    return 0;
}

}  // namespace win::display
