// RegistryFile against the reference it replaced, on the sample files, the
// fuzz seeds and mutations of them.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/registry_differential.h"
#include "tests/support/temp_machine.h"

namespace fs = std::filesystem;

namespace {

// Collects every .reg file from the fixture folder and from fuzz/corpus beside it.
// std::filesystem::directory_iterator throws if either folder is missing.
std::vector<std::string> Seeds()
{
    fs::path fixtures = FixturePath("wine-system.reg").parent_path();
    std::vector<std::string> seeds;
    for (const fs::path& folder : {fixtures, fixtures.parent_path() / "fuzz" / "corpus"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".reg")
                seeds.push_back(ReadWholeFile(entry.path()));
    return seeds;
}

// The seed with a piece cut out, a piece of the registry syntax put in, or
// a line repeated, at a place and of a size from `random`.
std::string Mutated(std::string text, std::mt19937& random)
{
    // Fragments of the registry syntax: brackets, quotes, value type prefixes, a line
    // continuation, line ends, and whole lines that add a link, a default value or a section.
    static constexpr std::array<std::string_view, 16> PIECES = {"[",
                                                                "]",
                                                                "\\\\",
                                                                "\"",
                                                                "=",
                                                                "hex:",
                                                                "hex(7):",
                                                                "dword:",
                                                                "str(2):",
                                                                "\\\n  ",
                                                                "\n",
                                                                "\r\n",
                                                                "#link\n",
                                                                "@=\"x\"\n",
                                                                "\"SymbolicLinkValue\"=hex(6):5c,00,52,00\n",
                                                                "\n[Software\\\\Microsoft] 0\n"};
    // at(size) draws from 0 to size inclusive. So at(3) gives 1 to 4 edits, at(2) picks one of
    // three kinds of edit, and pos may fall right at the end of the text.
    auto at = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
    for (int edits = 1 + static_cast<int>(at(3)); edits > 0; --edits) {
        std::size_t pos = at(text.size());
        switch (at(2)) {
        case 0:
            // Up to 8 characters go; std::string::erase stops at the end of the text.
            text.erase(pos, at(8));
            break;
        case 1:
            // Index 0 to 15 covers every piece.
            text.insert(pos, PIECES[at(PIECES.size() - 1)]);
            break;
        default: {
            // The line holding pos runs from just after the previous newline (or the start of the
            // text) to just after the next newline (or the end of the text). A copy of it is
            // inserted right after it.
            std::size_t start = text.rfind('\n', pos);
            start = start == std::string::npos ? 0 : start + 1;
            std::size_t end = text.find('\n', pos);
            end = end == std::string::npos ? text.size() : end + 1;
            text.insert(end, text.substr(start, end - start));
        }
        }
    }
    return text;
}

}  // namespace

TEST(RegistryReference, SampleFilesAndSeedsGiveTheSameResults)
{
    // An empty string from DifferenceFromReference means RegistryFile and the reference agree. The
    // start of the seed is printed to identify it.
    for (const auto& seed : Seeds())
        EXPECT_EQ(DifferenceFromReference(seed), "") << seed.substr(0, 400);
}

TEST(RegistryReference, MutatedSeedsGiveTheSameResults)
{
    std::vector<std::string> seeds = Seeds();
    // A fixed seed makes the 4000 mutations the same on every run, so a failing run number can be
    // reproduced.
    std::mt19937 random(15);
    for (int run = 0; run < 4000; ++run) {
        std::string text = Mutated(seeds[random() % seeds.size()], random);
        std::string difference = DifferenceFromReference(text);
        // ASSERT stops at the first disagreement and prints the run and up to 2000 characters of
        // the mutated text.
        ASSERT_EQ(difference, "") << "run " << run << ":\n" << text.substr(0, 2000);
    }
}
