/*
 * Turns the command line into GuardOptions. Words not starting with '-', and every word after
 * "--", are paths, and "--json" sets the flag. "--deadline-ms" and "--queue" each take the next
 * word as a bounded whole number. Any other dash word, a bad or missing number, or no path at all
 * gives nullopt, with the message in *pError.
 */
#include "guard/guard_options.h"

#include <charconv>
#include <cstring>

namespace {

// A whole decimal number from 1 to nMost.
std::optional<std::size_t> PositiveNumber(const char* pszText, std::size_t nMost)
{
    std::size_t nValue = 0;
    const char* pEnd = pszText + std::strlen(pszText);
    auto [pStop, error] = std::from_chars(pszText, pEnd, nValue);
    // from_chars stops at the first non-digit, so pStop != pEnd rejects trailing text such as
    // "12ms". An empty word, a sign or a leading space fails outright, and a number too big for
    // size_t reports an error. For example, "--deadline-ms 0" and "--deadline-ms 60001" both fail.
    if (error != std::errc() || pStop != pEnd || nValue == 0 || nValue > nMost)
        return std::nullopt;
    return nValue;
}

constexpr std::size_t DEADLINE_MS_MAX = 60000;
constexpr std::size_t QUEUE_MAX = 1 << 20;

}  // namespace

std::optional<GuardOptions> ParseGuardOptions(int argc, char** argv, std::string* pError)
{
    GuardOptions options;
    bool bOptionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An empty word is taken as a path, while a lone "-" falls through to unknown option.
        if (bOptionsEnd || argument.empty() || argument[0] != '-') {
            options.paths.push_back(argument);
        } else if (argument == "--") {
            bOptionsEnd = true;
        } else if (argument == "--json") {
            options.bJson = true;
        } else if (argument == "--deadline-ms" || argument == "--queue") {
            bool bDeadline = argument == "--deadline-ms";
            std::optional<std::size_t> nValue =
                i + 1 < argc ? PositiveNumber(argv[i + 1], bDeadline ? DEADLINE_MS_MAX : QUEUE_MAX) : std::nullopt;
            if (!nValue) {
                *pError = argument + " needs a whole number from 1 to " +
                          std::to_string(bDeadline ? DEADLINE_MS_MAX : QUEUE_MAX);
                return std::nullopt;
            }
            // Skips the number just consumed; an option given as the last word has no number and
            // has already failed above.
            ++i;
            if (bDeadline)
                options.deadline = std::chrono::milliseconds(*nValue);
            else
                options.nQueue = *nValue;
        } else {
            *pError = "unknown option " + argument;
            return std::nullopt;
        }
    }
    if (options.paths.empty()) {
        *pError = "no PATH to watch";
        return std::nullopt;
    }
    return options;
}
