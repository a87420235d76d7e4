// File attributes of examined files, directory searches by Windows path, and
// writes to descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

constexpr int _S_IWRITE = 0x80;
constexpr int _S_IREAD = 0x100;

namespace paths {
struct Entry;
}

// Sets or clears the read-only attribute (the owner's write permission) of
// the file that a scan examined, handed over as its entry: _S_IWRITE in mode
// makes the file writable and leaves its other permissions as they are. 0 on
// success, -1 with errno and the last error set.
int _chmod(const paths::Entry& examined, int mode);

// Writes count bytes of buffer to a descriptor; count, or -1 with errno set.
// To a file opened for appending it writes all or nothing: what a failing
// write left of a part is taken back.
int _write(int fd, const void* buffer, unsigned int count);

// What identifies an open file: the volume and the file's number on it.
struct _stat {
    unsigned long long st_dev;
    unsigned long long st_ino;
};

// Fills buffer for the file open on fd; 0, or -1 with errno set.
int _fstat(int fd, struct _stat* buffer);

constexpr unsigned _A_HIDDEN = 0x02;
constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

// Room for the longest name a directory can list: 255 bytes, each shown as
// up to three.
constexpr std::size_t FIND_DATA_NAME_SIZE = 3 * 255 + 1;

struct _finddata_t {
    unsigned attrib;
    char name[FIND_DATA_NAME_SIZE];
};

// Lists the directory of a pattern "<dir>\*.*" (or "<dir>\*"): "." and ".."
// first (not in a drive root), then the entries sorted by their upper-cased
// names; symbolic links are listed as entries of their own and never as
// directories. The directory stays open until _findclose, and files of it
// are opened, changed and deleted through it. -1 with errno ENOENT when the
// directory is missing or holds nothing, EXDEV when it is the mount point of
// storage that is not fixed, another code when it cannot be listed.
intptr_t _findfirst(const char* pattern, _finddata_t* findData);

// 0 and the next entry; -1 with errno ENOENT at the end, or another code
// when the listing failed part way.
int _findnext(intptr_t handle, _finddata_t* findData);

int _findclose(intptr_t handle);

namespace crt {

// As _findfirst, for the subdirectory that the search `parent` found last:
// it is opened through the parent's open directory by its listed name, never
// by its path. ENOTDIR when that entry is no directory, EINVAL when the
// search found none.
intptr_t FindFirstInSubdirectory(intptr_t parent, _finddata_t* findData);

}  // namespace crt

}  // namespace win
