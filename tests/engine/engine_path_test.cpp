/*
 * Checks how the signature engine picks its code path. The portable path always runs and the
 * widest available path is the default. The ORVANE_ENGINE_PATH variable can force any path the
 * processor supports, and it makes both ChooseEnginePath and CreateSignatureEngine fail when it
 * names anything else.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/engine_path.h"
#include "engine/file_head.h"

namespace {

constexpr EnginePath ALL_PATHS[] = {EnginePath::Portable, EnginePath::Avx2, EnginePath::Avx512};

class EnginePathTest : public ::testing::Test {
protected:
    // The variable is saved here and restored in TearDown, so a value forced by one test never
    // leaks into the next or into the caller's environment.
    void SetUp() override
    {
        const char* forced = std::getenv("ORVANE_ENGINE_PATH");
        if (forced)
            m_saved = forced;
        // A separate flag tells a variable set to an empty string apart from one that was never
        // set.
        m_hadForced = forced != nullptr;
    }
    void TearDown() override
    {
        if (m_hadForced)
            ::setenv("ORVANE_ENGINE_PATH", m_saved.c_str(), 1);
        else
            ::unsetenv("ORVANE_ENGINE_PATH");
    }

    std::string m_saved;
    bool m_hadForced = false;
};

TEST_F(EnginePathTest, PortableAlwaysRunsAndTheWidestIsTheDefault)
{
    std::vector<EnginePath> available = AvailableEnginePaths();
    ASSERT_FALSE(available.empty());
    EXPECT_EQ(available.front(), EnginePath::Portable);

    ::unsetenv("ORVANE_ENGINE_PATH");
    EnginePath path = EnginePath::Portable;
    ASSERT_TRUE(ChooseEnginePath(path));
    // With the variable cleared, the default is the last listed path, the widest the processor
    // runs.
    EXPECT_EQ(path, available.back());

    ASSERT_EQ(CreateSignatureEngine(), 0);
    EXPECT_EQ(g_pEngine->GetPath(), available.back());
    ReleaseSignatureEngine();
}

TEST_F(EnginePathTest, TheVariableForcesAPathTheProcessorRunsAndRefusesAnyOther)
{
    std::vector<EnginePath> available = AvailableEnginePaths();
    for (EnginePath path : ALL_PATHS) {
        SCOPED_TRACE(EnginePathName(path));
        ::setenv("ORVANE_ENGINE_PATH", EnginePathName(path), 1);
        bool runs = std::find(available.begin(), available.end(), path) != available.end();
        EnginePath chosen = EnginePath::Portable;
        // A path the processor lacks must be refused rather than quietly replaced by another.
        EXPECT_EQ(ChooseEnginePath(chosen), runs);
        if (runs) {
            EXPECT_EQ(chosen, path);
        }
    }
    ::setenv("ORVANE_ENGINE_PATH", "sse9", 1);
    EnginePath chosen = EnginePath::Portable;
    EXPECT_FALSE(ChooseEnginePath(chosen));
}

TEST_F(EnginePathTest, AnEngineOnARefusedPathIsNotCreated)
{
    ::setenv("ORVANE_ENGINE_PATH", "sse9", 1);
    // A refused path gives -1 and leaves g_pEngine null. Releasing with no engine then returns 1.
    EXPECT_EQ(CreateSignatureEngine(), -1);
    EXPECT_EQ(g_pEngine, nullptr);
    EXPECT_EQ(ReleaseSignatureEngine(), 1);
}

}  // namespace
