// Where the committed test fixtures are.
#pragma once

#include <filesystem>
#include <string>

// A file of the samples kept in tests/fixtures.
std::filesystem::path FixturePath(const std::string& name);
