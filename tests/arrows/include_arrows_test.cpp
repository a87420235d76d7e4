// The dependency arrows of the layout, checked on every `#include "..."` of
// every source and header of ours: a folder includes only what it may
// depend on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The seven top-level folders, named from the source root. ReadIncludes walks only these, and
// Forbidden refuses any include whose target lies in none of them, so a new top-level folder has
// to be added here before its files are read or may be included.
constexpr std::array<std::string_view, 7> FOLDERS = {"engine", "platform", "framework", "scan",
                                                     "guard",  "controls", "ui"};

// True only when folder is followed by a '/' in path. So "engine_extra/b.h" is not within
// "engine", and "engine" alone is within nothing. A deeper folder such as "platform/kernel32" is
// matched the same way.
bool Within(std::string_view path, std::string_view folder)
{
    return path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/';
}

// True when path lies within at least one of folders; an empty list gives false.
bool WithinAny(std::string_view path, std::initializer_list<std::string_view> folders)
{
    return std::any_of(folders.begin(), folders.end(), [&](std::string_view folder) { return Within(path, folder); });
}

// The framework's files that need no window: CObject, CString and the
// platform types they are written in.
bool IsWindowFree(std::string_view path)
{
    // Whole paths from the source root, matched exactly: a window-free file that is renamed or
    // added stays outside this set until it is listed here.
    constexpr std::array<std::string_view, 5> WINDOW_FREE = {"framework/afx_types.h", "framework/object.h",
                                                             "framework/object.cpp", "framework/string.h",
                                                             "framework/string.cpp"};
    return std::find(WINDOW_FREE.begin(), WINDOW_FREE.end(), path) != WINDOW_FREE.end();
}

// Why `from` may not include `target` (both relative to the source root);
// nullopt when the arrow is allowed.
std::optional<std::string> Forbidden(std::string_view from, std::string_view target)
{
    // Runs first, whatever the includer, so "b.h" or "bench/b.h" is always refused; targets must
    // be written from the source root for the later checks to mean anything.
    if (std::none_of(FOLDERS.begin(), FOLDERS.end(), [&](std::string_view folder) { return Within(target, folder); }))
        return "names no folder of ours from the source root, so its arrow cannot be checked";
    // The checks run in order and the first that fails gives the reason. Each may rely on the
    // earlier ones having passed, so from here on the target is known to lie in one of FOLDERS.
    if (Within(from, "engine") && !Within(target, "engine"))
        return "engine depends on nothing";
    if (Within(from, "framework") && !WithinAny(target, {"framework", "platform"}))
        return "framework depends only on platform";
    // From platform the target must be platform too; the rules inside only narrow which platform
    // libraries may see which.
    if (Within(from, "platform")) {
        if (!Within(target, "platform"))
            return "platform depends only on the system libraries";
        // Keyed on the includer's library, so platform/advapi32 itself may still reach
        // platform/machine/registry.
        if (Within(from, "platform/kernel32") && Within(target, "platform/advapi32"))
            return "kernel32 reads the registry through platform/machine/registry, not through advapi32";
        // A target in platform/display is allowed only from the three listed folders;
        // platform/shell32 including platform/display/display.h, for one, is refused.
        if (Within(target, "platform/display") &&
            !WithinAny(from, {"platform/user32", "platform/gdi32", "platform/display"}))
            return "only user32, gdi32 and the display backends use the display";
        // The machine and its registry store sit below every platform library.
        if (Within(from, "platform/machine") && !WithinAny(target, {"platform/machine", "platform/base"}))
            return "the machine depends only on platform/base";
    }
    // The framework's types without windows, which the scan core links alone.
    if (WithinAny(from, {"framework"}) && IsWindowFree(from) && Within(target, "framework") && !IsWindowFree(target))
        return "CObject and CString need no window: they include none of the framework's windows";
    // The scan core, and the guard over it, link no display: they include
    // nothing of the dialog, the controls, the framework's windows, user32,
    // gdi32 or the display.
    if (WithinAny(from, {"scan", "guard"})) {
        // First the target's top folder is checked; the rules below then cut framework down to its
        // window-free files and platform down to what draws nothing.
        if (!WithinAny(target, {"engine", "framework", "platform", "scan", "guard"}))
            return "the scan core and the guard depend only on engine, the framework's window-free types and "
                   "platform";
        // The guard may include scan, but not the other way round.
        if (Within(from, "scan") && Within(target, "guard"))
            return "the scan core knows no guard";
        // For example, scan/a.cpp including framework/wnd.h passes the folder check above and is
        // refused here, while framework/string.h is allowed.
        if (Within(target, "framework") && !IsWindowFree(target))
            return "the scan core and the guard use only the framework's window-free types (CObject, CString)";
        if (WithinAny(target, {"platform/display", "platform/user32", "platform/gdi32"}))
            return "the scan core and the guard link no display: not user32, gdi32 or the display backends";
    }
    // controls/ and ui/ are the program's faces: they use the core, the
    // framework and the platform, and the dialogs use controls/.
    if (WithinAny(from, {"controls", "ui"}) &&
        !WithinAny(target, {"engine", "framework", "platform", "scan", "controls", "ui"}))
        return "the program depends only on engine, framework and platform";
    // ui may include controls, but controls may not include ui.
    if (Within(from, "controls") && Within(target, "ui"))
        return "controls know no dialog of the program";
    return std::nullopt;
}

