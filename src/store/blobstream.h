// TqelBlobStream: a byte stream over one memo value of the table's active record.
#pragma once

#include "store/fields.h"

#include <cstddef>
#include <string>

namespace tessary::store {

class TqelCustomMemTable;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

class TqelBlobStream
{
public:
    // bmRead loads the value; bmWrite starts empty and replaces it; bmReadWrite loads it and may
    // change it. Writing requires edit or insert ("<table>: Dataset is not in edit mode.") and
    // a field that is not read-only ("Field %s is read only").
    TqelBlobStream(TField &field, TBlobStreamMode mode);
    // Closes the stream (see Close); errors at this point are swallowed.
    ~TqelBlobStream();
    TqelBlobStream(const TqelBlobStream &) = delete;
    TqelBlobStream &operator=(const TqelBlobStream &) = delete;

    std::size_t Read(void *buffer, std::size_t count);
    std::size_t Write(const void *buffer, std::size_t count);
    std::size_t Seek(std::size_t position);

    std::size_t Position() const { return m_position; }

    std::size_t Size() const { return m_data.size(); }

    void Truncate()
    {
        m_data.resize(m_position);
        m_modified = true;
    }

    const std::string &Data() const { return m_data; }

    // A modified stream hands its whole content to the field (empty content: null), which
    // marks the field changed and sends field changed. Idempotent.
    void Close();

private:
    TField &m_field;
    TqelCustomMemTable &m_table;
    TBlobStreamMode m_mode;
    std::string m_data;
    std::size_t m_position = 0;
    bool m_modified = false;
    bool m_closed = false;
};

}  // namespace tessary::store
