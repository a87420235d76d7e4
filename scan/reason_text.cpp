#include "scan/scan.h"

using namespace win;

CString ReasonText(DWORD dwError)
{
    switch (static_cast<LONG>(dwError)) {
    case ERROR_FILE_NOT_FOUND:
        return "file not found";
    case ERROR_PATH_NOT_FOUND:
        return "path not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_SHARING_VIOLATION:
        return "in use by another program";
    case ERROR_DISK_FULL:
        return "disk full";
    case ERROR_IO_DEVICE:
        return "I/O error";
    case ERROR_WRITE_PROTECT:
        return "read-only storage";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    case ERROR_FILENAME_EXCED_RANGE:
        return "name too long";
    case ERROR_NOT_SUPPORTED:
        return "not supported on this machine";
    default: {
        CString strText;
        strText.Format("error %lu", static_cast<unsigned long>(dwError));
        return strText;
    }
    }
}
