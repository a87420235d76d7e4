// CString: the framework's growable text, convertible to a C string.
#pragma once

#include <string>

#include "framework/afx_types.h"

class CString {
public:
    CString() = default;
    CString(LPCTSTR text) : m_text(text != nullptr ? text : "") {}
    CString(LPCTSTR text, int length) : m_text(text, static_cast<size_t>(length)) {}

    CString& operator=(LPCTSTR text);

    operator LPCTSTR() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    // For tests.
    void Empty() { m_text.clear(); }

    // Zero-based position of the first occurrence of text, or -1.
    int Find(LPCTSTR text, int start = 0) const;
    CString Left(int count) const;

    // Takes string nID from the program's string table; FALSE (and empty) when it has none.
    BOOL LoadString(UINT nID);
    void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));

    CString& operator+=(LPCTSTR text);
    CString& operator+=(const CString& text);
    CString& operator+=(TCHAR ch);

    friend CString operator+(const CString& a, const CString& b) { return CString(a) += b; }
    friend CString operator+(const CString& a, LPCTSTR b) { return CString(a) += b; }
    friend CString operator+(LPCTSTR a, const CString& b) { return CString(a) += b; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.m_text == (b != nullptr ? b : ""); }

private:
    std::string m_text;
};
