// The program's dialog templates, as the resource compiler would hold them.
#pragma once

#include "platform/user32/dialog_template.h"

win::DialogTemplate ScannerDialogTemplate();
win::DialogTemplate AboutDialogTemplate();
