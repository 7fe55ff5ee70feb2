/*
 * Checks a slide show label from outside: which picture is current, from which side a new one
 * slides in, and when its timer and its slide run or stop. The helpers find the animation and the
 * timer among the label's child objects and call its slots by name, so no test has to wait for a
 * slide or a timeout. initTestCase saves one plain picture for each entry of kColours, in the same
 * order, and the tests then tell from the colour of a grabbed pixel which picture is showing.
 */
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantAnimation>
#include <QtTest>

#include "installer/ui/image_view_label.h"
#include "installer/ui/installer_ui.h"
#include "ui_test_support.h"

using ui_test::near;

namespace {

const QColor kColours[] = {Qt::red, Qt::green, Qt::blue};

QVariantAnimation *slide(ImageViewLabel &label) {
    return label.findChild<QVariantAnimation *>();
}
QTimer *advanceTimer(ImageViewLabel &label) {
    return label.findChild<QTimer *>();
}

// Resize events reach only shown widgets.
void show(ImageViewLabel &label, const QSize &size) {
    label.resize(size);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
}

void changeTo(ImageViewLabel &label, int index) {
    // The call by name reaches the slot whatever its access, and runs it before returning because
    // the label lives in the test's own thread.
    QMetaObject::invokeMethod(&label, "onbuttonClicked", Q_ARG(int, index));
}

// Ends a running slide as if its 600 ms had passed.
void finishSlide(ImageViewLabel &label) {
    QVariantAnimation *animation = slide(label);
    // Setting the time to the full duration stops the animation at once, even a paused one. A
    // stopped one is left alone, as after a change to the index already showing.
    if (animation->state() != QAbstractAnimation::Stopped)
        animation->setCurrentTime(animation->duration());
}

QColor pixel(ImageViewLabel &label, int x) {
    // Half way down, the rounded corners play no part, so x alone decides which picture is hit.
    return label.grab().toImage().pixelColor(x, label.height() / 2);
}

}  // namespace

class TestImageViewLabel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void singleImageCoversLabel();
    void change_data();
    void change();
    void noChange_data();
    void noChange();
    void timeoutAdvancesAndWraps();
    void resizeEndsSlide_data();
    void resizeEndsSlide();

private:
    QTemporaryDir dir_;
    QStringList images_;  // red, green, blue
};

void TestImageViewLabel::initTestCase() {
    initInstallerUi();
    QVERIFY(dir_.isValid());
    // PNG keeps the plain colours exactly and scaling does not alter a plain picture, so later
    // tests can compare pixels for equality.
    for (const QColor &colour : kColours) {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir_.filePath(colour.name() + ".png");
        QVERIFY(image.save(path));
        images_ << path;
    }
}

void TestImageViewLabel::singleImageCoversLabel() {
    ImageViewLabel label;
    label.setAttribute(Qt::WA_TranslucentBackground);  // so the cut corners show as transparent
    show(label, QSize(600, 400));
    QVERIFY(!advanceTimer(label)->isActive());
    const QImage image = label.grab().toImage();
    // The picture band fills the label; the corners are cut round.
    QVERIFY(near(image.pixelColor(300, 240), QColor(0xB0, 0x20, 0x26), 40));
    QCOMPARE(image.pixelColor(300, 380), QColor(Qt::white));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(599, 399).alpha(), 0);
    // Limits the rounding: a circular corner with a radius of up to about 20 pixels leaves this
    // point filled, a much larger one would cut it away.
    QCOMPARE(image.pixelColor(6, 6).alpha(), 255);
}

void TestImageViewLabel::change_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("entersFromLeft");

    // In each row the side follows from the index arrived at, not from the request. From 2, a
    // request for 3 wraps to 0, which is below 2, so the picture enters from the left; from 0, a
    // request for -1 gives 2 and it enters from the right.
    QTest::newRow("next") << 0 << 1 << 1 << false;
    QTest::newRow("-1 goes to the last") << 0 << -1 << 2 << false;
    QTest::newRow("past the end wraps to the first") << 2 << 3 << 0 << true;
    QTest::newRow("back") << 2 << 1 << 1 << true;
}

