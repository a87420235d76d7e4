/*
 * Opens the Windows path for binary reading, takes the examined entry of that stream and closes
 * it; a path that will not open gives nullopt.
 */
#include "tests/support/handed_file.h"

#include "platform/crt/examined_stream.h"
#include "platform/crt/file_stream.h"

std::optional<win::paths::Entry> HandedEntry(const std::string& windowsPath)
{
    ::FILE* stream = win::fopen(windowsPath.c_str(), "rb");
    if (stream == nullptr)
        return std::nullopt;
    std::optional<win::paths::Entry> entry = win::crt::ExaminedEntryOf(stream);
    win::fclose(stream);
    return entry;
}
