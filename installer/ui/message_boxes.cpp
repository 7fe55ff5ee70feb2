/*
 * Builds modal message boxes with fixed Chinese button texts and a badge painted at run time. Both
 * public functions create the box on the stack, let prepare set icon, text format and style, add
 * their own buttons and block in exec until the user answers. The icon's scale comes from the
 * parent widget, or from the primary screen when there is no parent.
 */
#include "message_boxes.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kIconSize = 40;

qreal scaleFor(QWidget *parent) {
    if (parent) {
        return parent->devicePixelRatioF();
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : qApp->devicePixelRatio();
}

// A round badge with its glyph, drawn at the display's own resolution.
QPixmap iconPixmap(MessageIcon icon, qreal scale) {
    // At scale 1.5 the pixmap has 60 x 60 device pixels. The ratio is set before the painter
    // opens, so the drawing below keeps to 40 x 40 logical units.
    QPixmap pixmap(QSize(kIconSize, kIconSize) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(icon == MessageIcon::Warning ? QColor(0xAE, 0x26, 0x26)
                                                  : QColor(0x12, 0x81, 0xD9));
    painter.drawEllipse(QRectF(2, 2, kIconSize - 4, kIconSize - 4));
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString glyph = icon == MessageIcon::Question      ? QStringLiteral("?")
                          : icon == MessageIcon::Information ? QStringLiteral("i")
                                                             : QStringLiteral("!");
    painter.drawText(QRectF(0, 0, kIconSize, kIconSize), Qt::AlignCenter, glyph);
    return pixmap;
}

void prepare(QMessageBox &box, MessageIcon icon, QWidget *parent) {
    box.setIconPixmap(iconPixmap(icon, scaleFor(parent)));
    // Plain text keeps a path or message that contains "<" or "&" from being read as HTML.
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(
        QStringLiteral("QLabel{font-size: 13px; color: #333333;}"
                       "QPushButton{min-width: 72px; min-height: 24px;}"));
}

}  // namespace

bool askYesNo(QWidget *parent, const QString &caption, const QString &text, bool defaultYes) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    prepare(box, MessageIcon::Question, parent);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.setDefaultButton(defaultYes ? yes : no);
    // Escape and the title bar's close button count as a click on this button, so both make the
    // function return false, whatever the default button is.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void tellUser(QWidget *parent, const QString &caption, const QString &text, MessageIcon icon) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    prepare(box, icon, parent);
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}
