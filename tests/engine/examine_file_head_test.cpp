/*
 * Exercises ExamineFileHead end to end on real files. Each case builds a file of zeros with
 * signature bytes copied in at chosen offsets, writes it to a temporary directory for this
 * process, opens it "rb" and checks the returned flag and g_pszDetection. The fixture creates the
 * global engine in SetUp and releases it in TearDown, and ExamineFileHead works through that
 * engine. The cases pin down the 32768-byte head limit, placement at any offset, window order over
 * row order, rewinding, pipes and read errors. A separate test without the fixture checks what
 * happens while no engine exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/file_head.h"
#include "engine/signature_table.h"

namespace {

namespace fs = std::filesystem;

// Splits a table value into 8 bytes, most significant first. The window hash XORs big-endian
// 8-byte groups and zero groups add nothing, so these bytes followed by zeros hash back to the
// value. The shift goes through uint64_t so that a negative value shifts in zeros, not copies of
// the sign bit.
std::vector<unsigned char> BigEndian(SignatureEntry value)
{
    std::vector<unsigned char> bytes(8);
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
        value = static_cast<SignatureEntry>(static_cast<std::uint64_t>(value) >> 8);
    }
    return bytes;
}

// A file of size bytes, zero except for the given bytes placed at offset.
struct Placed {
    std::size_t offset;
    std::vector<unsigned char> bytes;
};

// One table row. name goes to SCOPED_TRACE, size is the file length, and placed lists the nonzero
// stretches. detection is the expected name, or nullptr when ExamineFileHead must return 0 and
// leave g_pszDetection alone.
struct HeadCase {
    const char* name;
    std::size_t size;
    std::vector<Placed> placed;
    const char* detection;  // nullptr: clean
};

class ExamineFileHeadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. TearDown removes the directory with everything written in it.
        m_dir = fs::temp_directory_path() / ("orvane-engine-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        // ASSERT ends the test at once if no engine can be made, because every Examine call
        // depends on it.
        ASSERT_EQ(CreateSignatureEngine(), 0);
    }
    void TearDown() override
    {
        ReleaseSignatureEngine();
        fs::remove_all(m_dir);
    }

    // Writes the file and examines it through a stream opened "rb".
    int Examine(const HeadCase& c)
    {
        // The file starts as size zero bytes, and each stretch is copied over it at its offset. A
        // stretch must end within size, or the copy runs past content.
        std::vector<unsigned char> content(c.size, 0);
        for (const Placed& p : c.placed)
            std::copy(p.bytes.begin(), p.bytes.end(), content.begin() + p.offset);
        fs::path file = m_dir / "sample";
        // The temporary ofstream closes at the end of this statement, so the bytes are on disk
        // before fopen reads them. Every call writes the same name, so each case replaces the
        // previous file.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());
        FILE* stream = std::fopen(file.c_str(), "rb");
        int result = ExamineFileHead(stream);
        std::fclose(stream);
        return result;
    }

    fs::path m_dir;
};

// Row 3's value as 8 big-endian bytes. Most cases place it somewhere and check whether the head
// scan sees it.
const std::vector<unsigned char> ROW_A = BigEndian(g_signatureTable[3]);

std::vector<HeadCase> Cases()
{
    // Offsets 32760 and 32768 bracket the head. A stretch at 32760 ends exactly at byte 32768 and
    // is read, while one at 32768 starts just past it and is not. The 40000-byte files show that a
    // longer file doesn't move that limit. In the two-stretch case, row 5 at offset 100 beats row
    // 0 at 900, so the answer follows window order, not row order.
    std::vector<HeadCase> cases = {
        {"8 bytes of row 3 alone are VBS.LoveLetter.A", 8, {{0, ROW_A}}, "VBS.LoveLetter.A"},
        {"row 3 reversed is clean", 8, {{0, {0x15, 0x3D, 0x1A, 0x3B, 0x1D, 0x7F, 0x05, 0x77}}}, nullptr},
        {"row 3 behind 5 zero bytes is found at offset 5", 13, {{5, ROW_A}}, "VBS.LoveLetter.A"},
        {"row 3 in the last 8 bytes of the head is found", 32768, {{32760, ROW_A}}, "VBS.LoveLetter.A"},
        {"row 3 in the last 8 bytes of a longer file is found", 40000, {{32760, ROW_A}}, "VBS.LoveLetter.A"},
        {"row 3 at offset 32768 is never seen", 40000, {{32768, ROW_A}}, nullptr},
        {"row 3 far beyond the head is never seen", 40000, {{39992, ROW_A}}, nullptr},
        {"empty file is clean", 0, {}, nullptr},
        {"all-zero file is clean", 50000, {}, nullptr},
        {"two stretches: the earlier window wins over the lower row",
         4096,
         {{100, BigEndian(g_signatureTable[5])}, {900, BigEndian(g_signatureTable[0])}},
         "VBS.LoveLetter(html)"},
    };
    // One extra case per row: 8 bytes of that row alone must give that row's entry in
    // g_signatureNames.
    for (int row = 0; row < SIGNATURE_COUNT; ++row)
        cases.push_back(
            {"row alone gives its own name", 8, {{0, BigEndian(g_signatureTable[row])}}, g_signatureNames[row]});
    return cases;
}

TEST_F(ExamineFileHeadTest, DetectsBySignatureWindowsOfTheHead)
{
    for (const HeadCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A sentinel pointer. On a clean result the test expects g_pszDetection still to be this
        // exact pointer, which shows that nothing is written on a miss.
        const char* before = "untouched";
        g_pszDetection = before;
        int result = Examine(c);
        if (c.detection) {
            EXPECT_EQ(result, 1);
            EXPECT_STREQ(g_pszDetection, c.detection);
            EXPECT_TRUE(std::find(g_signatureNames, g_signatureNames + SIGNATURE_COUNT, g_pszDetection) !=
                        g_signatureNames + SIGNATURE_COUNT)
                << "the name is the table's own text, not a copy";
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(g_pszDetection, before);
        }
    }
}

TEST_F(ExamineFileHeadTest, NothingOfThePreviousFileStaysInTheHead)
{
    // The first file ends in row 3, and the second is 8 bytes shorter and all zero. The second
    // must come out clean, so the 8 bytes past its end must not keep the earlier file's tail.
    ASSERT_EQ(Examine({"infected tail", 32768, {{32760, ROW_A}}, nullptr}), 1);
    EXPECT_EQ(Examine({"shorter zero file", 32760, {}, nullptr}), 0);
}

TEST_F(ExamineFileHeadTest, ReadsTheStreamFromItsStart)
{
    fs::path file = m_dir / "advanced";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ROW_A.data()), ROW_A.size());
    FILE* stream = std::fopen(file.c_str(), "rb");
    // Consumes one byte, leaving the stream at position 1. A result of 1 means the signature at
    // offset 0 is still found, so ExamineFileHead reads from the start, not from where the stream
    // stands.
    std::fgetc(stream);
    EXPECT_EQ(ExamineFileHead(stream), 1);
    std::fclose(stream);
}

TEST_F(ExamineFileHeadTest, ReadsAPipeThroughTheStream)
{
    int ends[2];
    // A pipe can't seek, yet its 8 bytes must still be found. The write end is closed first so
    // that the read meets end of file instead of blocking, and ferror shows the read raised no
    // error.
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], ROW_A.data(), ROW_A.size()), static_cast<ssize_t>(ROW_A.size()));
    ::close(ends[1]);
    FILE* stream = ::fdopen(ends[0], "rb");
    EXPECT_EQ(ExamineFileHead(stream), 1);
    EXPECT_STREQ(g_pszDetection, "VBS.LoveLetter.A");
    EXPECT_FALSE(std::ferror(stream));
    std::fclose(stream);
}

TEST_F(ExamineFileHeadTest, AReadErrorIsLeftOnTheStreamAndFindsNothing)
{
    ASSERT_EQ(Examine({"infected head before", 32768, {{100, ROW_A}}, nullptr}), 1);
    // fopen on a directory succeeds here, but reading from it fails. The infected examination just
    // before checks that a failed read reports nothing from the earlier head, and that the error
    // stays on the stream for the caller.
    FILE* directory = std::fopen(m_dir.c_str(), "rb");
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(ExamineFileHead(directory), 0);
    EXPECT_TRUE(std::ferror(directory));
    std::fclose(directory);
}

TEST(SignatureEngineLifetime, NoEngineExaminesNothingAndReleasesHarmlessly)
{
    // Runs outside the fixture, so g_pEngine must start null. That holds only while every earlier
    // test has released its engine.
    ASSERT_EQ(g_pEngine, nullptr);
    fs::path file = fs::temp_directory_path() / ("orvane-noengine-" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ROW_A.data()), ROW_A.size());
    FILE* stream = std::fopen(file.c_str(), "rb");
    const char* before = "untouched";
    g_pszDetection = before;
    EXPECT_EQ(ExamineFileHead(stream), 0);
    EXPECT_EQ(g_pszDetection, before);
    std::fclose(stream);
    fs::remove(file);

    // Releasing with no engine returns 1 and leaves g_pEngine null. The create and release that
    // follow show the same return value after a real release.
    EXPECT_EQ(ReleaseSignatureEngine(), 1);
    EXPECT_EQ(g_pEngine, nullptr);

    ASSERT_EQ(CreateSignatureEngine(), 0);
    EXPECT_NE(g_pEngine, nullptr);
    EXPECT_EQ(ReleaseSignatureEngine(), 1);
    EXPECT_EQ(g_pEngine, nullptr);
}

}  // namespace
