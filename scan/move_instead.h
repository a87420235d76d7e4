// Where an infected file goes in place of a deletion: a quarantine that the
// caller keeps, so that a mistaken detection can be put back.
#pragma once

#include "framework/afx_types.h"
#include "platform/kernel32/paths.h"

struct MoveResult {
    enum Kind {
        MOVED,
        // The examined entry cannot leave its folder now; the scan goes on
        // with the deletion's own steps, which defer where the target can.
        LEFT_IN_PLACE,
        // Not moved, for dwError (ERROR_FILE_INVALID: it changed after it was
        // examined).
        NOT_MOVED,
    };
    Kind kind = NOT_MOVED;
    DWORD dwError = 0;
};

class CMoveInstead {
public:
    virtual ~CMoveInstead() = default;
    // Moves the file examined as `entry` (shown as lpszPath) away from its
    // folder, through that open folder and only while its name still names
    // the very file examined.
    virtual MoveResult MoveAway(const win::paths::Entry& entry, LPCSTR lpszPath, LPCSTR lpszDetection) = 0;
};
