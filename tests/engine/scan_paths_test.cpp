// Every scan path of this processor against the rolling-hash reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/file_head.h"
#include "engine/signature_engine.h"
#include "tests/engine/engine_test_support.h"

// Parameters print as the path's name.
void PrintTo(EnginePath path, std::ostream* os)
{
    *os << EnginePathName(path);
}

namespace {

using Buffer = std::vector<unsigned char>;

// Not a signature, yet its window passes the filter: it shares the first
// four bytes of row 3's value.
constexpr std::int64_t NEAR_MISS = 0x77057F1D00000000;

// Runs once for each EnginePath that AvailableEnginePaths reports. m_engine scans through the
// chosen path, while m_reference is never switched and is driven through ScanBufferStepwise. Every
// check compares the two.
class ScanPathTest : public ::testing::TestWithParam<EnginePath> {
protected:
    void SetUp() override
    {
        m_engine.Init();
        m_engine.UsePath(GetParam());
        m_reference.Init();
    }

    // The path's answer and window against the reference's, on exactly
    // nSize bytes of their own, so that a read past them is caught.
    // Returns the reference's row.
    int ExpectSameAsReference(const Buffer& buffer, const std::string& what)
    {
        SCOPED_TRACE(what);
        Buffer exact(buffer);
        int nSize = static_cast<int>(exact.size());
        int nExpected = m_reference.ScanBufferStepwise(exact.data(), nSize);
        EXPECT_EQ(m_engine.ScanBuffer(exact.data(), nSize), nExpected);
        // The window bounds must agree as well as the row. On a hit they mark the matching window,
        // and on a miss they mark where the scan stopped. A path that ends one step early or late
        // is caught even when both sides return -1.
        EXPECT_EQ(m_engine.m_nTail, m_reference.m_nTail);
        EXPECT_EQ(m_engine.m_nHead, m_reference.m_nHead);
        return nExpected;
    }

    // Random bytes of length size, with the 256-byte window at offset rewritten to hash to target.
    // offset + 256 must not exceed size.
    Buffer Planted(std::size_t size, std::size_t offset, std::int64_t target)
    {
        Buffer buffer = RandomBytes(size, m_random);
        PlantWindow(buffer.data() + offset, target, m_random);
        return buffer;
    }

