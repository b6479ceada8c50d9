// The dataset base: states, events, data links (notifications to the views) and field objects.
// The table engine derives from it and supplies the records.
#pragma once

#include "store/fields.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessary::store {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsFilter };

enum TDataEvent {
    deFieldChange,      // info: the TField written
    deRecordChange,     // an edit began
    deDataSetChange,    // reload everything shown
    deDataSetScroll,    // info: the distance moved
    deUpdateRecord,     // editors write their pending text into their fields
    deCheckBrowseMode,  // a view may finish input of its own
    deUpdateState,      // the state changed
    deFocusControl,     // info: the TField whose editor takes the focus
};

// A view attached to the table. Views run synchronously inside the operation and may call back.
class TDataLink
{
public:
    virtual ~TDataLink() = default;
    virtual void DataEvent(TDataEvent event, std::intptr_t info) = 0;
};

enum class TDataAction { daFail, daAbort, daRetry };

// Thrown by an operation that a handler aborted quietly (daAbort).
class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

using TDataSetNotifyEvent = std::function<void(class TDataSet &)>;
using TDataSetErrorEvent = std::function<void(TDataSet &, const std::exception &, TDataAction &)>;

// A key value for locate: null, integer, float, text, or an array of values.
class TVariant
{
public:
    TVariant() = default;

    TVariant(std::int64_t v)
        : m_value(v)
    {}

    TVariant(int v)
        : m_value(std::int64_t{v})
    {}

    TVariant(double v)
        : m_value(v)
    {}

    TVariant(std::string v)
        : m_value(std::move(v))
    {}

    TVariant(const char *v)
        : m_value(std::string(v))
    {}

    static TVariant Array(std::vector<TVariant> items, int dimensions = 1);

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }

    bool IsArray() const { return std::holds_alternative<std::vector<TVariant>>(m_value); }

    int Dimensions() const { return IsArray() ? m_dimensions : 0; }

    const std::vector<TVariant> &Items() const { return std::get<std::vector<TVariant>>(m_value); }

    bool IsText() const { return std::holds_alternative<std::string>(m_value); }

    bool IsInteger() const { return std::holds_alternative<std::int64_t>(m_value); }

    bool IsFloat() const { return std::holds_alternative<double>(m_value); }

    const std::string &Text() const { return std::get<std::string>(m_value); }

    std::int64_t Integer() const { return std::get<std::int64_t>(m_value); }

    double Float() const { return std::get<double>(m_value); }

private:
    std::variant<std::monostate, std::int64_t, double, std::string, std::vector<TVariant>> m_value;
    int m_dimensions = 1;
};

class TDataSet
{
public:
    explicit TDataSet(std::string name = {})
        : Name(std::move(name))
    {}

    virtual ~TDataSet() = default;
    TDataSet(const TDataSet &) = delete;
    TDataSet &operator=(const TDataSet &) = delete;

    std::string Name;  // the component name, used as the prefix of dataset errors

    TDataSetState State() const { return m_state; }

    bool Active() const { return m_state != dsInactive; }

    // True when a field of the edit buffer was written since the edit or insert began.
    bool Modified() const { return m_modified; }

    // Field definitions (used when the table opens without field objects of its own).
    std::vector<TFieldDef> FieldDefs;

    const std::vector<std::unique_ptr<TField>> &Fields() const { return m_fields; }

    TField &Field(int index) const { return *m_fields.at(static_cast<std::size_t>(index)); }

    // Case-insensitive; nullptr when no field has the name.
    TField *FindField(std::string_view name) const;
    // Throws EDatabaseError "<Name>: Field '%s' not found".
    TField &FieldByName(std::string_view name) const;

    // Data links; a link must detach before it is destroyed.
    void AttachLink(TDataLink *link);
    void DetachLink(TDataLink *link);
    // Holds back notifications until the matching EnableControls; then sends state changed when
    // the state differs and table changed when the table is open.
    void DisableControls();
    void EnableControls();

    bool ControlsDisabled() const { return m_disableCount > 0; }

    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost,
        BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
        OnNewRecord;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

    // "<Name>: <message>" as an EDatabaseError.
    [[noreturn]] void DatabaseError(const std::string &message) const;

    // Field access of the active record, for the field objects.
    virtual bool FieldIsNull(const TField &field) const = 0;
    virtual std::string_view FieldText(const TField &field) const = 0;
    virtual std::int32_t FieldInteger(const TField &field) const = 0;
    virtual double FieldMSecs(const TField &field) const = 0;
    virtual void WriteFieldText(const TField &field, std::string_view text) = 0;
    virtual void WriteFieldInteger(const TField &field, std::int32_t value) = 0;
    virtual void WriteFieldMSecs(const TField &field, double msecs) = 0;
    virtual void ClearField(const TField &field) = 0;

protected:
    void DataEvent(TDataEvent event, std::intptr_t info = 0);
    // Clears the modified flag; sends state changed when the state differs.
    void SetState(TDataSetState state);

    void Fire(const TDataSetNotifyEvent &event)
    {
        if (event)
            event(*this);
    }

    void CreateFieldsFromDefs();

    void DestroyFields() { m_fields.clear(); }

    void AdoptFields(std::vector<std::unique_ptr<TField>> fields) { m_fields = std::move(fields); }

    TDataSetState m_state = dsInactive;
    bool m_modified = false;

private:
    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<TDataLink *> m_links;
    int m_disableCount = 0;
    TDataSetState m_disabledState = dsInactive;
};

}  // namespace tessary::store
