#include "ui/did_you_mean.h"

#include <algorithm>
#include <vector>

namespace {

// Longer words than any option are no slip of one: the table stays small.
constexpr std::size_t MAX_WORD = 64;

// The optimal string alignment distance between a and b.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string NearestWord(const std::string& word, std::span<const char* const> candidates)
{
    if (word.size() > MAX_WORD)
        return std::string();
    // One slip in a short word, two in a longer one, never half the word.
    std::size_t nAllowed = std::min<std::size_t>(2, std::max<std::size_t>(1, word.size() / 4));
    std::string nearest;
    std::size_t nBest = nAllowed + 1;
    bool bTied = false;
    for (const char* candidate : candidates) {
        std::size_t nDistance = EditDistance(word, candidate);
        if (nDistance < nBest) {
            nBest = nDistance;
            nearest = candidate;
            bTied = false;
        } else if (nDistance == nBest) {
            bTied = true;
        }
    }
    return bTied || nBest == 0 ? std::string() : nearest;
}

std::string DidYouMean(const std::string& word, std::span<const char* const> candidates)
{
    std::string nearest = NearestWord(word, candidates);
    return nearest.empty() ? std::string() : "; did you mean '" + nearest + "'?";
}
