#include "click_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

QClickLabel::QClickLabel(QWidget *parent) : QLabel(parent) {}

void QClickLabel::mousePressEvent(QMouseEvent *event) {
    QLabel::mousePressEvent(event);
    // Fires on the press, wherever on the label it lands (a double click's
    // second press arrives here too).
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void QClickLabel::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                emit clicked();
                return;
            }
            break;
        default:
            break;
    }
    QLabel::keyPressEvent(event);
}
