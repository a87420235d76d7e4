/*
 * Reads Windows 95-family registry files through libcreg from an in-memory copy of the file in the
 * folder. Open copies the hive, opens the copy, and walks keyPath from the root one component at a
 * time, comparing names without regard to ASCII case. The small RAII classes release libcreg
 * objects and errors at scope exit. OpenKey declares copy, file and key in that order, so the key
 * is freed before the file is closed, and the file is closed before the copy goes.
 */
#include "platform/machine/hive/win95_registry.h"

#include <libcreg.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/failure_safe.h"
#include "platform/machine/hive/ascii_case.h"
#include "platform/machine/hive/hive_file.h"

namespace win::hive {

namespace {

constexpr std::uint32_t REG_SZ_TYPE = 1;
constexpr std::uint32_t REG_EXPAND_SZ_TYPE = 2;

// A libcreg error, freed when it goes out of scope.
class CregError {
public:
    CregError() = default;
    CregError(const CregError&) = delete;
    CregError& operator=(const CregError&) = delete;
    ~CregError() { libcreg_error_free(&m_error); }
    // Overloaded so that `&error` passes the libcreg_error_t** slot the libcreg calls fill.
    libcreg_error_t** operator&() { return &m_error; }

private:
    libcreg_error_t* m_error = nullptr;
};

// An object of libcreg, freed by `Free` when it goes out of scope.
template <class T, int (*Free)(T**, libcreg_error_t**)>
class CregObject {
public:
    CregObject() = default;
    CregObject(const CregObject&) = delete;
    CregObject& operator=(const CregObject&) = delete;
    CregObject(CregObject&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    // Swapping hands the old object to `other`, which frees it when it is destroyed; in Open, the
    // parent key is freed this way at the end of each step.
    CregObject& operator=(CregObject&& other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~CregObject()
    {
        if (m_object) {
            CregError error;
            Free(&m_object, &error);
        }
    }
    T* get() const { return m_object; }
    // Passes the slot a libcreg call fills; it is used only on an empty object, as a filled one
    // would be overwritten without being freed.
    T** operator&() { return &m_object; }

private:
    T* m_object = nullptr;
};

using CregKey = CregObject<libcreg_key_t, libcreg_key_free>;
using CregValue = CregObject<libcreg_value_t, libcreg_value_free>;

// The file, closed before it is freed.
class CregFile {
public:
    CregFile() = default;
    CregFile(const CregFile&) = delete;
    CregFile& operator=(const CregFile&) = delete;
    ~CregFile()
    {
        CregError error;
        // Closed only if Open succeeded, but freed whenever initialization allocated it.
        if (m_open)
            libcreg_file_close(m_file, &error);
        if (m_file)
            libcreg_file_free(&m_file, &error);
    }
    // Opens the file that `path` names: ERROR_BADDB when libcreg cannot read it.
    LONG Open(const std::string& path)
    {
        CregError error;
        if (libcreg_file_initialize(&m_file, &error) != 1)
            return ERROR_NOT_ENOUGH_MEMORY;
        // Names stored in single-byte form are read as Windows-1252 when libcreg turns them into
        // UTF-8.
        if (libcreg_file_set_ascii_codepage(m_file, LIBCREG_CODEPAGE_WINDOWS_1252, &error) != 1)
            return ERROR_BADDB;
        m_open = libcreg_file_open(m_file, path.c_str(), libcreg_get_access_flags_read(), &error) == 1;
        return m_open ? ERROR_SUCCESS : ERROR_BADDB;
    }
    libcreg_file_t* get() const { return m_file; }

private:
    libcreg_file_t* m_file = nullptr;
    // Records whether libcreg_file_open succeeded, so the destructor closes only an opened file.
    bool m_open = false;
};

// Reads a UTF-8 text through a size call and a fill call of libcreg; false when either fails.
template <class Object, class SizeCall, class FillCall>
bool ReadUtf8(Object* object, SizeCall size, FillCall fill, std::string& text)
{
    // The size libcreg reports includes the terminating NUL, which is dropped below; a size of 0
    // yields empty text without a fill call.
    CregError error;
    std::size_t bytes = 0;
    if (size(object, &bytes, &error) != 1)
        return false;
    if (bytes == 0) {
        text.clear();
        return true;
    }
    std::vector<std::uint8_t> buffer(bytes);
    if (fill(object, buffer.data(), bytes, &error) != 1)
        return false;
    text.assign(reinterpret_cast<const char*>(buffer.data()), bytes - 1);  // without the NUL
    return true;
}

// The sub key of `parent` named `name`: ERROR_FILE_NOT_FOUND when none is.
LONG FindSubKey(libcreg_key_t* parent, std::string_view name, CregKey& found)
{
    CregError error;
    int count = 0;
    // Linear scan in index order: the first sub key whose name matches wins. Any read failure
    // along the way is ERROR_BADDB, not a miss.
    if (libcreg_key_get_number_of_sub_keys(parent, &count, &error) != 1)
        return ERROR_BADDB;
    for (int i = 0; i < count; ++i) {
        CregKey sub;
        std::string subName;
        if (libcreg_key_get_sub_key_by_index(parent, i, &sub, &error) != 1 ||
            !ReadUtf8(sub.get(), libcreg_key_get_utf8_name_size, libcreg_key_get_utf8_name, subName))
            return ERROR_BADDB;
        if (detail::EqualIgnoringAsciiCase(subName, name)) {
            found = std::move(sub);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// The value of `key` named `name`: ERROR_FILE_NOT_FOUND when none is.
LONG FindValue(libcreg_key_t* key, std::string_view name, CregValue& found)
{
    CregError error;
    int count = 0;
    // Same scan as FindSubKey, over the key's values.
    if (libcreg_key_get_number_of_values(key, &count, &error) != 1)
        return ERROR_BADDB;
    for (int i = 0; i < count; ++i) {
        CregValue value;
        std::string valueName;
        if (libcreg_key_get_value_by_index(key, i, &value, &error) != 1 ||
            !ReadUtf8(value.get(), libcreg_value_get_utf8_name_size, libcreg_value_get_utf8_name, valueName))
            return ERROR_BADDB;
        if (detail::EqualIgnoringAsciiCase(valueName, name)) {
            found = std::move(value);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// The file, open, and the key at `keyPath` of it.
struct OpenKey {
    detail::HiveCopy copy;
    CregFile file;
    CregKey key;
};

LONG Open(int folderFd, const std::string& fileName, std::string_view keyPath, OpenKey& open)
{
    // Every call works on a fresh copy, so nothing read earlier is reused.
    open.copy = detail::CopyHive(folderFd, fileName);
    if (open.copy.status != ERROR_SUCCESS)
        return open.copy.status;
    if (LONG status = open.file.Open(detail::DescriptorPath(open.copy.memory.get())); status != ERROR_SUCCESS)
        return status;
    CregError error;
    if (libcreg_file_get_root_key(open.file.get(), &open.key, &error) != 1)
        return ERROR_BADDB;
    while (!keyPath.empty()) {
        std::size_t end = keyPath.find('\\');
        std::string_view name = keyPath.substr(0, end);
        keyPath = end == std::string_view::npos ? std::string_view() : keyPath.substr(end + 1);
        // Empty components are skipped, as in the NT path walk.
        if (name.empty())
            continue;
        CregKey sub;
        if (LONG status = FindSubKey(open.key.get(), name, sub); status != ERROR_SUCCESS)
            return status;
        open.key = std::move(sub);
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG Win95ValueExists(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                      bool& exists)
{
    // Set first, so every failure leaves `exists` false.
    exists = false;
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        OpenKey open;
        if (LONG status = Open(folderFd, fileName, keyPath, open); status != ERROR_SUCCESS)
            return status;
        CregValue value;
        LONG status = FindValue(open.key.get(), valueName, value);
        exists = status == ERROR_SUCCESS;
        // A missing value is a successful answer of false; a missing key, from Open, stays
        // ERROR_FILE_NOT_FOUND.
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    });
}

LONG Win95GetString(int folderFd, const std::string& fileName, std::string_view keyPath, std::string_view valueName,
                    std::string& utf8Text)
{
    return OrOutOfMemory(LONG{ERROR_NOT_ENOUGH_MEMORY}, [&] {
        OpenKey open;
        if (LONG status = Open(folderFd, fileName, keyPath, open); status != ERROR_SUCCESS)
            return status;
        CregValue value;
        if (LONG status = FindValue(open.key.get(), valueName, value); status != ERROR_SUCCESS)
            return status;
        CregError error;
        std::uint32_t type = 0;
        if (libcreg_value_get_value_type(value.get(), &type, &error) != 1)
            return ERROR_BADDB;
        // REG_SZ is 1 and REG_EXPAND_SZ is 2; any other type is refused before its data is read.
        if (type != REG_SZ_TYPE && type != REG_EXPAND_SZ_TYPE)
            return ERROR_UNSUPPORTED_TYPE;
        if (!ReadUtf8(value.get(), libcreg_value_get_value_utf8_string_size, libcreg_value_get_value_utf8_string,
                      utf8Text))
            return ERROR_BADDB;
        return ERROR_SUCCESS;
    });
}

}  // namespace win::hive
