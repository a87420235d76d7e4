// A terminal as small as `orvane scan` needs, to see what a person would:
// characters (one column each), carriage return, newline, ESC[K (erase to
// the end of the row) and a wrap to the next row past the last column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TerminalScreen {
public:
    explicit TerminalScreen(int nColumns) : m_nColumns(nColumns) {}

    void Receive(std::string_view bytes);
    // Later characters wrap at the new width; what is shown stays.
    void Resize(int nColumns) { m_nColumns = nColumns; }

    // The lines on the screen, the rows that a wrap made joined again.
    std::vector<std::string> Lines() const;
    // What this terminal does not know: other control bytes and escape
    // sequences; `orvane scan` sends none.
    const std::vector<std::string>& Unknown() const { return m_unknown; }

private:
    struct Row {
        std::vector<std::string> cells;  // one character each
        bool bContinued = false;         // the previous row wrapped into this one
    };

    void Put(std::string_view character);
    void NextRow();
    Row& Current();

    int m_nColumns;
    std::vector<Row> m_rows{1};
    std::size_t m_row = 0;
    int m_column = 0;
    bool m_bWrapPending = false;  // the last column is written; the next character wraps
    std::vector<std::string> m_unknown;
};
