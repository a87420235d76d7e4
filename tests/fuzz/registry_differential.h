// Holds RegistryFile to the results of the reference kept in reference/:
// the same parse, text, keys, resolved paths and values, before and after
// the edits of a repair.
#pragma once

#include <string>
#include <string_view>

// The first result in which the two differ for this file's text; empty when
// they agree on all.
std::string DifferenceFromReference(std::string_view text);
