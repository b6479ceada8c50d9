/*
 * Forwards each loading operation unchanged to the wrapped table. Stream formats reach these table
 * members through this class rather than through the table's public interface.
 */
#include "file/table_services.h"

#include "store/memtable.h"

namespace tessary::file {

void TqelTableServices::SetLoadingMode(bool on)
{
    m_table.SetLoadingMode(on);
}

void TqelTableServices::SetRecordOverride(store::TqelRecord *record)
{
    m_table.SetRecordOverride(record);
}

void TqelTableServices::ResetAutoIncCounter()
{
    m_table.ResetAutoIncCounter();
}

void TqelTableServices::ReplaceTableDefinition(const std::vector<store::TFieldDescription> &fields)
{
    m_table.ReplaceTableDefinition(fields);
}

void TqelTableServices::AfterLoading()
{
    m_table.AfterLoading();
}

}  // namespace tessary::file
