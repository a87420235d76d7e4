// Writing the whole file.
#include "tests/fuzz/reference/reference_registry_file.h"

#include "platform/machine/registry/registry_file_syntax.h"
#include "platform/machine/registry/registry_text.h"

namespace win::registry::reference {

using namespace detail;

// Sums the sizes to reserve once, then joins every raw line; raw keeps its line ends, so unchanged
// lines come out as read.
std::string RegistryFile::Text() const
{
    std::size_t size = 0;
    for (const auto& line : m_lines)
        size += line.raw.size();
    std::string text;
    text.reserve(size);
    for (const auto& line : m_lines)
        text += line.raw;
    return text;
}

// Returns false as soon as `write` refuses a line, writing nothing after it.
bool RegistryFile::WriteText(const std::function<bool(std::string_view)>& write) const
{
    for (const auto& line : m_lines)
        if (!write(line.raw))
            return false;
    return true;
}

}  // namespace win::registry::reference
