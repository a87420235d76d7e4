// Removing the file of an event where its name still leads to it.
#pragma once

#include <memory>

#include "guard/guard_event.h"
#include "platform/base/windef.h"

// Opens the folder that the event's path names without following a link,
// makes the file writable through the event's own descriptor and removes
// the entry by its name there, only if it is still the inode examined (as
// a scan removes). ERROR_SUCCESS, or the status of why it was left.
win::DWORD RemoveExaminedFile(const std::shared_ptr<CGuardEvent>& event);
