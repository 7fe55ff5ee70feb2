#include "basic_window.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

// Thickness of the resize band along every edge, and the side of each corner square.
constexpr int kBand = 4;

// Smallest size an edge drag asks for; the widget's own maximum size bounds it further.
constexpr int kDragMinWidth = 1000;
constexpr int kDragMinHeight = 800;

// The product logo drawn for each size the window system asks for (title bar,
// task bar, task switcher, at every display scale); the program's icon is made
// of the same pictures.
constexpr int kLogoSides[] = {16, 20, 24, 32, 40, 48, 64, 256};

QIcon productLogo() {
    QIcon icon(QStringLiteral(":/InstallBase/Resources/00069[256x256x8BPP].png"));
    for (int side : kLogoSides) {
        icon.addFile(QStringLiteral(":/InstallBase/Resources/logo-%1.png").arg(side));
    }
    return icon;
}

Qt::CursorShape cursorFor(BasicWindow::ResizeRegion region) {
    switch (region) {
        case BasicWindow::TopLeft:
        case BasicWindow::BottomRight:
            return Qt::SizeFDiagCursor;
        case BasicWindow::TopRight:
        case BasicWindow::BottomLeft:
            return Qt::SizeBDiagCursor;
        case BasicWindow::Top:
        case BasicWindow::Bottom:
            return Qt::SizeVerCursor;
        case BasicWindow::Left:
        case BasicWindow::Right:
            return Qt::SizeHorCursor;
        case BasicWindow::None:
            break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

BasicWindow::BasicWindow(QWidget *parent) : QDialog(parent) {
    setWindowIcon(productLogo());
    // No window-type bits: without a parent this is a plain top-level window.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("*{font-family: Microsoft YaHei;}"));
    updateResizeRegions();
}

void BasicWindow::onShowClose(bool) {
    close();
}

void BasicWindow::onShowMin(bool) {
    showMinimized();
}

void BasicWindow::onShowHide(bool) {
    hide();
}

void BasicWindow::onShowNormal(bool) {
    show();
    activateWindow();
}

void BasicWindow::onShowQuit(bool) {
    QCoreApplication::quit();
}

void BasicWindow::mousePressEvent(QMouseEvent *event) {
    // The press keeps the region of the last unpressed move; it does not hit-test.
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        dragOffset_ = event->globalPos() - pos();
        pressGeometry_ = geometry();
    }
    QDialog::mousePressEvent(event);
}

void BasicWindow::mouseReleaseEvent(QMouseEvent *event) {
    pressed_ = false;
    updateResizeRegions();
    QDialog::mouseReleaseEvent(event);
}

void BasicWindow::mouseMoveEvent(QMouseEvent *event) {
    const QPoint local = event->localPos().toPoint();
    // The release of a drag's button can miss the window (the press landed on
    // a control that vanished under it, e.g. the licence panel's close link):
    // a move without the left button ends such a drag.
    if (pressed_ && !(event->buttons() & Qt::LeftButton)) {
        pressed_ = false;
    }
    if (!pressed_) {
        // The region only follows the pointer while no button is held, so a
        // right or middle drag cannot prepare a resize.
        if (event->buttons() == Qt::NoButton) {
            updateHoverRegion(local);
        }
    } else if (hoverRegion_ != None) {
        dragPoint_ = mapToGlobal(local);
        resizeByDrag();
    } else {
        move(event->globalPos() - dragOffset_);
    }
    updateResizeRegions();
    QDialog::mouseMoveEvent(event);
}

void BasicWindow::paintEvent(QPaintEvent *) {
    // Lets the style sheet's background (the wizard's border image) appear on the
    // frameless, translucent window.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void BasicWindow::resizeEvent(QResizeEvent *event) {
    // The hit rectangles follow the size at the next mouse event, not here.
    QDialog::resizeEvent(event);
}

void BasicWindow::updateResizeRegions() {
    const int r = width() - 1;
    const int b = height() - 1;
    const auto span = [](int left, int top, int right, int bottom) {
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    regionRects_[TopLeft] = span(0, 0, kBand - 1, kBand - 1);
    regionRects_[Top] = span(kBand, 0, r - kBand, kBand - 1);
    regionRects_[TopRight] = span(r - kBand + 1, 0, r, kBand - 1);
    regionRects_[Right] = span(r - kBand + 1, kBand, r, b - kBand);
    regionRects_[BottomRight] = span(r - kBand + 1, b - kBand + 1, r, b);
    regionRects_[Bottom] = span(kBand, b - kBand + 1, r - kBand, b);
    regionRects_[BottomLeft] = span(0, b - kBand + 1, kBand - 1, b);
    regionRects_[Left] = span(0, kBand, kBand - 1, b - kBand);
}

BasicWindow::ResizeRegion BasicWindow::updateHoverRegion(const QPoint &pos) {
    // Corners first, then the side bands; the first rectangle that contains the point wins.
    static constexpr ResizeRegion order[] = {TopLeft, BottomLeft, TopRight, BottomRight,
                                             Left,    Right,      Top,      Bottom};
    hoverRegion_ = None;
    for (ResizeRegion region : order) {
        if (regionRects_[region].contains(pos)) {
            hoverRegion_ = region;
            break;
        }
    }
    setCursor(cursorFor(hoverRegion_));
    return hoverRegion_;
}

void BasicWindow::resizeByDrag() {
    // The press geometry is edited in place: each step starts from the sides the
    // previous one set.
    QRect &g = pressGeometry_;
    const int gx = dragPoint_.x();
    const int gy = dragPoint_.y();
    switch (hoverRegion_) {
        case TopLeft:
            g.setLeft(gx);
            g.setTop(gy);
            break;
        case Top:
            g.setTop(gy);
            break;
        case TopRight:
            g.setTop(gy);
            g.setRight(gx);
            break;
        case Right:
            g.setRight(gx);
            break;
        case BottomRight:
            g.setRight(gx);
            g.setBottom(gy);
            break;
        case Bottom:
            g.setBottom(gy);
            break;
        case BottomLeft:
            g.setLeft(gx);
            g.setBottom(gy);
            break;
        case Left:
            g.setLeft(gx);
            break;
        case None:
            return;
    }
    if (g.width() < kDragMinWidth) {
        g.setLeft(x());
        g.setRight(g.left() + kDragMinWidth - 1);
    }
    if (g.height() < kDragMinHeight) {
        g.setTop(y());
        g.setBottom(g.top() + kDragMinHeight - 1);
    }
    // The widget's own minimum and maximum sizes bound the result as usual.
    move(g.topLeft());
    resize(g.size());
}