struct Include {
    // In generic form with '/' separators, the form Within compares against folder names.
    std::string file;  // relative to the source root
    // Counted from 1, for the "file:line" message.
    int line;
    // Exactly as written between the quotes, not resolved against any folder.
    std::string target;
};

// The comparison is case-sensitive, so only these four lower-case extensions are read; a text file
// in the tree is skipped together with its includes.
bool IsSource(const fs::path& path)
{
    std::string extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc";
}

// The target of a line `#include "target"`, blanks allowed around the '#'.
std::optional<std::string> QuotedInclude(std::string_view text)
{
    // Captures text by reference, so each call moves the view on past any spaces and tabs.
    auto skipBlanks = [&text] {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
    };
    // For example, `  #  include "scan/x.h"` passes the blanks, the '#', more blanks and the word,
    // and yields scan/x.h.
    skipBlanks();
    if (!text.starts_with('#'))
        return std::nullopt;
    text.remove_prefix(1);
    skipBlanks();
    if (!text.starts_with("include"))
        return std::nullopt;
    text.remove_prefix(std::string_view("include").size());
    skipBlanks();
    // An angle-bracket include stops here, so system and library headers are never checked.
    if (!text.starts_with('"'))
        return std::nullopt;
    text.remove_prefix(1);
    std::size_t end = text.find('"');
    if (end == std::string_view::npos)
        return std::nullopt;
    // Anything after the closing quote, such as a trailing comment, is ignored.
    return std::string(text.substr(0, end));
}

// Every quoted include of every source and header under our folders.
std::vector<Include> ReadIncludes(const fs::path& root)
{
    std::vector<Include> includes;
    for (std::string_view folder : FOLDERS) {
        // A folder missing from the tree is passed over, which lets the small tree of the
        // file-and-line test hold only engine and scan.
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !IsSource(entry.path()))
                continue;
            // lexically_relative and generic_string give a form such as "engine/sub/a.h", with '/'
            // on every system, which is what Within expects.
            std::string file = entry.path().lexically_relative(root).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            // The count restarts at 1 for each file and advances on every line, include or not.
            for (int line = 1; std::getline(in, text); ++line)
                if (std::optional<std::string> target = QuotedInclude(text))
                    includes.push_back({file, line, *target});
        }
    }
    return includes;
}

// One message per include that breaks an arrow, as "file:line: ...".
std::vector<std::string> BrokenArrows(const fs::path& root)
{
    std::vector<std::string> broken;
    for (const auto& include : ReadIncludes(root))
        if (auto reason = Forbidden(include.file, include.target))
            broken.push_back(include.file + ":" + std::to_string(include.line) + ": includes \"" + include.target +
                             "\": " + *reason);
    // Sorted, so the report's order does not depend on the order the file system hands out
    // entries.
    std::sort(broken.begin(), broken.end());
    return broken;
}

