// JSON for `orvane scan --json`: one object a line, every string kept byte
// for byte. Valid UTF-8 stands as it is; each byte that is not part of valid
// UTF-8 is written as the lone surrogate U+DC00 + byte, "\udcXX" (the
// "surrogateescape" convention: Python's os.fsencode gives the bytes back).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// bytes as a JSON string literal, quotes included.
std::string JsonString(std::string_view bytes);

// value as JSON on one line, with no newline; strings as JsonString writes them.
std::string JsonLine(const nlohmann::json& value);
