// Dialog templates that tests build in code.
#pragma once

#include <string>
#include <vector>

#include "platform/user32/dialog_template.h"

// A dialog in a modal frame with a caption and a system menu, in the 8 pt font.
win::DialogTemplate CaptionedDialog(const std::string& caption, short cx, short cy,
                                    std::vector<win::DialogItemTemplate> items);

// A 50 x 14 push button at x, y that takes the focus by Tab; the dialog's
// default button when isDefault.
win::DialogItemTemplate PushButton(int id, const std::string& text, short x, short y, bool isDefault = false);
