#pragma once

#include <QProxyStyle>

// The application's style with Windows' rule for focus frames: none until the
// keyboard has moved the focus in the window (Tab, Shift+Tab or a shortcut),
// so a wizard used with the mouse never shows one. Qt's Windows styles draw
// them from the start whenever the system asks to always show keyboard cues,
// which Wine does by default.
class FocusCueStyle : public QProxyStyle {
public:
    // The style of that name (the application's current one, as a rule).
    explicit FocusCueStyle(const QString &baseStyleKey);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
