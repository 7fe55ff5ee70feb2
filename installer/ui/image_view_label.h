#pragma once

#include <QLabel>
#include <QPixmap>
#include <QStringList>

class QTimer;
class QVariantAnimation;

// The picture that covers the wizard while installing: shows one image of a
// list scaled to cover the label with rounded corners, and changes images by
// sliding them horizontally. With more than one image a timer advances the
// show every 3 seconds.
class ImageViewLabel : public QLabel {
    Q_OBJECT

public:
    explicit ImageViewLabel(QWidget *parent = nullptr);

    // Replaces the images (resource or file paths), in show order.
    void setImageList(const QStringList &paths);

    int currentIndex() const { return currentIndex_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onbuttonClicked(int index);
    void onImagevalueChanged(const QVariant &value);
    void onImageShowTimeOut();

private:
    void restartAdvanceTimer();
    void drawImage(QPainter &painter, int index, int x);
    QPixmap scaledImage(const QString &path) const;

    QStringList images_;
    int currentIndex_ = 0;
    int previousIndex_ = 0;
    int offset_ = 0;              // x of the outgoing image
    bool slidesBackward_ = true;  // the incoming image enters from the left
    QVariantAnimation *slide_;
    QTimer *advanceTimer_;
};
