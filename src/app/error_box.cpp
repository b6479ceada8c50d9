/*
 * Turns an error into the text shown in the error box, and gives the current local time as a count
 * of days since 30 December 1899 with the time of day as a fraction.
 */
#include "app/error_box.h"

#include "app/qt_text.h"
#include "app/ui_context.h"
#include "store/dataset.h"

#include <QApplication>
#include <QDateTime>

namespace tessary::app {

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > 46) {
        return message + QLatin1Char('.');
    }
    return message;
}

void ShowError(DialogRunner &dialogs, QWidget *parent, const std::exception &error)
{
    if (dynamic_cast<const store::EAbort *>(&error)) {
        return;  // a quiet abort shows nothing
    }
    dialogs.message(parent, MessageKind::Error, ErrorBoxText(toQ(error.what())));
}

void ShowUnknownError(DialogRunner &dialogs, QWidget *parent)
{
    dialogs.message(parent, MessageKind::Error, QStringLiteral("Unknown error."));
}

double NowAsDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(now.date());
    // Example: 6 a.m. is 21600000 ms, a fraction of 0.25, so 6 a.m. on 31 December 1899 gives
    // 1.25.
    const double fraction = now.time().msecsSinceStartOfDay() / 86400000.0;
    return static_cast<double>(days) + fraction;
}

}  // namespace tessary::app
