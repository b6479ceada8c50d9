#include "store/text_blocks.h"

#include "store/leased_mapping.h"
#include "store/record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
// GCC says it builds with AddressSanitizer through __SANITIZE_ADDRESS__, clang (the fuzz targets)
// only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TESSARY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARY_ASAN 1
#endif
#endif
#if defined(TESSARY_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define TESSARY_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define TESSARY_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
// The leak checker looks for pointers in the heap, not in memory mapped by hand: the records in
// a pool piece hold their own texts.
#define TESSARY_HOLDS_POINTERS(at, size) __lsan_register_root_region(at, size)
#define TESSARY_HOLDS_NO_POINTERS(at, size) __lsan_unregister_root_region(at, size)
#else
#define TESSARY_POISON(at, size) ((void)(at), (void)(size))
#define TESSARY_UNPOISON(at, size) ((void)(at), (void)(size))
#define TESSARY_HOLDS_POINTERS(at, size) ((void)(at), (void)(size))
#define TESSARY_HOLDS_NO_POINTERS(at, size) ((void)(at), (void)(size))
#endif
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace tessary::store {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;
// From this size on a block is mapped, so that it starts at a page and a long one can be given
// huge pages.
constexpr std::size_t kMappedBlock = 64 * 1024;

// The pieces of text blocks and record pools grow from 64 KB to 4 MB, doubling: a small table
// takes little memory, a large one few pieces.
std::size_t NextPiece(std::size_t last)
{
    constexpr std::size_t kFirstPiece = 64 * 1024;
    constexpr std::size_t kLastPiece = 4 * 1024 * 1024;
    return last == 0 ? kFirstPiece : std::min(kLastPiece, last * 2);
}

}  // namespace

// ---- TqelByteBlock ------------------------------------------------------------------------------

TqelByteBlock::TqelByteBlock(std::size_t size)
    : m_size(size)
{
    if (size >= kMappedBlock) {
        const std::size_t unit = size >= kHugePage ? kHugePage : kSmallPage;
        const std::size_t mapped = (size + unit - 1) / unit * unit;
        void *at =
            ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at != MAP_FAILED) {
            if (unit == kHugePage) {
                ::madvise(at, mapped, MADV_HUGEPAGE);  // a hint; refused, the block works as well
            }
            m_data = static_cast<char *>(at);
            m_mapped = mapped;
            return;
        }
    }
    m_data = new char[size > 0 ? size : 1];
}

std::shared_ptr<TqelByteBlock> TqelByteBlock::MapFile(int fd, std::size_t size)
{
    char *data = nullptr;
    const int lease = leased::Map(fd, size, data);
    if (lease < 0) {
        return nullptr;
    }
    auto block = std::make_shared<TqelByteBlock>();
    block->m_data = data;
    block->m_size = size;
    block->m_lease = lease;
    return block;
}

TqelByteBlock::~TqelByteBlock()
{
    Free();
}

TqelByteBlock::TqelByteBlock(TqelByteBlock &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
    , m_lease(std::exchange(other.m_lease, -1))
{}

TqelByteBlock &TqelByteBlock::operator=(TqelByteBlock &&other) noexcept
{
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
        m_lease = std::exchange(other.m_lease, -1);
    }
    return *this;
}

void TqelByteBlock::Free() noexcept
{
    if (m_lease >= 0) {
        leased::Unmap(m_lease);
    } else if (m_mapped != 0) {
        ::munmap(m_data, m_mapped);
    } else {
        delete[] m_data;
    }
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
    m_lease = -1;
}

// ---- TqelText -----------------------------------------------------------------------------------

TqelText::TqelText(const TqelText &other)
{
    if (other.m_size & kOwned) {
        Assign(other.View());
    } else {
        m_data = other.m_data;
        m_size = other.m_size;
    }
}

TqelText &TqelText::operator=(const TqelText &other)
{
    if (this != &other) {
        if (other.m_size & kOwned) {
            Assign(other.View());
        } else {
            Borrow(other.View());
        }
    }
    return *this;
}

