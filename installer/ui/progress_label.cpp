/*
 * Paints a status strip whose bar is animated by a timer. setProgress stores the target and starts
 * the timer; each tick of updateGraph adds one step and repaints the track until the shown value
 * reaches the target, then stops the timer and, for a full bar, emits the finished signal.
 * paintEvent draws the shown value, not the target.
 */
#include "progress_label.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace {

constexpr int kStepMs = 5;
constexpr double kStep = 0.04;
constexpr double kSnap = 0.999;  // above this the bar counts as full
constexpr double kFull = 1.0;

// Track geometry: 16 pixels from the sides, 10 from the top, 6 high.
constexpr int kTrackX = 16;
constexpr int kTrackY = 10;
constexpr int kTrackHeight = 6;
constexpr qreal kTrackRadius = 3;
constexpr int kTextY = 18;
constexpr qreal kPanelRadius = 4;

const QColor kBarColor(0xAE, 0x26, 0x26);

}  // namespace

ProgressLabel::ProgressLabel(QWidget *parent) : QLabel(parent), stepTimer_(new QTimer(this)) {
    stepTimer_->setInterval(kStepMs);
    connect(stepTimer_, SIGNAL(timeout()), this, SLOT(updateGraph()));
}

void ProgressLabel::setProgress(double progress) {
    target_ = progress;
    // Started even when the bar is already there: the next tick then stops the timer, and with a
    // full bar emits the signal again.
    stepTimer_->start();
    update(trackRect());
}

void ProgressLabel::setStateText(const QString &text) {
    stateText_ = text;
    update();
}

void ProgressLabel::updateGraph() {
    // Summed steps of 0.04 may end a little beside 1.0, so a value above 0.999 is set to exactly
    // 1.0 before the comparison with the target.
    if (progress_ > kSnap) {
        progress_ = kFull;
        target_ = kFull;
    }
    // With a target of 0.1 the bar shows 0.04, 0.08 and 0.12 and stops on the next tick, so it may
    // pass the target by less than one step. A target below the shown value stops it at once.
    if (progress_ >= target_) {
        stepTimer_->stop();
        if (progress_ >= kFull)
            emit signalLoadFinished();
        return;
    }
    progress_ += kStep;
    update(trackRect());
}

QRect ProgressLabel::trackRect() const {
    return QRect(kTrackX, kTrackY, width() - 2 * kTrackX, kTrackHeight);
}

void ProgressLabel::paintEvent(QPaintEvent *event) {
    QLabel::paintEvent(event);

    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Square top corners, rounded bottom ones.
    QPainterPath panelShape;
    // The two shapes overlap at the top; the default odd-even rule would cut the overlap out of
    // the clip.
    panelShape.setFillRule(Qt::WindingFill);
    panelShape.addRect(0, 0, w, 8);
    panelShape.addRoundedRect(0, 0, w, h, kPanelRadius, kPanelRadius);
    painter.setClipPath(panelShape);

    painter.save();
    painter.fillRect(0, 0, w, h, QColor(255, 255, 255, 200));
    painter.restore();

    const QRect track = trackRect();
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, kTrackRadius, kTrackRadius);
    painter.save();
    painter.fillPath(trackShape, QColor(0xEE, 0xEE, 0xEE));
    painter.restore();

    painter.save();
    // The clip keeps a very short bar inside the track's rounded end.
    painter.setClipPath(trackShape);
    QLinearGradient gradient(0, 0, track.width(), kTrackHeight);
    for (qreal stop : {0.0, 0.25, 0.5, 0.75, 1.0})
        gradient.setColorAt(stop, kBarColor);
    QPainterPath bar;
    bar.addRoundedRect(
        QRectF(kTrackX, kTrackY, std::floor(track.width() * progress_), kTrackHeight), kTrackRadius,
        kTrackRadius);
    painter.fillPath(bar, gradient);
    painter.restore();

    painter.save();
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.setBrush(Qt::NoBrush);
    painter.drawText(QRect(kTrackX, kTextY, w, h - kTextY), Qt::AlignLeft | Qt::AlignTop,
                     stateText_);
    painter.restore();
}
