/*
 * Suggests a known name for a mistyped one. Leading dashes are stripped from both names, and every
 * known name is scored by a case-insensitive edit distance that counts a swap of neighbours as one
 * edit. The best name is accepted only within a small threshold. Failing that, the single known
 * name that the typed word begins is taken. didYouMean turns the result into a message tail.
 */
#include "Suggestion.h"

#include <algorithm>
#include <cctype>

namespace torvik::cli {
namespace {

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Edits that turn one text into the other, a swap of neighbours counting
// as one (the commonest slip after a wrong letter).
std::size_t editDistance(std::string_view a, std::string_view b)
{
    // cost[i][j] is the distance between the first i characters of a and the first j of b; the
    // table holds (|a|+1) × (|b|+1) entries.
    std::vector<std::vector<std::size_t>> cost(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        cost[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        cost[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            cost[i][j] = std::min({cost[i - 1][j] + 1, cost[i][j - 1] + 1, cost[i - 1][j - 1] + change});
            // A swap of neighbours: "ab" against "ba" reaches 1 through cost[0][0] + 1, instead of
            // 2 changes.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                cost[i][j] = std::min(cost[i][j], cost[i - 2][j - 2] + 1);
        }
    return cost[a.size()][b.size()];
}

std::string_view withoutDashes(std::string_view name)
{
    // For a name made only of dashes, npos becomes the size, so the result is empty.
    return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

} // namespace

std::optional<std::string> nearestName(std::string_view typed, const std::vector<std::string>& names)
{
    const std::string_view word = withoutDashes(typed);
    // The threshold is applied after the loop: "size" (4 letters) allows 1 edit, "frames" allows
    // 2, and a name under 3 letters must match exactly.
    const std::string* nearest = nullptr;
    std::size_t nearestDistance = 0;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(word, withoutDashes(name));
        // Strict less-than keeps the earliest of equally near names.
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = &name;
            nearestDistance = distance;
        }
    }
    // Two slips in a long name, one in a short one: more would suggest
    // names that merely share a few letters.
    if (nearest != nullptr && nearestDistance <= std::min<std::size_t>(2, withoutDashes(*nearest).size() / 3))
        return *nearest;
    const std::string* begun = nullptr;
    for (const std::string& name : names) {
        const std::string_view bare = withoutDashes(name);
        // The prefix must be at least 3 characters and the name strictly longer than it.
        if (word.size() >= 3 && bare.size() > word.size() &&
            std::equal(word.begin(), word.end(), bare.begin(), [](char a, char b) { return lower(a) == lower(b); })) {
            // A second name with the same beginning makes the guess ambiguous, so nothing is
            // suggested.
            if (begun != nullptr)
                return std::nullopt;
            begun = &name;
        }
    }
    if (begun != nullptr)
        return *begun;
    return std::nullopt;
}

std::string didYouMean(std::string_view typed, const std::vector<std::string>& names)
{
    const std::optional<std::string> nearest = nearestName(typed, names);
    // An empty string when nothing is near, so callers can append the result without a check.
    return nearest ? "; did you mean " + *nearest + "?" : std::string();
}

} // namespace torvik::cli
