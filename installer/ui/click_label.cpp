#include "click_label.h"

#include <QMouseEvent>

QClickLabel::QClickLabel(QWidget *parent) : QLabel(parent) {}

void QClickLabel::mousePressEvent(QMouseEvent *event) {
    QLabel::mousePressEvent(event);
    // Fires on the press, wherever on the label it lands (a double click's
    // second press arrives here too).
    if (event->button() == Qt::LeftButton)
        emit clicked();
}
