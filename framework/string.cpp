/*
 * Implements CString over a std::string. Null texts count as empty, Find and Left keep their
 * bounds in range, and Format measures its output before writing it.
 */
#include "framework/string.h"

#include <cstdarg>
#include <cstdio>

CString& CString::operator=(LPCTSTR text)
{
    m_text = text != nullptr ? text : "";
    return *this;
}

int CString::Find(LPCTSTR text, int start) const
{
    // A start equal to the length is allowed; from there only an empty text is found.
    if (text == nullptr || start < 0 || start > GetLength())
        return -1;
    const size_t at = m_text.find(text, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const
{
    if (count < 0)
        count = 0;
    // A count past the end gives the whole text, since substr stops at the end.
    return CString(m_text.substr(0, static_cast<size_t>(count)).c_str());
}

void CString::Format(LPCTSTR format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring consumes a va_list, so the first vsnprintf runs on a copy and the original stays
    // usable for the second.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative length means the format failed, and the text becomes empty.
    if (length < 0) {
        m_text.clear();
    } else {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
        m_text = std::move(text);
    }
    va_end(args);
}

CString& CString::operator+=(LPCTSTR text)
{
    if (text != nullptr)
        m_text += text;
    return *this;
}

CString& CString::operator+=(const CString& text)
{
    m_text += text.m_text;
    return *this;
}

CString& CString::operator+=(TCHAR ch)
{
    m_text += ch;
    return *this;
}