    CSignatureEngine m_engine;
    CSignatureEngine m_reference;
    std::mt19937_64 m_random{19990326};
};

TEST_P(ScanPathTest, RandomBuffersOfRandomLengths)
{
    // Sizes start at 256, so every buffer has at least one window, and offsets stop at size - 256,
    // so each planted window fits.
    std::uniform_int_distribution<std::size_t> sizes(256, 6000);
    for (int round = 0; round < 200; ++round) {
        Buffer buffer = RandomBytes(sizes(m_random), m_random);
        std::uniform_int_distribution<std::size_t> offsets(0, buffer.size() - 256);
        // round % 4 plants 0 to 3 windows. The near miss appears only when round % 4 is 3, as the
        // first window planted. A later plant can overlap an earlier one and spoil its hash, so
        // the rounds don't check the row itself.
        for (int planted = round % 4; planted > 0; --planted) {
            std::int64_t target = planted == 3 ? NEAR_MISS : g_signatureTable[m_random() % SIGNATURE_COUNT];
            PlantWindow(buffer.data() + offsets(m_random), target, m_random);
        }
        // Only agreement with the reference is checked here: the answer may be a row or -1,
        // depending on which planted windows survive.
        ExpectSameAsReference(buffer, "round " + std::to_string(round));
    }
}

TEST_P(ScanPathTest, SignaturesAtEveryOffsetClassFromBothEnds)
{
    for (std::size_t size : {256u, 300u, 1024u, 4099u}) {
        // Shifts 0 to 63 give every remainder of the window offset modulo 64. The same shifts are
        // applied from the end through size - 256 - shift. For size 256 only shift 0 fits; for
        // size 300, shifts 0 to 44 fit.
        for (std::size_t shift = 0; shift < 64 && shift + 256 <= size; ++shift) {
            std::int64_t target = g_signatureTable[shift % SIGNATURE_COUNT];
            std::string what = "size " + std::to_string(size) + ", shift " + std::to_string(shift);
            // A freshly planted window makes a hit certain, so -1 is wrong. An earlier random
            // window could still win, which is why the exact row isn't checked.
            EXPECT_NE(ExpectSameAsReference(Planted(size, shift, target), what + " from the start"), -1);
            EXPECT_NE(ExpectSameAsReference(Planted(size, size - 256 - shift, target), what + " from the end"), -1);
        }
    }
}

TEST_P(ScanPathTest, EveryLengthFindsItsLastWindow)
{
    // Sizes 256 to 355, each with its target in the last window at size - 256. This checks that no
    // path drops the bytes left after its last full step.
    for (std::size_t size = 256; size < 256 + 100; ++size)
        EXPECT_NE(ExpectSameAsReference(Planted(size, size - 256, g_signatureTable[size % SIGNATURE_COUNT]),
                                        "size " + std::to_string(size)),
                  -1);
}

TEST_P(ScanPathTest, NearMissesBeforeASignatureAreSkipped)
{
    Buffer buffer = RandomBytes(3000, m_random);
    // Each near miss passes the filter and must then be turned down by the full lookup. Plants at
    // 7 and 8 overlap the one at 0 and rewrite its bytes, and 101 overlaps 100, so not every near
    // miss survives.
    for (std::size_t offset : {0u, 7u, 8u, 100u, 101u, 900u})
        PlantWindow(buffer.data() + offset, NEAR_MISS, m_random);
    EXPECT_EQ(ExpectSameAsReference(buffer, "near misses alone"), -1);
    // The window at 1500 lies clear of all the near misses, whose last one ends at 1156, so
    // exactly row 4 is expected.
    PlantWindow(buffer.data() + 1500, g_signatureTable[4], m_random);
    EXPECT_EQ(ExpectSameAsReference(buffer, "near misses, then row 4"), 4);
}

TEST_P(ScanPathTest, TwoSignaturesTheFirstWindowWins)
{
    for (std::size_t gap : {1u, 7u, 8u, 9u, 16u, 33u, 1000u}) {
        Buffer buffer = RandomBytes(4096, m_random);
        // Row 0 goes in first and row 5 second, so row 5's window at 500 stays intact. For gaps
        // under 256, row 0's window is overwritten in part and may no longer match. Row 5 is
        // expected at every gap because its window starts first.
        PlantWindow(buffer.data() + 500 + gap, g_signatureTable[0], m_random);
        PlantWindow(buffer.data() + 500, g_signatureTable[5], m_random);
        EXPECT_EQ(ExpectSameAsReference(buffer, "gap " + std::to_string(gap)), 5);
    }
}

// A file head on this path against the reference over the zero-filled
// head, for files around and inside the 32768 bytes.
class FileHeadPathTest : public ScanPathTest {
protected:
    // The parent's two engines stay, and the global engine is created and switched to the same
    // path, because ExamineFileHead scans through g_pEngine. tmpfile gives one anonymous file that
    // every case reuses.
    void SetUp() override
    {
        ScanPathTest::SetUp();
        ASSERT_EQ(CreateSignatureEngine(), 0);
        g_pEngine->UsePath(GetParam());
        m_file = std::tmpfile();
    }
    void TearDown() override
    {
        std::fclose(m_file);
        ReleaseSignatureEngine();
    }

