// Dymo_TLB: the declarations through which the program drives the label software. They keep the
// shape of the automation objects the program talks to: two interfaces with one operation each,
// status codes (negative for failure), a result delivered through an output argument that the
// program never reads, identifiers, and a factory that creates an object by its ProgID.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessary::print::Dymo_TLB {

using HRESULT = std::int32_t;
using WordBool = std::int16_t;  // -1 true, 0 false

inline constexpr HRESULT S_OK = 0;
inline constexpr WordBool kTrue = -1;
inline constexpr WordBool kFalse = 0;

// Status codes the program and the stand-in use.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);

inline bool Failed(HRESULT status)
{
    return status < 0;
}

struct TGUID
{
    std::uint32_t D1;
    std::uint16_t D2;
    std::uint16_t D3;
    std::uint8_t D4[8];

    friend bool operator==(const TGUID &a, const TGUID &b)
    {
        if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            if (a.D4[i] != b.D4[i]) {
                return false;
            }
        }
        return true;
    }
};

inline constexpr const char *kProgID_DymoAddIn = "Dymo.DymoAddIn";
inline constexpr const char *kProgID_DymoLabels = "Dymo.DymoLabels";
// The text object of the current label that receives the mailing address.
inline constexpr const char *kAddressObjectName = "Address";

// {09DAFAE1-8EB0-11D2-8E5D-00A02415E90F}
inline constexpr TGUID IID_IDymoAddIn = {
    0x09DAFAE1, 0x8EB0, 0x11D2, {0x8E, 0x5D, 0x00, 0xA0, 0x24, 0x15, 0xE9, 0x0F}};
// {3AAD7660-8F83-11D2-8E5D-00A02415E90F}
inline constexpr TGUID IID_IDymoLabels = {
    0x3AAD7660, 0x8F83, 0x11D2, {0x8E, 0x5D, 0x00, 0xA0, 0x24, 0x15, 0xE9, 0x0F}};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal digits.
std::string GUIDToString(const TGUID &guid);

// An object of the label software. Objects live as long as someone holds them.
class IOleObject : public std::enable_shared_from_this<IOleObject>
{
public:
    virtual ~IOleObject() = default;
    // The interface with this identifier, or null when the object does not support it.
    virtual std::shared_ptr<IOleObject> QueryInterface(const TGUID &iid) = 0;

    // The description of the last failed call on this object; empty when it gave none.
    virtual QString ErrorDescription() const { return {}; }
};

// Prints the label the label software currently holds.
class IDymoAddIn : public IOleObject
{
public:
    // Prints `copies` copies of the current label; with `showDialog` true the printer dialog is
    // shown first, and cancelling it is success with nothing printed.
    virtual HRESULT PrintLabel(std::int32_t copies, std::int32_t showDialog, WordBool &result) = 0;
};

// The objects of the current label.
class IDymoLabels : public IOleObject
{
public:
    // Sets the text of the object with that name on the current label; after success the
    // object shows the text.
    virtual HRESULT SetObjectText(const QString &objectName,
                                  const QString &text,
                                  WordBool &result) = 0;
};

// Creates the objects of the label software by their ProgIDs.
class IOleObjectFactory
{
public:
    virtual ~IOleObjectFactory() = default;
    // The new object; throws EOleSysError when the ProgID is not known or the object cannot be
    // created.
    virtual std::shared_ptr<IOleObject> CreateOleObject(const QString &progId) = 0;
};

// A failure reported by the label software; the message follows the rule of OleCheck.
class EOleSysError : public std::runtime_error
{
public:
    EOleSysError(const std::string &message, HRESULT errorCode)
        : std::runtime_error(message)
        , ErrorCode(errorCode)
    {}

    HRESULT ErrorCode;
};

// The message for a failed status: the object's description without trailing punctuation;
// else the system's text for the status; else "OLE error %.8x".
QString OleErrorMessage(HRESULT status, const QString &description);

// The system's text for a status code without a final full stop; empty when it has none.
QString SysErrorMessage(HRESULT status);

// Throws EOleSysError when the status is a failure; `object` may give a description.
void OleCheck(HRESULT status, const IOleObject *object = nullptr);

// Creates the object by ProgID and asks it for the interface; throws EOleSysError on failure.
template <typename Interface>
std::shared_ptr<Interface> CreateComObject(IOleObjectFactory &factory,
                                           const QString &progId,
                                           const TGUID &iid)
{
    const std::shared_ptr<IOleObject> object = factory.CreateOleObject(progId);
    if (!object) {
        OleCheck(CO_E_CLASSSTRING);
    }
    auto typed = std::dynamic_pointer_cast<Interface>(object->QueryInterface(iid));
    if (!typed) {
        OleCheck(E_NOINTERFACE);
    }
    return typed;
}

}  // namespace tessary::print::Dymo_TLB
