// The CAPS, NUM and SCRL lamps of the status bar, read from the X keyboard extension by name
// where the display is X11; elsewhere they stay unlit.
#pragma once

#include <QObject>

class QLabel;
class QTimer;

namespace tessary::app {

class KeyIndicators : public QObject
{
    Q_OBJECT

public:
    KeyIndicators(QLabel *caps, QLabel *num, QLabel *scroll, QObject *parent = nullptr);
    void refresh();

private:
    QLabel *m_caps;
    QLabel *m_num;
    QLabel *m_scroll;
    QTimer *m_timer;
};

// Whether the named indicator ("Caps Lock", "Num Lock", "Scroll Lock") is lit; false when
// it cannot be read.
bool IndicatorLit(const char *name);

}  // namespace tessary::app
