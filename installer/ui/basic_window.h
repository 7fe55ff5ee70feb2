#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>

// Base of the installer's wizard window: a frameless, translucent dialog that
// paints its own style-sheet background, moves when dragged with the left
// button and resizes when dragged by a 4-pixel band along its edges.
class BasicWindow : public QDialog {
    Q_OBJECT

public:
    // The hit regions along the window's border, clockwise from the top-left corner.
    enum ResizeRegion {
        None = 0,
        TopLeft,
        Top,
        TopRight,
        Right,
        BottomRight,
        Bottom,
        BottomLeft,
        Left,
    };
    Q_ENUM(ResizeRegion)

    explicit BasicWindow(QWidget *parent = nullptr);

    // The region found by the last hit test (it decides whether a drag moves or resizes).
    ResizeRegion hoverRegion() const { return hoverRegion_; }

public slots:
    // The argument is ignored: it lets a button's clicked(bool) connect directly.
    void onShowClose(bool);
    void onShowMin(bool);
    void onShowHide(bool);
    void onShowNormal(bool);
    void onShowQuit(bool);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum { RegionCount = 8 };

    void updateResizeRegions();
    ResizeRegion updateHoverRegion(const QPoint &pos);
    void resizeByDrag();

    bool pressed_ = false;
    ResizeRegion hoverRegion_ = None;
    QRect regionRects_[RegionCount + 1];  // indexed by ResizeRegion; [None] stays unused
    QRect pressGeometry_;
    QPoint dragOffset_;
    QPoint dragPoint_;
};
