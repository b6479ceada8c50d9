// The history's texts: a snapshot near an earlier one keeps only what differs, and reads back,
// compares and measures as the whole text would.
#include "commands/history_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::commands {
namespace {

TEST(HistoryTextTest, ANearTextKeepsOnlyWhatDiffers)
{
    const std::string base(HistoryText::kShareFrom * 2, 'a');
    const HistoryText whole(base);

    static const struct
    {
        const char *what;
        std::string text;
        std::size_t ownBytes;  // what the snapshot holds of its own
    } kCases[] = {
        {"same", base, base.size()},  // the earlier snapshot itself
        {"typed at the end", base + "xyz", 3},
        {"typed at the start", "xyz" + base, 3},
        {"replaced inside", base.substr(0, 10) + "b" + base.substr(11), 1},
        {"cut inside", base.substr(0, 10) + base.substr(20), 0},
        {"mostly new", std::string(base.size(), 'c'), base.size()},
        {"small", "abc", 3},
        {"empty", "", 0},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        const HistoryText near = HistoryText::Near(whole, c.text);
        EXPECT_TRUE(near.str() == c.text);
        EXPECT_EQ(near.size(), c.text.size());
        EXPECT_TRUE(near.equals(c.text));
        EXPECT_TRUE(near == HistoryText(c.text));
        EXPECT_EQ(near == whole, c.text == base);
        EXPECT_EQ(near.ownBytes(), c.ownBytes);

        // A snapshot near a near one shares the same buffer and still reads back whole.
        const std::string next = c.text + "!";
        const HistoryText after = HistoryText::Near(near, next);
        EXPECT_TRUE(after.str() == next);
        EXPECT_FALSE(after == near);
    }
}

}  // namespace
}  // namespace tessary::commands
