// Texts that point into kept blocks or own their bytes, and the room records are made in.
#include "store/text_blocks.h"

#include "store/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace tessary::store {
namespace {

TEST(TextTest, CopiesOfOwnedTextsOwnTheirBytesAndCopiesOfViewsPointAlong)
{
    std::string kept = "kept bytes";
    TqelText view;
    view.Borrow(kept);
    TqelText owned;
    owned.Assign("own bytes");

    TqelText viewCopy = view;
    TqelText ownedCopy = owned;
    EXPECT_EQ(viewCopy.View().data(), kept.data()) << "a view is not copied";
    EXPECT_NE(ownedCopy.View().data(), owned.View().data()) << "owned bytes are";
    owned.Assign("changed");
    EXPECT_EQ(ownedCopy.View(), "own bytes");

    // Assigning a text its own bytes, or a view of them, leaves it whole.
    owned.Assign(owned.View());
    EXPECT_EQ(owned.View(), "changed");
    ownedCopy = std::move(owned);
    EXPECT_EQ(ownedCopy.View(), "changed");
    EXPECT_TRUE(owned.Empty());  // NOLINT: moved from on purpose
    view.Assign("");
    EXPECT_TRUE(view.Empty());
}

TEST(TextBlocksTest, CopiesStayPutAndLieTogether)
{
    TqelTextBlocks blocks;
    const std::string_view first = blocks.Copy("Smith, Ann");
    const std::string_view second = blocks.Copy("Jones, Bob");
    EXPECT_EQ(second.data(), first.data() + first.size()) << "one after another";
    const std::string longText(200000, 'x');
    const std::string_view copied = blocks.Copy(longText);
    for (int i = 0; i < 20000; ++i) {
        blocks.Copy("a name that fills the pieces");
    }
    EXPECT_EQ(first, "Smith, Ann");
    EXPECT_EQ(copied, longText);
    EXPECT_TRUE(blocks.Copy("").empty());
}

TEST(ByteBlockTest, ALongBlockLetGoLendsItsMemoryToTheNextOfAboutItsSize)
{
    constexpr std::size_t kSize = std::size_t{6} << 20;
    const char *first = nullptr;
    {
        TqelByteBlock block(kSize);
        std::memset(block.Data(), 'x', kSize);
        first = block.Data();
    }
    {
        TqelByteBlock small(kSize / 3);  // would hold far more than it needs: not lent
        EXPECT_NE(small.Data(), first);
    }
    TqelByteBlock again(kSize - 1000);
    EXPECT_EQ(again.Data(), first);
    EXPECT_EQ(again.Size(), kSize - 1000);
    std::memset(again.Data(), 'y', again.Size());  // all of it is there to write
    TqelByteBlock other(kSize);                    // the memory is taken: a mapping of its own
    EXPECT_NE(other.Data(), first);
}

TEST(RecordPoolTest, RecordsGiveTheirRoomBackToWhereTheyCameFrom)
{
    TqelRecordPool pool;
    auto a = std::unique_ptr<TqelRecord>(new (pool) TqelRecord(5));
    auto b = std::unique_ptr<TqelRecord>(new (pool) TqelRecord(5));
    auto heap = std::make_unique<TqelRecord>(5);
    a->Values[1].Text.Assign("owned, freed with the record");
    TqelRecord *room = a.get();
    a.reset();
    auto c = std::unique_ptr<TqelRecord>(new (pool) TqelRecord(5));
    EXPECT_EQ(c.get(), room) << "the room left is taken first";
    EXPECT_TRUE(c->Values[1].Text.Empty());
    // More fields than a record holds inside: the values go to the heap, the record stays.
    auto wide = std::unique_ptr<TqelRecord>(new (pool) TqelRecord(40));
    wide->Values[39].Int = 7;
    EXPECT_EQ(wide->Values.size(), 40u);
    wide->Values[1].Text.Assign("kept");
    wide->Values.resize(2);
    EXPECT_EQ(wide->Values.size(), 2u);
    EXPECT_EQ(&wide->Values[1], &wide->Values.Inside(1)) << "a count that fits is held inside";
    EXPECT_EQ(wide->Values[1].Text.View(), "kept");
    c.reset();
    b.reset();
    wide.reset();
    heap.reset();
    pool.Clear();
}

}  // namespace
}  // namespace tessary::store