TqelText &TqelText::operator=(TqelText &&other) noexcept
{
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void TqelText::Assign(std::string_view bytes)
{
    if (bytes.empty()) {
        Clear();
        return;
    }
    char *copy = new char[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    Free();
    m_data = copy;
    m_size = bytes.size() | kOwned;
}

void TqelText::Clear()
{
    Free();
}

// ---- TqelTextBlocks -----------------------------------------------------------------------------

void TqelTextBlocks::Keep(std::shared_ptr<TqelByteBlock> block)
{
    m_blocks.push_back(std::move(block));
}

std::string_view TqelTextBlocks::Copy(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    if (text.size() > m_left) {
        const std::size_t pieceSize = NextPiece(m_lastPiece);
        if (text.size() > pieceSize / 4) {
            // A long text gets a block of its own instead of wasting the rest of a piece.
            auto own = std::make_shared<TqelByteBlock>(text.size());
            std::memcpy(own->Data(), text.data(), text.size());
            const std::string_view copy(own->Data(), text.size());
            m_blocks.push_back(std::move(own));
            return copy;
        }
        auto piece = std::make_shared<TqelByteBlock>(pieceSize);
        m_lastPiece = pieceSize;
        m_blocks.push_back(piece);
        m_free = piece->Data();
        m_left = piece->Size();
    }
    std::memcpy(m_free, text.data(), text.size());
    const std::string_view copy(m_free, text.size());
    m_free += text.size();
    m_left -= text.size();
    return copy;
}

void TqelTextBlocks::Release(const char *data)
{
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
        if ((*it)->Data() == data) {
            if (m_free >= data && m_free <= data + (*it)->Size()) {
                m_free = nullptr;
                m_left = 0;
            }
            m_blocks.erase(it);
            return;
        }
    }
}

void TqelTextBlocks::Clear()
{
    m_blocks.clear();
    m_free = nullptr;
    m_left = 0;
    m_lastPiece = 0;
}

// ---- TqelRecordPool -----------------------------------------------------------------------------

void *TqelRecordPool::Allocate(std::size_t size)
{
    // Rooms keep the alignment of a pointer, which is all a record needs (checked below).
    constexpr std::size_t kAlign = alignof(void *);
    const std::size_t room = (std::max(size, sizeof(void *)) + kAlign - 1) / kAlign * kAlign;
    if (m_size == 0) {
        m_size = room;
    } else if (room != m_size) {
        return nullptr;
    }
    if (m_free) {
        void *taken = m_free;
        TESSARY_UNPOISON(taken, m_size);
        m_free = *static_cast<void **>(taken);
        return taken;
    }
    if (m_left < m_size) {
        const std::size_t pieceSize =
            std::max(m_size, NextPiece(m_pieces.empty() ? 0 : m_pieces.back().Size()));
        m_pieces.emplace_back(pieceSize);
        m_next = m_pieces.back().Data();
        m_left = pieceSize;
        TESSARY_HOLDS_POINTERS(m_next, m_left);
        TESSARY_POISON(m_next, m_left);  // unpoisoned room by room as it is handed out
    }
    void *taken = m_next;
    TESSARY_UNPOISON(taken, m_size);
    m_next += m_size;
    m_left -= m_size;
    return taken;
}

void TqelRecordPool::Release(void *room) noexcept
{
    *static_cast<void **>(room) = m_free;
    m_free = room;
    // The link stays readable; the rest of the room is off limits until handed out again.
    TESSARY_POISON(static_cast<char *>(room) + sizeof(void *), m_size - sizeof(void *));
}

void TqelRecordPool::Clear()
{
    for (TqelByteBlock &piece : m_pieces) {
        TESSARY_UNPOISON(piece.Data(), piece.Size());
        TESSARY_HOLDS_NO_POINTERS(piece.Data(), piece.Size());
    }
    m_pieces.clear();
    m_next = nullptr;
    m_left = 0;
    m_free = nullptr;
}

// ---- Where a record lives -----------------------------------------------------------------------

namespace {

// Each record's room starts with the pool it came from (nullptr: the heap), kept at the
// alignment of anything the record holds.
constexpr std::size_t kRoomHeader = alignof(TqelRecord);
static_assert(kRoomHeader >= sizeof(TqelRecordPool *) && kRoomHeader % alignof(void *) == 0 &&
              alignof(TqelRecord) <= alignof(void *));

void *AfterHeader(void *room, TqelRecordPool *pool)
{
    *static_cast<TqelRecordPool **>(room) = pool;
    return static_cast<char *>(room) + kRoomHeader;
}

}  // namespace

void *TqelRecord::operator new(std::size_t size)
{
    return AfterHeader(::operator new(size + kRoomHeader), nullptr);
}

void *TqelRecord::operator new(std::size_t size, TqelRecordPool &pool)
{
    if (void *room = pool.Allocate(size + kRoomHeader)) {
        return AfterHeader(room, &pool);
    }
    return TqelRecord::operator new(size);
}

void TqelRecord::operator delete(void *record) noexcept
{
    if (!record) {
        return;
    }
    void *room = static_cast<char *>(record) - kRoomHeader;
    if (TqelRecordPool *pool = *static_cast<TqelRecordPool **>(room)) {
        pool->Release(room);
    } else {
        ::operator delete(room);
    }
}

void TqelRecord::operator delete(void *record, TqelRecordPool &) noexcept
{
    TqelRecord::operator delete(record);
}

}  // namespace tessary::store
