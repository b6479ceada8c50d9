// Where loaded records and their texts live. A loaded record does not own its name and notes:
// they point into blocks that the table keeps until it lets all its records go (the bytes of the
// file it was read from, and pieces that loaded names were copied into one after another). A
// text written by an edit is owned by its record. Copies of a pointing text point at the same
// bytes. The loaded records themselves are made one after another in the table's record pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tessary::store {

// A block of bytes that never moves. From 64 KB on it starts at a page of its own; from 2 MB on it
// is asked for in huge pages where the system offers them: filling a hundred megabytes then costs
// a few faults instead of thousands (a first load of 100,000 cards takes about a quarter longer
// without them).
class TqelByteBlock
{
public:
    TqelByteBlock() = default;
    // Uninitialised bytes; throws std::bad_alloc when there is no memory.
    explicit TqelByteBlock(std::size_t size);
    // The first `size` bytes of the open file `fd`, mapped for reading: the system's cached
    // copy of the file is used as it stands, with nothing allocated, cleared or copied (for a
    // large card file that is most of what a load costs). nullptr when the file cannot be
    // mapped safely (see leased_mapping.h); the caller then reads it. The bytes must not be
    // written; they stay the file's bytes of the moment of loading while the block lives, even
    // when another program writes over the file or cuts it short.
    static std::shared_ptr<TqelByteBlock> MapFile(int fd, std::size_t size);
    ~TqelByteBlock();
    TqelByteBlock(TqelByteBlock &&other) noexcept;
    TqelByteBlock &operator=(TqelByteBlock &&other) noexcept;
    TqelByteBlock(const TqelByteBlock &) = delete;
    TqelByteBlock &operator=(const TqelByteBlock &) = delete;

    char *Data() { return m_data; }

    const char *Data() const { return m_data; }

    std::size_t Size() const { return m_size; }

private:
    void Free() noexcept;

    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;  // bytes mapped for the block, 0 when it came from the heap
    int m_lease = -1;          // the leased mapping of a file, or -1
};

// A text value of a record: bytes of its own, or a view of bytes in the table's blocks.
class TqelText
{
public:
    TqelText() = default;

    ~TqelText() { Free(); }

    TqelText(const TqelText &other);
    TqelText &operator=(const TqelText &other);

    TqelText(TqelText &&other) noexcept
        : m_data(other.m_data)
        , m_size(other.m_size)
    {
        other.m_data = nullptr;
        other.m_size = 0;
    }

    TqelText &operator=(TqelText &&other) noexcept;

    std::string_view View() const { return {m_data, Size()}; }

    operator std::string_view() const { return View(); }  // NOLINT: a text reads as its bytes

    std::size_t Size() const { return m_size & ~kOwned; }

    bool Empty() const { return Size() == 0; }

    // Keeps a copy of `bytes` of its own.
    void Assign(std::string_view bytes);

    // Points at `bytes`, which the table keeps for as long as it keeps this record.
    void Borrow(std::string_view bytes)
    {
        Free();
        m_data = bytes.empty() ? nullptr : bytes.data();
        m_size = bytes.size();
    }

    void Clear();

private:
    static constexpr std::size_t kOwned = ~(~std::size_t{0} >> 1);  // the top bit of m_size

    void Free() noexcept
    {
        if (m_size & kOwned) {
            delete[] m_data;
        }
        m_data = nullptr;
        m_size = 0;
    }

    const char *m_data = nullptr;
    std::size_t m_size = 0;
};

// The blocks a table's loaded records point into.
class TqelTextBlocks
{
public:
    // Keeps a block whose bytes loaded records point at (shared with the reader that filled it).
    void Keep(std::shared_ptr<TqelByteBlock> block);
    // A copy of `text` that stays put while the blocks are kept. Copies follow one another in
    // large pieces, so texts copied together lie together in memory.
    std::string_view Copy(std::string_view text);
    // Lets the kept block that starts at `data` go again; nothing may point into it.
    void Release(const char *data);
    // Lets every block go; only when no record points into them any more.
    void Clear();

private:
    std::vector<std::shared_ptr<TqelByteBlock>> m_blocks;
    char *m_free = nullptr;  // the unused end of the last piece
    std::size_t m_left = 0;
    std::size_t m_lastPiece = 0;  // the size of the last piece, 0 before the first
};

// Room for records of one size, taken one after another from growing pieces; a record let go
// leaves its room to the next one made. The pieces go only when no record lives in them.
class TqelRecordPool
{
public:
    TqelRecordPool() = default;

    ~TqelRecordPool() { Clear(); }

    TqelRecordPool(const TqelRecordPool &) = delete;
    TqelRecordPool &operator=(const TqelRecordPool &) = delete;

    // Room for `size` bytes, or nullptr when the pool holds records of another size.
    void *Allocate(std::size_t size);
    void Release(void *room) noexcept;
    // Lets every piece go; only when no record lives in them.
    void Clear();

private:
    std::vector<TqelByteBlock> m_pieces;
    std::size_t m_size = 0;  // of every room, once the first is made
    char *m_next = nullptr;  // the unused end of the last piece
    std::size_t m_left = 0;
    void *m_free = nullptr;  // rooms let go, each holding the next one's address
};

}  // namespace tessary::store
