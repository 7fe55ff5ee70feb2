#pragma once

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QWidget>

namespace ui_test {

// The offscreen platform warns on every fixed-size change of a top-level
// window; that note says nothing about the code under test.
inline void quietOffscreenNoise() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message.contains(QLatin1String("propagateSizeHints")))
                return;
            if (previous)
                previous(type, context, message);
        });
}

// Sends one mouse event to a widget at a local position. Unlike QTest's mouse
// functions this can carry held buttons on a move.
inline void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &local,
                      Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A pixel that is close to a colour in every channel, ignoring alpha.
inline bool near(QColor actual, QColor expected, int tolerance = 12) {
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace ui_test
