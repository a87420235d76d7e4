// The resource set of the program: what the resource compiler would link
// into the program file.
#pragma once

#include "platform/user32/resources.h"

win::ResourceSet ProgramResources();
