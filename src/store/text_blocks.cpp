#include "store/text_blocks.h"

#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace tessary::store {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

// ---- TqelByteBlock ------------------------------------------------------------------------------

TqelByteBlock::TqelByteBlock(std::size_t size, bool hugePages)
    : m_size(size)
{
    if (hugePages && size >= kHugePage) {
        const std::size_t mapped = (size + kHugePage - 1) / kHugePage * kHugePage;
        void *at =
            ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at != MAP_FAILED) {
            ::madvise(at, mapped, MADV_HUGEPAGE);  // a hint; refused, the block works as well
            m_data = static_cast<char *>(at);
            m_mapped = mapped;
            return;
        }
    }
    m_data = new char[size > 0 ? size : 1];
}

TqelByteBlock::~TqelByteBlock()
{
    Free();
}

TqelByteBlock::TqelByteBlock(TqelByteBlock &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
{}

TqelByteBlock &TqelByteBlock::operator=(TqelByteBlock &&other) noexcept
{
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void TqelByteBlock::Free() noexcept
{
    if (m_mapped != 0) {
        ::munmap(m_data, m_mapped);
    } else {
        delete[] m_data;
    }
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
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

void TqelText::Borrow(std::string_view bytes)
{
    Free();
    m_data = bytes.empty() ? nullptr : bytes.data();
    m_size = bytes.size();
}

void TqelText::Clear()
{
    Free();
}

void TqelText::Free() noexcept
{
    if (m_size & kOwned) {
        delete[] m_data;
    }
    m_data = nullptr;
    m_size = 0;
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
        if (text.size() > kPiece / 4) {
            // A long text gets a block of its own instead of wasting the rest of a piece.
            auto own = std::make_shared<TqelByteBlock>(text.size());
            std::memcpy(own->Data(), text.data(), text.size());
            const std::string_view copy(own->Data(), text.size());
            m_blocks.push_back(std::move(own));
            return copy;
        }
        auto piece = std::make_shared<TqelByteBlock>(kPiece);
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
}

}  // namespace tessary::store
