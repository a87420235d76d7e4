/*
 * Tests CSignatureEngine's pieces directly against ClosedFormHash. The rolling window set up by
 * InitWindow and advanced by RollWindow must equal the closed form at every offset, and MixByte
 * must rotate. ScanBuffer must report the first window, in buffer order, whose hash is a table
 * value and leave m_nTail on it. FindSignature must hit exact table values only. The tests set
 * m_pData, m_nSize and m_nCount by hand and read the window bounds directly, so they depend on
 * those members.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/signature_engine.h"
#include "tests/engine/engine_test_support.h"

namespace {

using Buffer = std::vector<unsigned char>;

class SignatureEngineTest : public ::testing::Test {
protected:
    void SetUp() override { m_engine.Init(); }

    Buffer RandomBuffer(std::size_t size) { return RandomBytes(size, m_random); }

    // The helper shares its name with the free function, so the call needs :: to reach the free
    // function instead of recursing.
    void PlantWindow(Buffer& buffer, std::size_t offset, std::int64_t target)
    {
        ::PlantWindow(buffer.data() + offset, target, m_random);
    }

    // Offset and row of the first window whose closed-form hash is a signature.
    struct Hit {
        int offset = -1;
        int row = -1;
    };
    // Brute force: tries every window start from 0 to size - 256 and, at each start, every row in
    // table order. It returns the first match by offset, or -1 for both fields when there is none.
    Hit FirstHitByClosedForm(const Buffer& buffer)
    {
        for (std::size_t s = 0; s + 256 <= buffer.size(); ++s) {
            std::int64_t hash = ClosedFormHash(buffer.data() + s);
            for (int row = 0; row < SIGNATURE_COUNT; ++row)
                if (g_signatureTable[row] == hash)
                    return {static_cast<int>(s), row};
        }
        return {};
    }

    CSignatureEngine m_engine;
    std::mt19937_64 m_random{20000504};
};

TEST_F(SignatureEngineTest, RollingHashEqualsClosedFormAtEveryOffset)
{
    for (std::size_t size : {256u, 257u, 1000u, 4096u}) {
        Buffer buffer = RandomBuffer(size);
        // InitWindow reads the buffer through m_pData and m_nSize, which are set by hand here
        // instead of through ScanBuffer. The loop checks that [m_nTail, m_nHead) always spans 256
        // bytes and that the running hash equals the closed form.
        m_engine.m_pData = buffer.data();
        m_engine.m_nSize = static_cast<int>(size);
        std::int64_t hash;
        m_engine.InitWindow(hash);
        for (;;) {
            ASSERT_EQ(m_engine.m_nHead - m_engine.m_nTail, 256);
            ASSERT_EQ(hash, ClosedFormHash(buffer.data() + m_engine.m_nTail))
                << "size " << size << ", window at " << m_engine.m_nTail;
            // AtEnd is tested before rolling, so the last window, at size - 256, is compared too.
            // For size 256 it is the only window.
            if (m_engine.AtEnd())
                break;
            m_engine.RollWindow(hash);
        }
        EXPECT_EQ(m_engine.m_nTail, static_cast<int>(size) - 256);
    }
}

TEST_F(SignatureEngineTest, MixByteIsATrueRotation)
{
    // MixByte rotates left by 8 and XORs in the byte. Bit 63 lands on bit 7, giving 0x80 ^ 0xFF.
    // All ones stay all ones under rotation, so XOR with 1 clears only bit 0. An arithmetic shift
    // in place of the rotation would spread the sign bit and fail both checks.
    std::int64_t hash = std::numeric_limits<std::int64_t>::min();  // only the top bit set
    m_engine.MixByte(hash, 0xFF);
    EXPECT_EQ(hash, 0x80 ^ 0xFF);
    hash = -1;
    m_engine.MixByte(hash, 0x01);
    EXPECT_EQ(hash, static_cast<std::int64_t>(0xFFFFFFFFFFFFFFFEu));
}

TEST_F(SignatureEngineTest, RandomBuffersMatchTheClosedFormVerdict)
{
    for (int round = 0; round < 20; ++round) {
        Buffer buffer = RandomBuffer(2048);
        Hit expected = FirstHitByClosedForm(buffer);
        // Random data seldom hits, so most rounds expect -1. Whatever the closed form finds,
        // ScanBuffer must give the same row.
        EXPECT_EQ(m_engine.ScanBuffer(buffer.data(), static_cast<int>(buffer.size())), expected.row);
    }
}

TEST_F(SignatureEngineTest, PlantedWindowsAreFoundWhereTheyStart)
{
    std::uniform_int_distribution<std::size_t> offsets(0, 4096 - 256);
    for (int row = 0; row < SIGNATURE_COUNT; ++row) {
        for (int round = 0; round < 5; ++round) {
            Buffer buffer = RandomBuffer(4096);
            std::size_t offset = offsets(m_random);
            PlantWindow(buffer, offset, g_signatureTable[row]);
            Hit expected = FirstHitByClosedForm(buffer);
            // Guards the test's own premise: no random window before the plant may already hash to
            // a signature.
            ASSERT_EQ(expected.offset, static_cast<int>(offset));

            EXPECT_EQ(m_engine.ScanBuffer(buffer.data(), static_cast<int>(buffer.size())), row);
            EXPECT_EQ(m_engine.m_nTail, static_cast<int>(offset));
        }
    }
}

TEST_F(SignatureEngineTest, FirstWindowWinsWhateverTheRowOrder)
{
    Buffer buffer = RandomBuffer(8192);
    // Row 5 at 700 wins over row 0 at 5000, even though row 0 comes first in the table. Planting
    // row 0 at 300, clear of 700, then moves the first hit to 300.
    PlantWindow(buffer, 700, g_signatureTable[5]);
    PlantWindow(buffer, 5000, g_signatureTable[0]);
    EXPECT_EQ(m_engine.ScanBuffer(buffer.data(), static_cast<int>(buffer.size())), 5);
    EXPECT_EQ(m_engine.m_nTail, 700);

    PlantWindow(buffer, 300, g_signatureTable[0]);
    EXPECT_EQ(m_engine.ScanBuffer(buffer.data(), static_cast<int>(buffer.size())), 0);
    EXPECT_EQ(m_engine.m_nTail, 300);
}

TEST_F(SignatureEngineTest, BufferOfOneWindowIsTested)
{
    Buffer buffer(256, 0);
    PlantWindow(buffer, 0, g_signatureTable[2]);
    EXPECT_EQ(m_engine.ScanBuffer(buffer.data(), 256), 2);

    Buffer clean = RandomBuffer(256);
    EXPECT_EQ(m_engine.ScanBuffer(clean.data(), 256), FirstHitByClosedForm(clean).row);
}

TEST_F(SignatureEngineTest, LastWindowIsTested)
{
    Buffer buffer = RandomBuffer(1024);
    PlantWindow(buffer, 1024 - 256, g_signatureTable[4]);
    EXPECT_EQ(m_engine.ScanBuffer(buffer.data(), 1024), 4);
    EXPECT_EQ(m_engine.m_nTail, 1024 - 256);
}

TEST_F(SignatureEngineTest, FindSignatureFindsEveryRowAndNothingElse)
{
    for (int row = 0; row < SIGNATURE_COUNT; ++row) {
        EXPECT_EQ(m_engine.FindSignature(g_signatureTable[row]), row);
        // Values one below and one above, and the same value with bit 63 forced on, must all miss,
        // so only exact values match.
        EXPECT_EQ(m_engine.FindSignature(g_signatureTable[row] - 1), -1);
        EXPECT_EQ(m_engine.FindSignature(g_signatureTable[row] + 1), -1);
        std::int64_t topBitSet =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(g_signatureTable[row]) | (1ull << 63));
        EXPECT_EQ(m_engine.FindSignature(topBitSet), -1);
    }
    for (std::int64_t miss : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max()})
        EXPECT_EQ(m_engine.FindSignature(miss), -1) << miss;
}

TEST_F(SignatureEngineTest, FindSignatureOnAnEmptyTableFindsNothing)
{
    // With m_nCount at 0 the search has no rows to visit, even for a value that is in the table.
    m_engine.m_nCount = 0;
    EXPECT_EQ(m_engine.FindSignature(g_signatureTable[0]), -1);
}

TEST(SignatureTable, IsAscendingWithANameForEveryRow)
{
    // Each row must be strictly greater than the one before, so no value appears twice. Init must
    // count six rows, with row 3 named as shown.
    for (int row = 1; row < SIGNATURE_COUNT; ++row)
        EXPECT_LT(g_signatureTable[row - 1], g_signatureTable[row]);
    CSignatureEngine engine;
    engine.Init();
    EXPECT_EQ(engine.m_nCount, 6);
    EXPECT_STREQ(engine.GetDetectionName(3), "VBS.LoveLetter.A");
}

}  // namespace
