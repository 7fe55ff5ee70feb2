#pragma once

#include <QPointer>
#include <QWidget>

// The wizard's focus frame: a thin rounded frame drawn around the control
// that has the keyboard focus, once the keyboard has moved it there (Tab,
// Shift+Tab, a shortcut), as on Windows; a mouse user never sees one. It is
// drawn by this one transparent widget over the window rather than by the
// controls' style, so it never changes a control's own colours, and it hugs
// what the control shows (a check box's box and text, a link's text) so it
// keeps clear of the neighbour. On controls filled with colour (the install
// button, the window controls on the picture band) it is drawn inside, in
// white.
class KeyboardFocusFrame : public QWidget {
    Q_OBJECT

public:
    explicit KeyboardFocusFrame(QWidget *window);

    // The control the frame is drawn around; null when none is shown.
    QWidget *target() const { return shown ? focused.data() : nullptr; }
    // The frame's rectangle in the window's coordinates (null when none).
    QRect frameRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *widget, bool keyboard);
    bool drawnInside(const QWidget *widget) const;

    QPointer<QWidget> focused;
    bool shown = false;
    // The user's last input was a key, not the mouse. A dialog that shows
    // sends its first focus with the Tab reason although no key was pressed.
    bool lastInputWasKey = false;
};
