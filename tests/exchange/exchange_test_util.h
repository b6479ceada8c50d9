// Helpers of the exchange tests: sample files, reading a text as cards.
#pragma once

#include "exchange/card_transfer.h"
#include "exchange/contact.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessary::exchange::testing {

inline constexpr double kNow = 46000.25;

inline std::string ReadSample(const std::string &name)
{
    std::ifstream in(std::string(TESSARY_SAMPLES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every contact of the text as the card it becomes.
inline std::vector<CardValues> Cards(Format format,
                                     std::string bytes,
                                     std::vector<ReadProblem> *problems = nullptr)
{
    ReadResult read = ReadAll(format, std::move(bytes));
    if (problems) {
        *problems = read.problems;
    } else {
        for (const ReadProblem &p : read.problems) {
            ADD_FAILURE() << "unexpected problem: " << p.describe(format);
        }
    }
    std::vector<CardValues> cards;
    for (const Contact &c : read.contacts) {
        cards.push_back(ContactToCard(c, kNow));
    }
    return cards;
}

}  // namespace tessary::exchange::testing
