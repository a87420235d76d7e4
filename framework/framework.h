// The whole application framework.
#pragma once

#include "framework/app.h"
#include "framework/controls.h"
#include "framework/data_exchange.h"
#include "framework/dc.h"
#include "framework/dialog.h"
#include "framework/font.h"
#include "framework/list_ctrl.h"
#include "framework/menu.h"
#include "framework/string.h"
#include "framework/thread.h"
#include "framework/tooltip_ctrl.h"
#include "framework/wnd.h"