void TestImageViewLabel::change() {
    QFETCH(int, from);
    QFETCH(int, request);
    QFETCH(int, current);
    QFETCH(bool, entersFromLeft);

    ImageViewLabel label;
    show(label, QSize(120, 80));
    label.setImageList(images_);
    changeTo(label, from);
    finishSlide(label);
    QCOMPARE(label.currentIndex(), from);

    // Stopped by hand, so that finding it active below proves the change started it.
    advanceTimer(label)->stop();
    changeTo(label, request);
    QCOMPARE(label.currentIndex(), current);
    QVERIFY(advanceTimer(label)->isActive());  // a change restarts the advance
    QCOMPARE(slide(label)->state(), QAbstractAnimation::Running);

    // Part way through: the incoming image covers one side, the outgoing the other.
    slide(label)->pause();
    // At an even pace 100 of 600 ms uncover a sixth of the 120 pixels, 20 of them, so x = 10 and x
    // = 110 lie on different pictures in both directions.
    slide(label)->setCurrentTime(100);
    const QColor incoming = kColours[current];
    const QColor outgoing = kColours[from];
    QCOMPARE(pixel(label, 10), entersFromLeft ? incoming : outgoing);
    QCOMPARE(pixel(label, 110), entersFromLeft ? outgoing : incoming);

    // At the end the incoming image lies exactly over the label.
    finishSlide(label);
    QCOMPARE(pixel(label, 1), incoming);
    QCOMPARE(pixel(label, 118), incoming);
}

void TestImageViewLabel::noChange_data() {
    QTest::addColumn<int>("imageCount");
    QTest::addColumn<int>("request");

    QTest::newRow("current index") << 3 << 0;
    QTest::newRow("empty list") << 0 << 1;
    QTest::newRow("empty list, -1") << 0 << -1;
}

void TestImageViewLabel::noChange() {
    QFETCH(int, imageCount);
    QFETCH(int, request);

    ImageViewLabel label;
    show(label, QSize(120, 80));
    label.setImageList(images_.mid(0, imageCount));
    advanceTimer(label)->stop();
    changeTo(label, request);
    QCOMPARE(label.currentIndex(), 0);
    QCOMPARE(slide(label)->state(), QAbstractAnimation::Stopped);
    QVERIFY(!advanceTimer(label)->isActive());  // not even the timer restarts
}

void TestImageViewLabel::timeoutAdvancesAndWraps() {
    ImageViewLabel label;
    show(label, QSize(120, 80));
    label.setImageList(images_);
    QCOMPARE(advanceTimer(label)->interval(), 3000);
    QVERIFY(advanceTimer(label)->isActive());
    QList<int> shown;
    for (int i = 0; i < 4; ++i) {
        // The slides are not finished between calls, so this also covers a timeout that comes
        // while a picture is still moving.
        QMetaObject::invokeMethod(&label, "onImageShowTimeOut");
        shown << label.currentIndex();
    }
    QCOMPARE(shown, QList<int>({1, 2, 0, 1}));
}

void TestImageViewLabel::resizeEndsSlide_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    QTest::newRow("forward") << 0 << 1;
    QTest::newRow("backward") << 2 << 1;
}

void TestImageViewLabel::resizeEndsSlide() {
    QFETCH(int, from);
    QFETCH(int, to);

    ImageViewLabel label;
    show(label, QSize(120, 80));
    label.setImageList(images_);
    changeTo(label, from);
    finishSlide(label);
    changeTo(label, to);
    QCOMPARE(slide(label)->state(), QAbstractAnimation::Running);

    // A shown widget gets its resize event inside resize(), so the slide must be over by the next
    // line.
    label.resize(160, 100);
    QCOMPARE(slide(label)->state(), QAbstractAnimation::Stopped);
    // Both edges and the middle of the new width: a picture left at its old offset or its old
    // width of 120 would miss one of them.
    for (int x : {1, 80, 158})
        QCOMPARE(pixel(label, x), kColours[to]);
}

QTEST_MAIN(TestImageViewLabel)
#include "tst_image_view_label.moc"
