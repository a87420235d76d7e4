// A file examined as a scan examines it, and handed over to this thread's
// calls that change or delete it, for as long as the object lives.
#pragma once

#include <optional>
#include <string>

#include "platform/kernel32/examined_file.h"

class HandedFile {
public:
    explicit HandedFile(std::string windowsPath);

    // False when the path names nothing that can be examined; nothing is handed over then.
    bool Examined() const { return m_entry.has_value(); }

private:
    std::string m_path;
    std::optional<win::paths::Entry> m_entry;
    std::optional<win::paths::ExaminedFileScope> m_handed;
};
