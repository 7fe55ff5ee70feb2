#include "image_view_label.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QTimer>
#include <QVariantAnimation>

#include "display_scale.h"

namespace {

constexpr int kSlideMs = 600;
constexpr int kAdvanceMs = 3000;
constexpr qreal kCornerRadius = 4;

const char kDefaultImage[] = ":/InstallBase/Resources/00060[1120x800x8BPP].png";

}  // namespace

ImageViewLabel::ImageViewLabel(QWidget *parent)
    : QLabel(parent), slide_(new QVariantAnimation(this)), advanceTimer_(new QTimer(this)) {
    // The animation drives no property: it only reports the outgoing image's offset.
    slide_->setEasingCurve(QEasingCurve::OutQuart);
    slide_->setDuration(kSlideMs);
    connect(slide_, SIGNAL(valueChanged(const QVariant &)), this,
            SLOT(onImagevalueChanged(const QVariant &)));

    // Moves and presses are left unhandled, so they travel on to the window
    // (unpressed moves get there only if the window tracks the mouse too).
    setMouseTracking(true);
    advanceTimer_->setInterval(kAdvanceMs);
    connect(advanceTimer_, SIGNAL(timeout()), this, SLOT(onImageShowTimeOut()));

    setImageList({QString::fromLatin1(kDefaultImage)});
}

void ImageViewLabel::setImageList(const QStringList &paths) {
    slide_->stop();
    advanceTimer_->stop();
    images_.clear();
    update();
    images_ = paths;
    if (images_.size() > 1)
        advanceTimer_->start(kAdvanceMs);
    update();
}

void ImageViewLabel::onbuttonClicked(int index) {
    if (index == currentIndex_ || images_.isEmpty())
        return;
    if (index < 0)
        index = images_.size() - 1;
    else if (index >= images_.size())
        index = 0;
    previousIndex_ = currentIndex_;
    currentIndex_ = index;

    // Forward changes push the old image out to the left; backward ones (and
    // the wrap from the last image to the first) push it out to the right.
    const int w = width();
    slide_->setStartValue(0);
    if (previousIndex_ < index) {
        slide_->setEndValue(-w);
        slidesBackward_ = false;
    } else {
        slide_->setEndValue(w);
        slidesBackward_ = true;
    }
    restartAdvanceTimer();
    slide_->stop();
    slide_->start();
}

void ImageViewLabel::onImagevalueChanged(const QVariant &value) {
    offset_ = value.toInt();
    update();
}

void ImageViewLabel::onImageShowTimeOut() {
    onbuttonClicked(currentIndex_ + 1);
}

void ImageViewLabel::restartAdvanceTimer() {
    if (images_.size() > 1)
        advanceTimer_->start(kAdvanceMs);
}

void ImageViewLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    restartAdvanceTimer();
    // A resize shows the last change as completed at the new size.
    slide_->stop();
    offset_ = slidesBackward_ ? width() : -width();
}

void ImageViewLabel::paintEvent(QPaintEvent *event) {
    QLabel::paintEvent(event);
    if (images_.isEmpty())
        return;

    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath clip;
    clip.addRoundedRect(rect(), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);

    const int w = width();
    drawImage(painter, previousIndex_, offset_);
    drawImage(painter, currentIndex_, slidesBackward_ ? offset_ - w : offset_ + w);
}

void ImageViewLabel::drawImage(QPainter &painter, int index, int x) {
    if (index < 0 || index >= images_.size())
        return;
    const QPixmap image = scaledImage(images_.at(index));
    painter.drawPixmap(x, 0, image);
}

QPixmap ImageViewLabel::scaledImage(const QString &path) const {
    // Scaled in the display's own pixels, from the largest picture there is, so
    // that it stays sharp at any display scale. The progress strip above the
    // label repaints it many times a second: the result is kept.
    const qreal scale = devicePixelRatioF();
    const QSize target = size() * scale;
    const QString source = pictureForScale(path, scale);
    const QString key = QStringLiteral("ImageViewLabel:%1:%2x%3")
                            .arg(source)
                            .arg(target.width())
                            .arg(target.height());
    QPixmap image;
    if (!QPixmapCache::find(key, &image)) {
        // An image that cannot be loaded draws nothing.
        image = QPixmap(source).scaled(target, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
        QPixmapCache::insert(key, image);
    }
    image.setDevicePixelRatio(scale);
    return image;
}
