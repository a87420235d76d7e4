#include "bench/bench_tree.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/temp_machine.h"
#include "tests/support/worm_samples.h"

namespace fs = std::filesystem;

namespace {

constexpr int FILES_PER_DIRECTORY = 50;
constexpr int DIRECTORIES_PER_LEVEL = 20;

// A size as files on a desktop disk have them: some empty, most a few KiB
// (median about 4 KiB), a few up to 1 MiB.
std::size_t FileSize(std::mt19937& random)
{
    int kind = std::uniform_int_distribution<int>(0, 999)(random);
    if (kind < 80)
        return 0;
    if (kind < 82)
        return std::uniform_int_distribution<std::size_t>(256 * 1024, 1024 * 1024)(random);
    double size = std::lognormal_distribution<double>(std::log(4096.0), 1.2)(random);
    return std::min<std::size_t>(static_cast<std::size_t>(size), 256 * 1024);
}

bool IsInfected(int i)
{
    return i % 10000 == 5000;
}

// prefix followed by number; appended, as GCC 12 at -O3 warns wrongly on "d" + std::to_string(n).
std::string Numbered(const char* prefix, int number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

fs::path DirectoryOf(const fs::path& root, int i)
{
    int leaf = i / FILES_PER_DIRECTORY;
    return root / "data" / Numbered("d", leaf / DIRECTORIES_PER_LEVEL) / Numbered("e", leaf % DIRECTORIES_PER_LEVEL);
}

std::string FileName(int i)
{
    return Numbered("file", i) + ".dat";
}

}  // namespace

// Nested folders, FILES_PER_DIRECTORY files in each leaf.
void MakeTree(const fs::path& root, int files)
{
    std::mt19937 random(20000504);
    std::string bytes(1024 * 1024, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());

    for (int i = 0; i < files; i++) {
        fs::path directory = DirectoryOf(root, i);
        if (i % FILES_PER_DIRECTORY == 0)
            fs::create_directories(directory);
        std::size_t size = FileSize(random);
        std::ofstream out(directory / FileName(i), std::ios::binary);
        if (IsInfected(i))
            out << InfectedBytes();
        out.write(bytes.data() + (i * 4099) % 4096, static_cast<std::streamsize>(std::min(size, bytes.size() - 4096)));
    }
}

void RestoreInfected(const fs::path& root, int files)
{
    for (int i = 0; i < files; i++)
        if (IsInfected(i))
            WriteWholeFile(DirectoryOf(root, i) / FileName(i), InfectedBytes());
}
