// A path as the names a walk opens one at a time.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace win {

// Puts the names of path (its parts between '/', empty ones left out) in
// front of names, in their order: a link's target before what followed it.
inline void PushNamesFront(std::deque<std::string>& names, std::string_view path)
{
    std::deque<std::string> front;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            front.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.begin(), front.begin(), front.end());
}

}  // namespace win
