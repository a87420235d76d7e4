/*
 * Loads a string-table entry into the CString, doubling a 256-byte buffer until the loaded length
 * is below size minus one.
 */
#include "framework/app.h"
#include "framework/string.h"

BOOL CString::LoadString(UINT nID)
{
    // Grows the buffer until the whole string fits.
    for (int size = 256;; size *= 2) {
        std::string buffer(static_cast<size_t>(size), '\0');
        const int length = win::LoadStringA(AfxGetResourceHandle(), nID, buffer.data(), size);
        if (length < size - 1) {
            m_text.assign(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
            return length > 0;
        }
    }
}
