// "Did you mean": the known word nearest to a misspelt one, by the edits
// that make one of the other (a letter added, removed, changed, or two
// adjacent letters swapped).
#pragma once

#include <span>
#include <string>

// The candidate within a typing slip of word ("--mvoe" for "--move",
// "sacn" for "scan"); empty when none is that near, or two are.
std::string NearestWord(const std::string& word, std::span<const char* const> candidates);

// "; did you mean '<nearest>'?" to end a message, or empty.
std::string DidYouMean(const std::string& word, std::span<const char* const> candidates);
