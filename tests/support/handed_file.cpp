#include "tests/support/handed_file.h"

#include "platform/crt/examined_stream.h"
#include "platform/crt/file_stream.h"

HandedFile::HandedFile(std::string windowsPath) : m_path(std::move(windowsPath))
{
    ::FILE* stream = win::fopen(m_path.c_str(), "rb");
    if (stream == nullptr)
        return;
    m_entry = win::crt::ExaminedEntryOf(stream);
    win::fclose(stream);
    if (m_entry)
        m_handed.emplace(*m_entry, m_path);
}
