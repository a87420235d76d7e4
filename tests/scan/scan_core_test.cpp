// The scan core through its observer alone, with no window: what it tells
// of a small tree, event by event; the sweep that reads ahead tells exactly
// what the sweep of one file at a time tells, in the same order, on trees
// built to trip it, and leaves the same files; a file replaced after it was
// read ahead stays; a read that fails is told with its reason; and a cancel
// with many reads in flight ends every thread.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_head.h"
#include "platform/kernel32/examined_file.h"
#include "scan/scan.h"
#include "tests/support/dialog_harness.h"
#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

namespace {

const std::string CLEAN = "Dear friend, here is the letter you asked for.\n";

// Every event of the scan, in order, as one line each.
class CRecordingObserver : public CScanObserver {
public:
    void OnScanStarted() override { m_events.push_back("started"); }
    void OnExamining(LPCSTR lpszPath) override
    {
        m_events.push_back(std::string("examining ") + lpszPath);
        if (m_onExamining)
            m_onExamining(m_events.size());
    }
    void OnFound(LPCSTR lpszPath, const win::paths::Entry&, LPCSTR lpszDetection) override
    {
        m_events.push_back("found " + std::string(lpszPath) + " " + lpszDetection);
    }
    void OnRemoved(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason) override
    {
        m_events.push_back("removal " + std::string(lpszPath) + " " + std::to_string(removal) + " " + lpszReason);
    }
    void OnNotExamined(LPCSTR lpszPath, LPCSTR lpszReason) override
    {
        m_events.push_back("not examined " + std::string(lpszPath) + ": " + lpszReason);
    }
    void OnRegistryBegun() override { m_events.push_back("registry begun"); }
    void OnRegistryValue(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bPresent) override
    {
        m_events.push_back("registry value " + std::string(lpszKey) + " " + lpszValue + " " + std::to_string(bPresent));
    }
    void OnRegistryOutcome(const RegistryOutcome& outcome) override
    {
        m_events.push_back("registry " + Describe(outcome));
    }
    void OnScanFinished(const ScanResult& r) override
    {
        m_events.push_back("finished examined " + std::to_string(r.nExamined) + ", infected " +
                           std::to_string(r.nInfected) + ", deleted " + std::to_string(r.nDeleted) + ", deferred " +
                           std::to_string(r.nDeferred) + ", not deleted " + std::to_string(r.nNotDeleted) +
                           ", not examined " + std::to_string(r.nNotExamined) + ", report only " +
                           std::to_string(r.bReportOnly) + ", all done " + std::to_string(r.AllDone()) + ", registry " +
                           Describe(r.registry));
    }

    std::vector<std::string> m_events;
    std::function<void(std::size_t)> m_onExamining;

private:
    static std::string Describe(const RegistryOutcome& outcome)
    {
        std::string reason(outcome.strReason);
        return std::to_string(outcome.state) + " " + std::to_string(outcome.lResult) +
               (reason.empty() ? "" : ": " + reason);
    }
};

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A registry file without the times at which its keys changed.
std::string WithoutTimes(const std::string& text)
{
    static const std::regex times(R"((\] \d+\n)|(#time=[0-9a-f]+\n))");
    return std::regex_replace(text, times, "]\n");
}

// Every entry below root, links not followed, with its kind and, for a
// readable regular file, its bytes (a registry file's without times).
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::file_status status = it->symlink_status(ec);
        std::string kind = std::to_string(int(status.type()));
        try {
            if (status.type() == fs::file_type::regular)
                kind += ":" + (it->path().extension() == ".reg" ? WithoutTimes(ReadWholeFile(it->path()))
                                                                : ReadWholeFile(it->path()));
        } catch (const std::exception& error) {
            kind += ": cannot be read";
        }
        entries.emplace(it->path().lexically_relative(root).string(), kind);
    }
    return entries;
}

// A scan run to its end on its own thread, as the dialog's worker runs it,
// without the overrides of root's permissions.
struct Scanned {
    std::vector<std::string> events;
    std::map<std::string, std::string> machine;
};

// How the sweep reads: one file at a time, or ahead through either reader.
enum class Sweep { OneAtATime, IoUring, ThreadPool };

const Sweep READERS[] = {Sweep::IoUring, Sweep::ThreadPool};