    // Returns the reference's row.
    int ExpectSameAsReference(const Buffer& content, const std::string& what)
    {
        SCOPED_TRACE(what);
        // The file is reused, so it is truncated first; otherwise a shorter case would keep the
        // previous case's bytes past its end. pwrite writes at offset 0 without moving the
        // descriptor's position.
        EXPECT_EQ(::ftruncate(fileno(m_file), 0), 0);
        EXPECT_EQ(::pwrite(fileno(m_file), content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
        // The expected answer comes from the reference on a FILE_HEAD_SIZE buffer: the file's
        // first bytes, then zeros. A short file is judged as if zero-padded, and a long one only
        // by its head.
        Buffer head(FILE_HEAD_SIZE, 0);
        std::copy_n(content.begin(), std::min(content.size(), head.size()), head.begin());
        int nExpected = m_reference.ScanBufferStepwise(head.data(), FILE_HEAD_SIZE);

        const char* before = "untouched";
        g_pszDetection = before;
        // On a hit the call returns 1 and sets the row's own name pointer. On a miss it returns 0
        // and leaves the sentinel in place.
        EXPECT_EQ(ExamineFileHead(m_file), nExpected == -1 ? 0 : 1);
        EXPECT_EQ(g_pszDetection, nExpected == -1 ? before : g_signatureNames[nExpected]);
        return nExpected;
    }

    FILE* m_file = nullptr;
};

TEST_P(FileHeadPathTest, SignaturesStraddlingTheEndOfAShortFile)
{
    // The file ends cut bytes before the window does; zeros complete it.
    for (std::size_t size : {1u, 8u, 13u, 100u, 255u, 256u, 257u, 1000u, 32760u, 32767u, 32768u, 40000u}) {
        // cut counts window bytes past the file's end. PlantWindow zeroes those last cut bytes
        // before balancing the hash, so after the resize the zero padding rebuilds the same
        // window. For example, size 100 with cut 200 gives offset 44, a window over bytes 44 to
        // 299, and bytes 100 to 299 are zero.
        for (std::size_t cut : {0u, 1u, 8u, 9u, 200u, 248u}) {
            if (size + cut < 256)
                continue;
            std::size_t offset = size + cut - 256;
            Buffer content = RandomBytes(offset + 256, m_random);
            PlantWindow(content.data() + offset, g_signatureTable[cut % SIGNATURE_COUNT], m_random, cut);
            content.resize(size);
            int nRow = ExpectSameAsReference(content, "size " + std::to_string(size) + ", cut " + std::to_string(cut));
            // The row is certain only when the whole window lies inside the head. With size 40000,
            // for instance, the window is past the head and only agreement with the reference
            // counts.
            if (offset <= FILE_HEAD_SIZE - 256) {
                EXPECT_EQ(nRow, static_cast<int>(cut % SIGNATURE_COUNT));
            }
        }
    }
}

TEST_P(FileHeadPathTest, FilesOfRandomLengthsWithPlantedSignatures)
{
    std::uniform_int_distribution<std::size_t> sizes(0, 34000);
    for (int round = 0; round < 40; ++round) {
        Buffer content = RandomBytes(sizes(m_random), m_random);
        // Files under 256 bytes get no plants, since a window needs 256 bytes. The modulus size -
        // 255 keeps offsets in 0 to size - 256.
        for (int planted = content.size() >= 256 ? round % 3 : 0; planted > 0; --planted) {
            std::size_t offset = m_random() % (content.size() - 255);
            PlantWindow(content.data() + offset, g_signatureTable[m_random() % SIGNATURE_COUNT], m_random);
        }
        // A signature value at the very end, to be completed by zeros.
        if (round % 5 == 0 && content.size() >= 8)
            for (int i = 0; i < 8; ++i)
                content[content.size() - 8 + i] = static_cast<unsigned char>(
                    static_cast<std::uint64_t>(g_signatureTable[round % SIGNATURE_COUNT]) >> (56 - 8 * i));
        // The row isn't checked: random plants may overlap, and the zero-completed value at the
        // end may fall outside the head.
        ExpectSameAsReference(content, "round " + std::to_string(round));
    }
}

TEST_P(FileHeadPathTest, FilesShorterThanAWindow)
{
    // An empty file has only zeros in its head and must come out clean.
    EXPECT_EQ(ExpectSameAsReference({}, "empty"), -1);
    for (std::size_t size = 8; size < 256; size += 17) {
        // Each short file is the first size bytes of a window at offset size % 8, and the zero
        // padding supplies the rest. For example, size 25 puts the window at 1 with 232 zero
        // bytes, and the file keeps bytes 0 to 24.
        std::size_t offset = size % 8;
        Buffer content = RandomBytes(offset + 256, m_random);
        PlantWindow(content.data() + offset, g_signatureTable[size % SIGNATURE_COUNT], m_random, offset + 256 - size);
        content.resize(size);
        EXPECT_EQ(ExpectSameAsReference(content, "size " + std::to_string(size)),
                  static_cast<int>(size % SIGNATURE_COUNT));
    }
}

// Names each instantiation after its path, matching what PrintTo shows for the parameter.
std::string PathName(const ::testing::TestParamInfo<EnginePath>& info)
{
    return EnginePathName(info.param);
}

// Only paths that this processor reports are instantiated, so a path the machine lacks yields no
// tests rather than failures.
INSTANTIATE_TEST_SUITE_P(Available, ScanPathTest, ::testing::ValuesIn(AvailableEnginePaths()), PathName);
INSTANTIATE_TEST_SUITE_P(Available, FileHeadPathTest, ::testing::ValuesIn(AvailableEnginePaths()), PathName);

}  // namespace
