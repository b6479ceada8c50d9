/*
 * Gives a byte stream over one field's text: the constructor checks that writing is allowed and
 * copies the current text into a private string, Read, Write, Seek and Truncate work only on that
 * copy and its position, and Close hands the copy back to the table once, only when something was
 * written.
 */
#include "store/blobstream.h"

#include "store/errors.h"
#include "store/memtable.h"

#include <algorithm>
#include <cstring>

namespace tessary::store {

TqelBlobStream::TqelBlobStream(TField &field, TBlobStreamMode mode)
    : m_field(field)
    , m_table(static_cast<TqelCustomMemTable &>(field.DataSet()))
    , m_mode(mode)
{
    if (mode != bmRead) {
        const TDataSetState state = m_table.State();
        // DatabaseError throws, so no stream is made when the state check fails.
        if (state != dsEdit && state != dsInsert && state != dsFilter) {
            m_table.DatabaseError("Dataset is not in edit mode.");
        }
        // A read-only field may still be written while the table is in loading mode.
        if (field.ReadOnly && !m_table.LoadingMode()) {
            throw EDatabaseError("Field " + field.DisplayName() + " is read only");
        }
    }
    if (mode != bmWrite) {
        m_data = std::string(field.TextView());
    }
}

TqelBlobStream::~TqelBlobStream()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; callers that care call Close() themselves.
    }
}

std::size_t TqelBlobStream::Read(void *buffer, std::size_t count)
{
    // The inner min keeps the subtraction from wrapping; with 10 bytes at position 7, a request
    // for 5 returns 3.
    const std::size_t n = std::min(count, m_data.size() - std::min(m_position, m_data.size()));
    if (n > 0) {
        std::memcpy(buffer, m_data.data() + m_position, n);
    }
    m_position += n;
    return n;
}

std::size_t TqelBlobStream::Write(const void *buffer, std::size_t count)
{
    if (m_mode == bmRead || m_closed) {
        return 0;
    }
    if (m_position + count > m_data.size()) {
        m_data.resize(m_position + count);
    }
    if (count > 0) {
        std::memcpy(m_data.data() + m_position, buffer, count);
    }
    m_position += count;
    m_modified = true;
    return count;
}

std::size_t TqelBlobStream::Seek(std::size_t position)
{
    m_position = std::min(position, m_data.size());
    return m_position;
}

void TqelBlobStream::Close()
{
    if (m_closed) {
        return;
    }
    // Marked closed before the write-back, so if WriteFieldText throws, neither a later Close nor
    // the destructor tries again.
    m_closed = true;
    if (m_modified) {
        m_table.WriteFieldText(m_field, m_data);
    }
}

}  // namespace tessary::store