const char* NameOf(Sweep sweep)
{
    return sweep == Sweep::OneAtATime ? "OneAtATime" : sweep == Sweep::IoUring ? "IoUring" : "ThreadPool";
}

Scanned Scan(TempMachine& machine, Sweep sweep, std::function<void(CScan&, CRecordingObserver&)> prepare = {})
{
    CRecordingObserver observer;
    CScan scan(observer);
    scan.m_nPlatform = CScan::PlatformKind();
    scan.m_bOneAtATime = sweep == Sweep::OneAtATime;
    scan.m_readAhead = sweep == Sweep::ThreadPool ? ReadAheadKind::ThreadPool : ReadAheadKind::IoUring;
    if (prepare)
        prepare(scan, observer);
    std::thread([&] {
        DropPermissionOverrides();
        scan.Run();
    }).join();
    return {observer.m_events, Snapshot(machine.Root())};
}

class ScanCoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(CreateSignatureEngine(), 0); }
    static void TearDownTestSuite() { ReleaseSignatureEngine(); }
};

// A tree with a bit of everything a sweep can trip on.
void PlantHostileTree(TempMachine& machine)
{
    fs::path c = machine.DriveC();
    Write(c / "docs" / "letter.txt", CLEAN);
    Write(c / "docs" / "love.vbs", InfectedBytes());
    fs::create_hard_link(c / "docs" / "love.vbs", c / "docs" / "second name.vbs");
    Write(c / "docs" / "readonly.vbs", InfectedBytes());
    chmod((c / "docs" / "readonly.vbs").c_str(), 0444);
    Write(c / "locked" / "love.vbs", InfectedBytes());
    chmod((c / "locked").c_str(), 0555);
    Write(c / "sealed" / "love.vbs", InfectedBytes());
    chmod((c / "sealed").c_str(), 0);
    Write(c / "unreadable.vbs", InfectedBytes());
    chmod((c / "unreadable.vbs").c_str(), 0);
    fs::create_directories(c / "special");
    mkfifo((c / "special" / "fifo.vbs").c_str(), 0644);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (c / "special" / "sock.vbs").c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(sock);
    fs::create_symlink("../docs/love.vbs", c / "special" / "link.vbs");
    fs::create_directory_symlink("..", c / "special" / "loop");
    // Files of another user, which only their owner may open without
    // changing their access time.
    Write(c / "others" / "letter.txt", CLEAN);
    Write(c / "others" / "love.vbs", InfectedBytes());
    for (const char* name : {"letter.txt", "love.vbs"})
        (void)!lchown((c / "others" / name).c_str(), 65534, 65534);
    Write(c / "twins" / "A.vbs", InfectedBytes());
    Write(c / "twins" / "a.vbs", CLEAN);
    Write(c / "odd" / "bad\xff\xfe-love.vbs", InfectedBytes());
    Write(c / "odd" / "co:lon.vbs", InfectedBytes());
    fs::create_directories(c / "empty");
    std::string deep;
    for (int i = 0; i < 258; i++)
        deep += "d/";
    Write(c / (deep + "love.vbs"), InfectedBytes());
    // More files than the sweep reads ahead, every hundredth infected.
    for (int i = 0; i < 1500; i++)
        Write(c / "wide" / ("f" + std::to_string(i) + ".dat"), i % 100 == 50 ? InfectedBytes() : CLEAN);
}

struct DifferentialCase {
    const char* name;
    const char* version;
    std::function<void(TempMachine&)> plant;
};

