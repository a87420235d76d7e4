/*
 * Checks the stream and permission calls of the win layer on a temporary machine. win::fopen may
 * read only regular files reached without links, and append mode may create or extend a file but
 * never through a link, into a read-only file or into a missing folder. _chmod is tried on entries
 * from HandedEntry and on entries from FindEntry: only the first kind are changed, only the write
 * bits move, and the change is refused when a link has replaced the file. The last test ties
 * _chmod to DeleteExamined: a read-only file can be deleted only after it is made writable.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cstring>

#include "platform/crt/examined_stream.h"
#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "tests/support/handed_file.h"
#include "tests/support/temp_machine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadStream(::FILE* stream)
{
    std::string content;
    char buffer[256];
    // Reading stops at the first fread that returns 0, which covers both end of file and a read
    // error.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stream))
        content.append(buffer, n);
    return content;
}

void MakeSocket(const fs::path& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-initialised and at most size-1 bytes are copied, so sun_path stays
    // NUL-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
}

TEST(FopenTest, ReadsRegularFilesOnly)
{
    TempMachine machine;
    machine.WriteFile("Dir/File.txt", "content");
    ::mkfifo((machine.DriveC() / "fifo").c_str(), 0644);
    MakeSocket(machine.DriveC() / "socket");
    ::mknod((machine.DriveC() / "device").c_str(), S_IFCHR | 0644, ::makedev(1, 3));
    fs::create_symlink("Dir/File.txt", machine.DriveC() / "link.txt");
    fs::create_symlink("Dir", machine.DriveC() / "dirlink");

    ::FILE* stream = win::fopen("c:\\DIR\\file.TXT", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadStream(stream), "content");
    win::fclose(stream);

    // None of these is a regular file reached without links: a fifo, a socket, a character device,
    // a link to a file, a folder, a missing name and a path through a folder link. Each must give
    // nullptr with errno set.
    for (const char* path : {"C:\\fifo", "C:\\socket", "C:\\device", "C:\\link.txt", "C:\\Dir", "C:\\missing",
                             "C:\\dirlink\\File.txt\\x"}) {
        if (std::string(path) == "C:\\device" && !fs::exists(fs::symlink_status(machine.DriveC() / "device")))
            continue;  // not allowed to make device nodes here
        errno = 0;
        ::FILE* refused = win::fopen(path, "rb");
        EXPECT_EQ(refused, nullptr) << path;
        EXPECT_NE(errno, 0) << path;
        if (refused)
            win::fclose(refused);
    }
    // Only the "rb" and "ab+" modes are shown opening; "w" is refused.
    EXPECT_EQ(win::fopen("C:\\Dir\\File.txt", "w"), nullptr) << "unsupported mode";
}

TEST(FopenTest, AFileThatVanishedAfterListingCannotBeOpened)
{
    TempMachine machine;
    fs::path file = machine.WriteFile("gone.vbs", "x");
    win::_finddata_t found{};
    intptr_t search = win::_findfirst("C:\\*.*", &found);
    ASSERT_NE(search, -1);
    fs::remove(file);
    do {
        if (std::string(found.name) == "gone.vbs") {
            // The file was removed after the listing, so opening what the search found must fail
            // instead of reaching some other file.
            EXPECT_EQ(win::crt::OpenFoundForExamination(search), nullptr);
        }
    } while (win::_findnext(search, &found) == 0);
    win::_findclose(search);
}

TEST(FopenTest, AppendCreatesAndAppendsButNeverThroughALink)
{
    TempMachine machine;
    // The first "ab+" open creates wininit.ini and the second appends, so the file ends up holding
    // both lines in order.
    for (const char* text : {"[rename]\r\n", "NUL=C:\\X.VBS\r\n"}) {
        ::FILE* stream = win::fopen("C:\\windows\\wininit.ini", "ab+");
        ASSERT_NE(stream, nullptr);
        std::fwrite(text, 1, std::strlen(text), stream);
        win::fclose(stream);
    }
    EXPECT_EQ(ReadWholeFile(machine.DriveC() / "windows" / "wininit.ini"), "[rename]\r\nNUL=C:\\X.VBS\r\n");

    fs::create_symlink("../elsewhere.ini", machine.DriveC() / "windows" / "linked.ini");
    EXPECT_EQ(win::fopen("C:\\windows\\linked.ini", "ab+"), nullptr);
    // Following the link would have created elsewhere.ini, so its absence shows the open stopped
    // at the link.
    EXPECT_FALSE(fs::exists(machine.DriveC() / "elsewhere.ini"));

    fs::path readOnly = machine.WriteFile("windows/readonly.ini", "keep");
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_EQ(win::fopen("C:\\windows\\readonly.ini", "ab+"), nullptr);
    EXPECT_EQ(win::fopen("C:\\nowhere\\wininit.ini", "ab+"), nullptr);
}

fs::perms PermissionsOf(const fs::path& path)
{
    return fs::symlink_status(path).permissions();
}

TEST(ChmodTest, ReadOnlyIsTheOwnerWriteBit)
{
    TempMachine machine;
    using P = fs::perms;
    struct Case {
        const char* name;
        P before;
        int mode;
        P after;
    };
    // Adding _S_IWRITE adds only owner_write and leaves exec and group bits as they were. Giving
    // _S_IREAD alone drops both owner_write and group_write while keeping others_read.
    const Case cases[] = {
        {"ro.vbs", P::owner_read | P::group_read | P::others_read, win::_S_IREAD | win::_S_IWRITE,
         P::owner_read | P::owner_write | P::group_read | P::others_read},
        {"rx.vbs", P::owner_read | P::owner_exec | P::group_exec, win::_S_IREAD | win::_S_IWRITE,
         P::owner_read | P::owner_write | P::owner_exec | P::group_exec},
        {"rw.vbs", P::owner_read | P::owner_write | P::group_write | P::others_read, win::_S_IREAD,
         P::owner_read | P::others_read},
    };
    for (const Case& c : cases) {
        fs::path file = machine.WriteFile(c.name);
        fs::permissions(file, c.before);
        std::string path = "C:\\" + std::string(c.name);
        std::optional<win::paths::Entry> handed = HandedEntry(path);
        ASSERT_TRUE(handed) << c.name;
        EXPECT_EQ(win::_chmod(*handed, c.mode), 0) << c.name;
        EXPECT_EQ(PermissionsOf(file), c.after) << c.name;
    }
}

TEST(ChmodTest, NeverChangesTheTargetOfALink)
{
    TempMachine machine;
    fs::path target = machine.WriteFile("target.vbs");
    fs::permissions(target, fs::perms::owner_read);
    fs::create_symlink("target.vbs", machine.DriveC() / "link.vbs");

    // HandedEntry gives nothing for a link, so a link can never be passed to _chmod.
    EXPECT_FALSE(HandedEntry("C:\\link.vbs")) << "a link is never examined";
    std::optional<win::paths::Entry> handed = HandedEntry("C:\\target.vbs");
    ASSERT_TRUE(handed);
    fs::rename(target, machine.DriveC() / "real.vbs");
    fs::create_symlink("real.vbs", target);
    // The handed entry now names a link that points to the real file, and _chmod refuses it rather
    // than changing the target.
    EXPECT_EQ(win::_chmod(*handed, win::_S_IREAD | win::_S_IWRITE), -1) << "a link in its place";
    std::optional<win::paths::Entry> found = win::paths::FindEntry("C:\\real.vbs");
    ASSERT_TRUE(found);
    EXPECT_EQ(win::_chmod(*found, win::_S_IREAD | win::_S_IWRITE), -1) << "never examined";
    // Neither refused call changed real.vbs; it is still owner-read-only.
    EXPECT_EQ(PermissionsOf(machine.DriveC() / "real.vbs"), fs::perms::owner_read);
}

TEST(ChmodTest, AReadOnlyFileIsDeletedAfterItsAttributeIsCleared)
{
    TempMachine machine;
    fs::path file = machine.WriteFile("Worm.vbs", "x");
    fs::permissions(file, fs::perms::owner_read);

    std::optional<win::paths::Entry> handed = HandedEntry("C:\\Worm.vbs");
    ASSERT_TRUE(handed);
    // Deleting fails while the owner write bit is clear; after _chmod sets it, the same entry
    // deletes with ERROR_SUCCESS.
    EXPECT_NE(win::paths::DeleteExamined(*handed), static_cast<win::DWORD>(win::ERROR_SUCCESS));
    EXPECT_EQ(win::_chmod(*handed, win::_S_IREAD | win::_S_IWRITE), 0);
    EXPECT_EQ(win::paths::DeleteExamined(*handed), static_cast<win::DWORD>(win::ERROR_SUCCESS));
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
