// The cards that the saving child writes in its save number `generation`, so that the kill test
// can tell a whole save from a damaged one: every save has its own number of cards, and each
// card carries the save's number in its name and in its notes.
#pragma once

#include <string>
#include <vector>

namespace tessary::reliability {

struct KillCard
{
    std::string name;
    std::string notes;
};

inline std::vector<KillCard> CardsOfGeneration(int generation)
{
    std::vector<KillCard> cards;
    const int count = 20 + (generation * 7) % 41;
    for (int i = 0; i < count; ++i) {
        const std::string name = "g" + std::to_string(generation) + "-" + std::to_string(i);
        cards.push_back(
            {name, std::string(1500 + i * 13, static_cast<char>('a' + i % 26)) + "\r\n" + name});
    }
    return cards;
}

// The save number in a card name "g<n>-<i>"; -1 when the name is not one of those.
inline int GenerationOfName(const std::string &name)
{
    if (name.size() < 4 || name[0] != 'g') {
        return -1;
    }
    const auto dash = name.find('-');
    if (dash == std::string::npos || dash == 1) {
        return -1;
    }
    try {
        return std::stoi(name.substr(1, dash - 1));
    } catch (...) {
        return -1;
    }
}

}  // namespace tessary::reliability
