/*
 * Watches events across the whole application and paints one frame over the control that has the
 * keyboard focus. Key and mouse presses set a flag; a focus change in the window combines that
 * flag with the focus reason, and follow then shows or hides the overlay. Painting works the
 * rectangle out afresh through frameRect, so no position is stored. The window given to the
 * constructor must be a top-level one, since controls are matched by comparing their window() with
 * the parent.
 */
#include "keyboard_focus_frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>

namespace {

constexpr int kGap = 2;  // between a control's content and the frame outside it

}  // namespace

KeyboardFocusFrame::KeyboardFocusFrame(QWidget *window) : QWidget(window) {
    setObjectName(QStringLiteral("keyboardFocusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The style's own focus rectangles give way to this one (FocusCueStyle).
    window->setProperty("ownFocusFrame", true);
    // Installed on the application rather than on single controls, so controls added to the window
    // later are followed too.
    qApp->installEventFilter(this);
    hide();
}

bool KeyboardFocusFrame::drawnInside(const QWidget *widget) const {
    const QString name = widget->objectName();
    return name == QLatin1String("installBtn") || name == QLatin1String("backBtn") ||
           name == QLatin1String("sysMin") || name == QLatin1String("sysClose");
}

QRect KeyboardFocusFrame::frameRect() const {
    QWidget *widget = target();
    if (!widget || !widget->isVisible()) {
        return QRect();
    }
    QRect content = widget->rect();
    // A check box or a link shows less than its width: the frame hugs that.
    if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QLabel *>(widget)) {
        int width = widget->sizeHint().width();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            QTextDocument text;
            text.setDefaultFont(label->font());
            text.setHtml(label->text());
            text.setDocumentMargin(0);
            width = int(text.idealWidth()) + 1;
            // A centred text moves the left edge first, and setWidth below then fixes the right
            // one. With a label 200 wide and an ideal text width of 80, width is 81, the left edge
            // 59 and the frame's content 81 wide.
            if (label->alignment() & Qt::AlignHCenter) {
                content.setLeft(qMax(0, (widget->width() - width) / 2));
            }
        }
        content.setWidth(qMin(width, widget->width()));
    }
    const QPoint at = widget->mapTo(parentWidget(), QPoint(0, 0));
    content.translate(at);
    // A control at (10, 10) of 100 x 24 gets an outside frame at (8, 9) of 104 x 26.
    return drawnInside(widget) ? content.adjusted(3, 3, -3, -3)
                               : content.adjusted(-kGap, -1, kGap, 1);
}

void KeyboardFocusFrame::follow(QWidget *widget, bool keyboard) {
    const bool inWindow = widget && widget->window() == parentWidget() && widget != this;
    // The control is remembered even when the mouse focused it; target() still gives null then,
    // because shown is false.
    focused = inWindow ? widget : nullptr;
    shown = inWindow && keyboard;
    if (shown) {
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    } else {
        hide();
    }
}

bool KeyboardFocusFrame::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
        case QEvent::FocusIn: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == parentWidget()) {
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                // Tab, Shift+Tab, a shortcut, or a key that closed what had
                // the focus (Escape on the licence).
                const bool keyboard =
                    lastInputWasKey &&
                    (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason);
                // Coming back to the window keeps what was shown.
                follow(widget, keyboard || (reason == Qt::ActiveWindowFocusReason && shown));
            }
            break;
        }
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == focused || watched == parentWidget()) {
                if (watched == focused && event->type() == QEvent::Hide) {
                    hide();
                } else if (shown) {
                    // The overlay covers the whole window, so it must take on the window's new
                    // size before it repaints.
                    setGeometry(parentWidget()->rect());
                    update();
                }
            }
            break;
        case QEvent::KeyPress:
            lastInputWasKey = true;
            break;
        case QEvent::MouseButtonPress:
            // The mouse takes over: no frame until the keyboard moves the
            // focus again.
            lastInputWasKey = false;
            // An application filter also sees objects that are not widgets, so the cast is tested
            // before window() is called.
            if (shown && qobject_cast<QWidget *>(watched) &&
                static_cast<QWidget *>(watched)->window() == parentWidget()) {
                shown = false;
                hide();
            }
            break;
        default:
            break;
    }
    // The filter only observes: returning false lets the event go on to its receiver.
    return false;
}

void KeyboardFocusFrame::paintEvent(QPaintEvent *) {
    const QRect frame = frameRect();
    if (frame.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // focused cannot be null here, because frameRect returns a null rectangle without a target.
    const bool inside = drawnInside(focused);
    QPen pen(inside ? QColor(255, 255, 255, 230) : QColor(0x12, 0x81, 0xD9));
    pen.setWidthF(inside ? 1.5 : 1.0);
    pen.setCosmetic(false);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}
