#include "focus_cue_style.h"

#include <QStyleOption>
#include <QWidget>

FocusCueStyle::FocusCueStyle(const QString &baseStyleKey) : QProxyStyle(baseStyleKey) {}

void FocusCueStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                  QPainter *painter, const QWidget *widget) const {
    // The window's keyboard-focus-change flag reaches the option as this state.
    if (element == PE_FrameFocusRect && !(option->state & State_KeyboardFocusChange)) {
        return;
    }
    // A window that draws its own focus frame (KeyboardFocusFrame).
    if (element == PE_FrameFocusRect && widget &&
        widget->window()->property("ownFocusFrame").toBool()) {
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
