// JSON for `orvane scan --json`: one object a line, every string kept byte
// for byte. Valid UTF-8 stands as it is; each byte that is not part of valid
// UTF-8 is written as the lone surrogate U+DC00 + byte, "\udcXX" (the
// "surrogateescape" convention: Python's os.fsencode gives the bytes back).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// bytes as a JSON string literal, quotes included.
std::string JsonString(std::string_view bytes);

// value as JSON on one line, with no newline; strings as JsonString writes them.
std::string JsonLine(const nlohmann::json& value);

// The bytes of a JSON string literal as JsonString writes it (quotes
// included), a lone surrogate \udcXX giving back its byte; nullopt when it
// is no valid literal.
std::optional<std::string> JsonStringBytes(std::string_view literal);

// A one-line JSON object whose values are strings, numbers, true, false or
// null, as JsonLine writes it: each name with its string's bytes or its
// other value's text. nullopt when the line is not such an object.
std::optional<std::map<std::string, std::string>> ParseFlatJsonObject(std::string_view line);
