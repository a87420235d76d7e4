#include "platform/shell32/shellapi.h"

#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/base/call_boundary.h"
#include "platform/shell32/process.h"
#include "platform/shell32/program_search.h"

namespace win {

namespace {

// What ShellExecuteA answers when the address was opened.
constexpr int OPENED = 42;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool IsOpenVerb(LPCSTR verb)
{
    std::string_view text = verb ? verb : "open";
    return text.size() == 4 && StartsWithIgnoringCase(text, "open");
}

// The shell takes an address without a scheme that starts with "www." for a web address.
std::string CompleteAddress(std::string_view address)
{
    if (StartsWithIgnoringCase(address, "www."))
        return "http://" + std::string(address);
    return std::string(address);
}

// xdg-open answers 1 for a bad command line, 2 for a missing file, 3 when no
// program can open the address and 4 when the program failed.
int ResultOfOpenerExit(int exitCode)
{
    switch (exitCode) {
    case 0:
        return OPENED;
    case 1:
    case 2:
        return SE_ERR_FNF;
    case 3:
        return SE_ERR_NOASSOC;
    default:
        return SE_ERR_ASSOCINCOMPLETE;
    }
}

int ResultOfSpawnError(int error)
{
    return error == ENOMEM || error == EAGAIN ? SE_ERR_OOM : SE_ERR_NOASSOC;
}

int OpenAddress(std::string_view address)
{
    shell::ProgramFile opener = shell::FindOnPath("xdg-open");
    if (opener.status != ERROR_SUCCESS)
        return SE_ERR_NOASSOC;
    int pid = 0;
    int error = shell::StartProcess(opener.path, {CompleteAddress(address)}, pid);
    if (error != 0)
        return ResultOfSpawnError(error);
    return ResultOfOpenerExit(shell::WaitForExit(pid));
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int)
{
    return CallBoundary(reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_OOM)), [&]() -> HINSTANCE {
        int result;
        if (!IsOpenVerb(verb))
            result = SE_ERR_NOASSOC;
        else if (file == nullptr || *file == '\0')
            result = SE_ERR_FNF;
        else
            result = OpenAddress(file);
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(result));
    });
}

}  // namespace win