void PrintTo(const DifferentialCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanCoreDifferentialTest : public ScanCoreTest,
                                 public ::testing::WithParamInterface<std::tuple<DifferentialCase, Sweep>> {};

TEST_P(ScanCoreDifferentialTest, ReadingAheadTellsWhatOneAtATimeTells)
{
    const auto& [c, reader] = GetParam();
    Scanned oneAtATime, ahead;
    {
        TempMachine machine(c.version);
        c.plant(machine);
        oneAtATime = Scan(machine, Sweep::OneAtATime);
    }
    {
        TempMachine machine(c.version);
        c.plant(machine);
        ahead = Scan(machine, reader);
    }
    ASSERT_FALSE(oneAtATime.events.empty());
    ASSERT_TRUE(oneAtATime.events.back().starts_with("finished")) << "the scan ran to its end";
    EXPECT_EQ(ahead.events, oneAtATime.events);
    for (const auto& [path, kind] : oneAtATime.machine)
        EXPECT_EQ(ahead.machine[path], kind) << path;
    EXPECT_EQ(ahead.machine.size(), oneAtATime.machine.size());
}

INSTANTIATE_TEST_SUITE_P(Trees, ScanCoreDifferentialTest,
                         testing::Combine(testing::Values(DifferentialCase{"HostileNt", "winxp", PlantHostileTree},
                                                          DifferentialCase{"Hostile95", "win98", PlantHostileTree},
                                                          DifferentialCase{"EmptyDrive", "winxp", [](TempMachine&) {}}),
                                          testing::ValuesIn(READERS)),
                         [](const auto& run) {
                             return std::string(std::get<0>(run.param).name) + NameOf(std::get<1>(run.param));
                         });

// What the core tells of a small tree, in order, with no window anywhere:
// each infected file found and then how it was removed, a folder that could
// not be listed with its reason, the registry's outcome and the result.
struct ContractCase {
    const char* name;
    bool reportOnly;
    std::vector<std::string> events;
};

void PrintTo(const ContractCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanCoreContractTest : public ScanCoreTest, public ::testing::WithParamInterface<ContractCase> {};

TEST_P(ScanCoreContractTest, TellsTheDomainEventsInOrder)
{
    const ContractCase& c = GetParam();
    TempMachine machine("winxp");
    machine.AddSystemRegKeys(WORM_RUN_SECTION);
    machine.WriteFile("docs/letter.txt", CLEAN);
    machine.WriteFile("docs/love.vbs", InfectedBytes());
    machine.WriteFile("locked/love.vbs", InfectedBytes());
    chmod((machine.DriveC() / "locked").c_str(), 0555);
    machine.WriteFile("sealed/love.vbs", InfectedBytes());
    chmod((machine.DriveC() / "sealed").c_str(), 0);

    Scanned scanned = Scan(machine, Sweep::OneAtATime,
                           [&](CScan& scan, CRecordingObserver&) { scan.m_bReportOnly = c.reportOnly ? TRUE : FALSE; });

    EXPECT_EQ(scanned.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ScanCoreContractTest,
    testing::Values(ContractCase{"Cleans",
                                 false,
                                 {
                                     "started",
                                     "examining C:\\docs\\letter.txt",
                                     "examining C:\\docs\\love.vbs",
                                     "found C:\\docs\\love.vbs VBS.LoveLetter.A",
                                     "removal C:\\docs\\love.vbs 0 ",
                                     "examining C:\\locked\\love.vbs",
                                     "found C:\\locked\\love.vbs VBS.LoveLetter.A",
                                     "removal C:\\locked\\love.vbs 1 ",
                                     "not examined C:\\sealed: access denied",
                                     "registry begun",
                                     "registry 2 0",
                                     "finished examined 3, infected 2, deleted 1, deferred 1, not deleted 0, "
                                     "not examined 1, report only 0, all done 0, registry 2 0",
                                 }},
                    ContractCase{"ReportOnly",
                                 true,
                                 {
                                     "started",
                                     "examining C:\\docs\\letter.txt",
                                     "examining C:\\docs\\love.vbs",
                                     "found C:\\docs\\love.vbs VBS.LoveLetter.A",
                                     "examining C:\\locked\\love.vbs",
                                     "found C:\\locked\\love.vbs VBS.LoveLetter.A",
                                     "not examined C:\\sealed: access denied",
                                     "registry begun",
                                     "registry value Software\\Microsoft\\Windows\\CurrentVersion\\Run MSKernel32 1",
                                     "registry value Software\\Microsoft\\Windows\\CurrentVersion\\Run Win32DLL 0",
                                     "registry value Software\\Microsoft\\Windows\\CurrentVersion\\Run WIN-BUGSFIX 0",
                                     "registry 0 0",
                                     "finished examined 3, infected 2, deleted 0, deferred 0, not deleted 0, "
                                     "not examined 1, report only 1, all done 0, registry 0 0",
                                 }}),
    [](const testing::TestParamInfo<ContractCase>& run) { return std::string(run.param.name); });

// A file replaced by another of the same name after the readers examined it
// is not the file examined, even where the new file takes the old one's
// number on the disk: it stays, and its removal says why.
TEST_F(ScanCoreTest, AFileReplacedAfterItWasReadAheadStays)
{
    for (Sweep reader : READERS) {
        SCOPED_TRACE(NameOf(reader));
        TempMachine machine("winxp");
        fs::path love = machine.WriteFile("love.vbs", InfectedBytes());
        static fs::path s_love;
        s_love = love;
        static std::atomic<bool> s_replaced;
        s_replaced = false;
        win::paths::SetBeforeChangeHook([](const win::paths::Entry&) {
            if (s_replaced.exchange(true))
                return;
            fs::remove(s_love);
            WriteWholeFile(s_love, InfectedBytes() + "replaced");
        });
        Scanned scanned = Scan(machine, reader);
        win::paths::SetBeforeChangeHook(nullptr);

        EXPECT_EQ(ReadWholeFile(love), InfectedBytes() + "replaced");
        EXPECT_NE(std::find(scanned.events.begin(), scanned.events.end(),
                            "removal C:\\love.vbs 2 it changed after it was examined"),
                  scanned.events.end());
    }
}

// A file whose reads fail with an I/O error (here the memory of the test
// process, bound over a file of the drive, read at an address nobody maps)
// is not examined, with the reason; the files after it are.
TEST_F(ScanCoreTest, AReadThatFailsIsToldAndTheScanGoesOn)
{
    TempMachine machine("winxp");
    fs::path bad = machine.WriteFile("io/bad.bin", CLEAN);
    machine.WriteFile("io/love.vbs", InfectedBytes());
    if (::mount("/proc/self/mem", bad.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind a file over another here: " << std::strerror(errno);

    std::vector<Scanned> scans{Scan(machine, Sweep::OneAtATime)};
    for (Sweep reader : READERS) {
        machine.WriteFile("io/love.vbs", InfectedBytes());
        scans.push_back(Scan(machine, reader));
    }
    ::umount2(bad.c_str(), MNT_DETACH);

    const std::vector<std::string> expected = {
        "examining C:\\io\\bad.bin",   "not examined C:\\io\\bad.bin: I/O error",
        "examining C:\\io\\love.vbs",  "found C:\\io\\love.vbs VBS.LoveLetter.A",
        "removal C:\\io\\love.vbs 0 ",
    };
    for (const Scanned& scanned : scans) {
        auto first = std::find(scanned.events.begin(), scanned.events.end(), expected[0]);
        ASSERT_NE(first, scanned.events.end());
        EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected);
    }
}

// The threads of the process, without io_uring's workers in the kernel,
// which the kernel ends in its own time.
int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* task = readdir(tasks)) {
            if (task->d_name[0] == '.')
                continue;
            std::string name = ReadWholeFile(std::string("/proc/self/task/") + task->d_name + "/comm");
            count += !name.starts_with("iou-");
        }
        closedir(tasks);
    }
    return count;
}

// An exit confirmed while the readers have the window ahead in hand stops
// the sweep: nothing is told after the file in hand, the registry is not
// reached, and no reader outlives the scan.
TEST_F(ScanCoreTest, ACancelWithReadsInFlightEndsEveryThread)
{
    TempMachine machine("winxp");
    for (int i = 0; i < 3000; i++)
        machine.WriteFile("many/f" + std::to_string(i) + ".txt", CLEAN);
    int threadsBefore = ThreadCount();
    for (auto [reader, cancelAt] :
         {std::pair{Sweep::IoUring, 3u}, std::pair{Sweep::IoUring, 40u}, std::pair{Sweep::IoUring, 700u},
          std::pair{Sweep::ThreadPool, 3u}, std::pair{Sweep::ThreadPool, 40u}, std::pair{Sweep::ThreadPool, 700u}}) {
        SCOPED_TRACE(NameOf(reader));
        CScan* pScan = nullptr;
        Scanned scanned = Scan(machine, reader, [&](CScan& scan, CRecordingObserver& observer) {
            pScan = &scan;
            observer.m_onExamining = [&, cancelAt](std::size_t nEvents) {
                if (nEvents == cancelAt)
                    std::thread([pScan] { pScan->m_bCancel = 1; }).join();
            };
        });
        EXPECT_EQ(scanned.events.size(), cancelAt) << "nothing after the file in hand";
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }
}

}  // namespace
