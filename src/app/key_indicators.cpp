/*
 * Reports the Caps, Num and Scroll Lock lamps through the X keyboard extension, but only when its
 * header was found at build time and the application runs on an X11 display; in every other case
 * each lamp reads as unlit. KeyIndicators polls every 300 ms and enables or disables one label per
 * lamp to match.
 */
#include "app/key_indicators.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#if __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#define TESSARY_HAVE_XKB 1
#endif

namespace tessary::app {

bool IndicatorLit(const char *name)
{
#ifdef TESSARY_HAVE_XKB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display) {
        return false;
    }
    // Passing True asks only for an existing atom, so a name the server has never registered
    // yields None rather than a new atom.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) {
        return false;
    }
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) {
        return false;
    }
    return on;
#else
    (void)name;
    return false;
#endif
}

KeyIndicators::KeyIndicators(QLabel *caps, QLabel *num, QLabel *scroll, QObject *parent)
    : QObject(parent)
    , m_caps(caps)
    , m_num(num)
    , m_scroll(scroll)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &KeyIndicators::refresh);
    m_timer->start(300);
    // Called once here so the labels are right before the first timeout.
    refresh();
}

void KeyIndicators::refresh()
{
    const struct
    {
        QLabel *label;
        const char *name;
    } lamps[] = {{m_caps, "Caps Lock"}, {m_num, "Num Lock"}, {m_scroll, "Scroll Lock"}};

    for (const auto &lamp : lamps) {
        lamp.label->setEnabled(IndicatorLit(lamp.name));
    }
}

}  // namespace tessary::app
