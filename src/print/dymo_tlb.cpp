/*
 * Formats GUIDs and turns failed status codes into EOleSysError. The message comes from the
 * object's own description with trailing blanks and punctuation removed, otherwise from a fixed
 * table of texts, otherwise from the code in hexadecimal. OleCheck returns quietly on a status
 * that did not fail.
 */
#include "print/dymo_tlb.h"

#include <cstdio>

namespace tessary::print::Dymo_TLB {

std::string GUIDToString(const TGUID &guid)
{
    // 38 characters (braces, four dashes and 32 hex digits) plus the terminator.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.D1,
                  guid.D2, guid.D3, guid.D4[0], guid.D4[1], guid.D4[2], guid.D4[3], guid.D4[4],
                  guid.D4[5], guid.D4[6], guid.D4[7]);
    return text;
}

QString SysErrorMessage(HRESULT status)
{
    static const struct
    {
        std::uint32_t status;
        const char *text;
    } kTexts[] = {
        {0x80004001, "Not implemented"},
        {0x80004002, "No such interface supported"},
        {0x80004003, "Invalid pointer"},
        {0x80004004, "Operation aborted"},
        {0x80004005, "Unspecified error"},
        {0x80070005, "Access is denied"},
        {0x8007000E, "Not enough memory resources are available to complete this operation"},
        {0x80070057, "The parameter is incorrect"},
        {0x80040154, "Class not registered"},
        {0x800401F3, "Invalid class string"},
    };

    for (const auto &entry : kTexts) {
        // HRESULT is signed, so both sides are compared as unsigned.
        if (entry.status == static_cast<std::uint32_t>(status)) {
            return QString::fromLatin1(entry.text);
        }
    }
    return {};
}

QString OleErrorMessage(HRESULT status, const QString &description)
{
    QString text = description;
    static const QString kTrailing = QStringLiteral(".,;:!?");
    // "Failed to print. " becomes "Failed to print".
    while (!text.isEmpty() && (text.back().isSpace() || kTrailing.contains(text.back()))) {
        text.chop(1);
    }
    if (!text.isEmpty()) {
        return text;
    }
    text = SysErrorMessage(status);
    if (!text.isEmpty()) {
        return text;
    }
    // Always eight lowercase hex digits, padded with zeros.
    return QStringLiteral("OLE error %1")
        .arg(static_cast<std::uint32_t>(status), 8, 16, QLatin1Char('0'));
}

void OleCheck(HRESULT status, const IOleObject *object)
{
    if (!Failed(status)) {
        return;
    }
    // With no object the description is empty, so the table or the hex form gives the text.
    const QString description = object ? object->ErrorDescription() : QString();
    throw EOleSysError(OleErrorMessage(status, description).toStdString(), status);
}

}  // namespace tessary::print::Dymo_TLB
