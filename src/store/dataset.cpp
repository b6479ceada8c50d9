/*
 * Implements the dataset base: field lookup by case-insensitive name, errors prefixed with the
 * dataset's name, and notification of attached links. DisableControls and EnableControls hold
 * notifications back in nested pairs, and SetState sends one when the state changes.
 */
#include "store/dataset.h"

#include "store/errors.h"
#include "store/text.h"

#include <algorithm>

namespace tessary::store {

TVariant TVariant::Array(std::vector<TVariant> items, int dimensions)
{
    TVariant v;
    v.m_value = std::move(items);
    v.m_dimensions = dimensions;
    return v;
}

TField *TDataSet::FindField(std::string_view name) const
{
    for (const auto &field : m_fields) {
        // The first field whose name matches wins.
        if (SameTextAscii(field->FieldName(), name)) {
            return field.get();
        }
    }
    return nullptr;
}

TField &TDataSet::FieldByName(std::string_view name) const
{
    TField *field = FindField(name);
    if (!field) {
        DatabaseError("Field '" + std::string(name) + "' not found");
    }
    return *field;
}

void TDataSet::DatabaseError(const std::string &message) const
{
    // With an empty Name the message goes out bare; a Name of Cards gives "Cards: <message>".
    throw EDatabaseError(Name.empty() ? message : Name + ": " + message);
}

void TDataSet::AttachLink(TDataLink *link)
{
    // Attaching the same link twice keeps one entry; DetachLink removes every entry of it.
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) {
        m_links.push_back(link);
    }
}

void TDataSet::DetachLink(TDataLink *link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void TDataSet::DisableControls()
{
    if (m_disableCount++ == 0) {
        // Only the outermost call records the state, for EnableControls to compare against.
        m_disabledState = m_state;
    }
}

void TDataSet::EnableControls()
{
    // An unmatched call at zero does nothing; after two DisableControls calls, only the second
    // EnableControls sends events.
    if (m_disableCount == 0 || --m_disableCount > 0) {
        return;
    }
    if (m_state != m_disabledState) {
        DataEvent(deUpdateState);
    }
    if (m_state != dsInactive) {
        DataEvent(deDataSetChange);
    }
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info)
{
    // Nothing is sent while in dsFilter either, not only while controls are disabled.
    if (m_disableCount > 0 || m_state == dsFilter) {
        return;
    }
    // A view may detach (or attach another) while it is notified.
    const std::vector<TDataLink *> links = m_links;
    for (TDataLink *link : links) {
        // A link detached by an earlier link's handler is skipped; one attached during the loop
        // first hears the next event.
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end()) {
            link->DataEvent(event, info);
        }
    }
}

void TDataSet::SetState(TDataSetState state)
{
    // The modified flag is cleared even when the state stays the same.
    m_modified = false;
    if (m_state != state) {
        m_state = state;
        DataEvent(deUpdateState);
    }
}

void TDataSet::CreateFieldsFromDefs()
{
    m_fields.clear();
    int index = 0;
    for (const TFieldDef &def : FieldDefs) {
        // Each field gets its position among the definitions as its index.
        m_fields.push_back(CreateField(*this, def, index++));
    }
}

}  // namespace tessary::store