TEST(IncludeArrows, TheLayoutAllowsOnlyItsArrows)
{
    struct Case {
        const char* from;
        const char* target;
        bool allowed;
    };
    // Each row gives an includer, a target, and whether Forbidden should let the arrow through.
    // The files need not exist, because Forbidden looks only at the paths.
    const Case cases[] = {
        {"engine/a.cpp", "engine/b.h", true},
        {"engine/a.cpp", "platform/base/windef.h", false},
        {"engine/a.cpp", "engine_extra/b.h", false},
        {"framework/a.cpp", "platform/user32/winuser.h", true},
        {"framework/a.cpp", "framework/b.h", true},
        {"framework/a.cpp", "engine/b.h", false},
        {"framework/a.cpp", "ui/b.h", false},
        {"platform/crt/a.cpp", "platform/kernel32/b.h", true},
        {"platform/crt/a.cpp", "framework/b.h", false},
        {"platform/kernel32/a.cpp", "platform/machine/registry/machine_registry.h", true},
        {"platform/kernel32/a.cpp", "platform/advapi32/winreg.h", false},
        {"platform/advapi32/a.cpp", "platform/machine/registry/registry_store.h", true},
        {"platform/user32/a.cpp", "platform/display/display.h", true},
        {"platform/gdi32/a.cpp", "platform/display/display.h", true},
        {"platform/display/a.cpp", "platform/display/gtk.h", true},
        {"platform/shell32/a.cpp", "platform/display/display.h", false},
        {"platform/machine/registry/a.cpp", "platform/machine/machine.h", true},
        {"platform/machine/registry/a.cpp", "platform/base/windef.h", true},
        {"platform/machine/registry/a.cpp", "platform/advapi32/winreg.h", false},
        {"scan/a.cpp", "ui/scanner_dlg.h", false},
        {"scan/a.cpp", "controls/hyper_link.h", false},
        {"scan/a.cpp", "framework/string.h", true},
        {"scan/a.cpp", "framework/object.h", true},
        {"scan/a.cpp", "framework/wnd.h", false},
        {"scan/a.cpp", "platform/user32/winuser.h", false},
        {"scan/a.cpp", "platform/gdi32/wingdi.h", false},
        {"scan/a.cpp", "platform/display/display.h", false},
        {"scan/a.cpp", "platform/kernel32/paths.h", true},
        {"framework/string.h", "framework/wnd.h", false},
        {"guard/a.cpp", "scan/scan.h", true},
        {"guard/a.cpp", "ui/scan_command.h", false},
        {"guard/a.cpp", "platform/user32/winuser.h", false},
        {"scan/a.cpp", "guard/guard.h", false},
        {"framework/wnd.h", "framework/string.h", true},
        {"ui/a.cpp", "scan/scan.h", true},
        {"controls/a.cpp", "ui/scanner_dlg.h", false},
        {"ui/a.cpp", "controls/HyperLink.h", true},
        {"controls/a.cpp", "engine/b.h", true},
        {"ui/a.cpp", "platform/display/display.h", true},
        {"ui/a.cpp", "bench/b.h", false},
        {"scan/a.cpp", "b.h", false},
    };
    // !Forbidden is true exactly when no reason came back, that is, when the arrow is allowed.
    for (const auto& c : cases)
        EXPECT_EQ(!Forbidden(c.from, c.target), c.allowed) << c.from << " -> " << c.target;
}

// A small tree with one wrong arrow, to see it reported at its file and line.
TEST(IncludeArrows, ABrokenArrowIsNamedByFileAndLine)
{
    // mkdtemp replaces the XXXXXX in the string's own buffer, so afterwards pattern names the new
    // folder.
    std::string pattern = (fs::temp_directory_path() / "arrows-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path root = pattern;
    fs::create_directories(root / "engine/sub");
    fs::create_directories(root / "scan");
    std::ofstream(root / "engine/sub/a.h")
        << "// a\n#include <vector>\n  #  include \"scan/x.h\"\n#include \"engine/b.h\"\n";
    // Not a source by its extension, so its include into ui is never read.
    std::ofstream(root / "engine/notes.txt") << "#include \"ui/x.h\"\n";
    // scan may depend on engine, so this arrow adds nothing to the report.
    std::ofstream(root / "scan/c.cpp") << "#include \"engine/sub/a.h\"\n";
    auto broken = BrokenArrows(root);
    // Removed before the assertions, so a failed assertion leaves no folder behind.
    fs::remove_all(root);
    ASSERT_EQ(broken.size(), 1u);
    // Only the start is checked; the reason that follows is Forbidden's own text.
    EXPECT_TRUE(broken[0].starts_with("engine/sub/a.h:3: includes \"scan/x.h\": ")) << broken[0];
}

TEST(IncludeArrows, EveryIncludeOfOursFollowsTheArrows)
{
    // ORVANE_SOURCE_DIR names the root of the real tree.
    fs::path root = ORVANE_SOURCE_DIR;
    auto includes = ReadIncludes(root);
    // A wrong root would read no includes at all, leaving broken empty and the test passing.
    // Demanding at least one include under each folder catches that.
    for (std::string_view folder : FOLDERS)
        EXPECT_TRUE(std::any_of(includes.begin(), includes.end(),
                                [&](const Include& include) { return Within(include.file, folder); }))
            << "no include read under " << folder << "/ in " << root;
    auto broken = BrokenArrows(root);
    std::string report;
    for (const auto& message : broken)
        report += message + '\n';
    // One line per broken arrow, so a failure shows all of them at once.
    EXPECT_TRUE(broken.empty()) << report;
}

}  // namespace
