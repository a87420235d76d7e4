/*
 * Joins name onto the folder ORVANE_FIXTURES names.
 */
#include "tests/support/fixture_path.h"

std::filesystem::path FixturePath(const std::string& name)
{
    return std::filesystem::path(ORVANE_FIXTURES) / name;
}
