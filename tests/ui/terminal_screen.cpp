/*
 * Keeps a grid of rows with one cell per character: Receive splits the bytes into carriage
 * returns, newlines, the erase sequence, other control bytes (kept aside as unknown) and UTF-8
 * characters. Put writes a character at the cursor and puts off wrapping until the next character
 * arrives. Lines joins wrapped rows back into one line.
 */
#include "tests/ui/terminal_screen.h"

namespace {

const std::string_view ERASE_TO_END = "\033[K";

bool IsContinuation(char byte)
{
    // A UTF-8 continuation byte has the form 10xxxxxx; 0xA9 masked with 0xC0 gives 0x80.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

void TerminalScreen::Receive(std::string_view bytes)
{
    while (!bytes.empty()) {
        char byte = bytes[0];
        if (byte == '\r') {
            m_column = 0;
            m_bWrapPending = false;
            bytes.remove_prefix(1);
        } else if (byte == '\n') {
            // A newline moves down one row but keeps the column, which Put then pads with spaces.
            NextRow();
            m_bWrapPending = false;
            bytes.remove_prefix(1);
        } else if (bytes.starts_with(ERASE_TO_END)) {
            std::vector<std::string>& cells = Current().cells;
            if (cells.size() > static_cast<std::size_t>(m_column))
                cells.resize(static_cast<std::size_t>(m_column));
            bytes.remove_prefix(ERASE_TO_END.size());
        } else if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
            m_unknown.push_back(std::string(bytes.substr(0, byte == '\033' ? 3 : 1)));
            bytes.remove_prefix(1);
        } else {
            std::size_t length = 1;
            while (length < bytes.size() && IsContinuation(bytes[length]))
                ++length;
            Put(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
}

std::vector<std::string> TerminalScreen::Lines() const
{
    std::vector<std::string> lines;
    for (const Row& row : m_rows) {
        if (!row.bContinued || lines.empty())
            lines.emplace_back();
        for (const std::string& cell : row.cells)
            lines.back() += cell;
    }
    return lines;
}

void TerminalScreen::Put(std::string_view character)
{
    if (m_bWrapPending) {
        NextRow();
        Current().bContinued = true;
        m_column = 0;
        m_bWrapPending = false;
    }
    std::vector<std::string>& cells = Current().cells;
    if (cells.size() <= static_cast<std::size_t>(m_column))
        cells.resize(static_cast<std::size_t>(m_column) + 1, " ");
    cells[static_cast<std::size_t>(m_column)] = character;
    // At the last column the cursor stays put with a wrap pending; in 80 columns, a character at
    // column 79 sets the flag instead of moving to 80.
    if (m_column + 1 >= m_nColumns)
        m_bWrapPending = true;
    else
        ++m_column;
}

void TerminalScreen::NextRow()
{
    if (++m_row == m_rows.size())
        m_rows.emplace_back();
}

TerminalScreen::Row& TerminalScreen::Current()
{
    return m_rows[m_row];
}
