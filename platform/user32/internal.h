// Pieces of the window system shared between its files.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/display/display.h"
#include "platform/user32/window.h"

namespace win::user {

// Connects the window system to the display (once, before the first window).
void EnsureHost();

// Assistive technology.
display::AccessibleNode DescribeAccessible(HWND hwnd);
std::vector<HWND> AccessibleChildren(HWND top);
void DoAccessibleAction(HWND control);
bool FocusAccessible(HWND control);
void SelectAccessibleRow(HWND table, int row, bool selected);
// Tells the display that something screen readers follow changed about hwnd.
void NotifyAccessibility(HWND hwnd, display::AccessibleChange change, int detail = 0);

// Focus and activation.
void ActivateWindow(HWND top);
// Shows the cursor that the window under the pointer asks for, as a move of
// the pointer would; a release of the mouse capture needs it at once.
void RefreshCursor();

// Non-client area: the part of top-level window's frame under a screen point
// (an HT* code), and the loop that moves the window, following the pointer
// from pointer (a drag of the caption) or the arrow keys.
LRESULT NonClientHitTest(const Window& window, POINT screen);
void RunMoveLoop(HWND top, bool byPointer, POINT pointer);

// Menus.
void DestroySystemMenu(HMENU menu);
// Shows menu under hwnd at the screen point and runs it until chosen or
// dismissed; the chosen id, 0 when none. Opened by the keyboard, its first
// entry is highlighted.
UINT TrackMenu(HMENU menu, HWND hwnd, POINT screen, bool byKeyboard);
// The popup of an open menu: its entries, and choosing one of them.
bool IsMenuPopup(HWND hwnd);
void DescribeMenu(HWND popup, display::AccessibleNode& node);
void ChooseMenuItem(HWND popup, int item);

// Painting.
void PaintTopLevel(HWND top, cairo_t* cr);
// Client-area drawing of the classic controls, shared by their procedures.
void DrawFrameButton(HDC dc, RECT rect, bool pressed);
void DrawCloseGlyph(HDC dc, RECT rect, bool enabled);
HFONT DialogFont(HWND hwnd);

// Dialogs.
// The push button drawn as default in its dialog.
bool ShowsAsDefault(HWND button);
// The average letter width and the line height of font: the dialog units' base.
SIZE DialogBaseUnits(HFONT font);
// The font that a DS_SETFONT template names (the caller deletes it).
HFONT CreateTemplateFont(const DialogTemplate& dialogTemplate);

// Window classes.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The icon and cursor objects behind HICON and HCURSOR.
struct IconObject;
// Every image of an icon, none for a cursor or an unknown handle.
std::vector<display::IconPicture> IconPictures(HICON icon);
bool DrawIconAt(cairo_t* cr, HICON icon, int x, int y, int size);

// Parses "&x" mnemonics: the lower-case letter after the first single '&', 0 when none.
char MnemonicOf(const std::string& text);
// The text as shown: "&&" is one '&', a single '&' marks the mnemonic and goes.
std::string WithoutMnemonic(const std::string& text);

}  // namespace win::user
