/*
 * Checks a progress bar that moves to its target in small timed steps and signals when it is full.
 * Most tests call the step slot by hand, which makes the number of steps exact and independent of
 * the clock; one test lets the real timer run to the end. The drawn result is read from a grabbed
 * image, with the track's position given by the constants below, which hold for a label 584 pixels
 * wide.
 */
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "installer/ui/progress_label.h"
#include "ui_test_support.h"

using ui_test::near;

namespace {

const QColor kBar(0xAE, 0x26, 0x26);
constexpr int kTrackLeft = 16;
constexpr int kTrackWidth = 584 - 32;
constexpr int kTrackMiddleY = 12;

QTimer *stepTimer(ProgressLabel &label) {
    return label.findChild<QTimer *>();
}

// Runs animation steps by hand, as the step timer would, until the bar rests.
// Returns the number of steps taken.
int stepUntilRest(ProgressLabel &label) {
    int steps = 0;
    // The limit ends the loop for a bar that never comes to rest; the count of 1000 then fails the
    // comparison in steps().
    while (stepTimer(label)->isActive() && steps < 1000) {
        QMetaObject::invokeMethod(&label, "updateGraph");
        ++steps;
    }
    return steps;
}

bool isBar(const QImage &image, int x) {
    return near(image.pixelColor(x, kTrackMiddleY), kBar, 6);
}

}  // namespace

class TestProgressLabel : public QObject {
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void timerRunsToTheEndAndSignalsAgain();
    void statusLine_data();
    void statusLine();
};

void TestProgressLabel::steps_data() {
    QTest::addColumn<double>("before");  // target reached first (0: start at rest)
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("steps");  // steps until the timer stops
    QTest::addColumn<double>("resting");
    QTest::addColumn<int>("finished");  // signalLoadFinished count

    // The rows fit a stride of 0.04 and a last step that only stops the timer. For 0.1 the bar
    // goes 0.04, 0.08, 0.12 and then stops: four steps, resting past the target. From 0.6 to 1.0
    // it takes ten strides and the stop, 11. A target at or below the bar costs one step and moves
    // nothing back.
    QTest::newRow("0.1 from rest") << 0.0 << 0.1 << 4 << 0.12 << 0;
    QTest::newRow("0.62 below a bar at 0.64") << 0.63 << 0.62 << 1 << 0.64 << 0;
    QTest::newRow("1.0 from 0.6") << 0.6 << 1.0 << 11 << 1.0 << 1;
    QTest::newRow("above 1 stops at 1") << 0.0 << 1.7 << 26 << 1.0 << 1;
    QTest::newRow("negative target") << 0.1 << -0.5 << 1 << 0.12 << 0;
    QTest::newRow("same target again") << 0.6 << 0.6 << 1 << 0.6 << 0;
}

void TestProgressLabel::steps() {
    QFETCH(double, before);
    QFETCH(double, target);
    QFETCH(int, steps);
    QFETCH(double, resting);
    QFETCH(int, finished);

    ProgressLabel label;
    label.resize(584, 40);
    if (before > 0) {
        label.setProgress(before);
        stepUntilRest(label);
    }
    // Created only after the bar has reached its starting value, so signals from that approach are
    // not counted.
    QSignalSpy spy(&label, &ProgressLabel::signalLoadFinished);
    label.setProgress(target);
    QVERIFY(stepTimer(label)->isActive());
    QCOMPARE(stepUntilRest(label), steps);
    QCOMPARE(label.progress(), resting);
    QCOMPARE(spy.count(), finished);
    if (resting == 1.0)
        QVERIFY(label.progress() == 1.0);  // exactly, not just within rounding

    // The drawn bar ends where the value says and never leaves the track.
    const QImage image = label.grab().toImage();
    // At 0.12 the bar is floor(552 * 0.12) = 66 pixels long and ends at 82, so 79 must be bar and
    // 84 must not.
    const int end = kTrackLeft + int(std::floor(kTrackWidth * resting));
    QVERIFY(isBar(image, end - 3));
    QVERIFY(!isBar(image, end + 2));
    QVERIFY(!isBar(image, kTrackLeft + kTrackWidth + 1));
}

void TestProgressLabel::timerRunsToTheEndAndSignalsAgain() {
    ProgressLabel label;
    label.resize(584, 40);
    QSignalSpy spy(&label, &ProgressLabel::signalLoadFinished);

    label.setProgress(1.0);
    QVERIFY(spy.wait(30000));
    QCOMPARE(spy.count(), 1);
    // The signal can come before the timer has stopped, so the rest is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!stepTimer(label)->isActive(), 30000);
    const QImage full = label.grab().toImage();
    QVERIFY(isBar(full, kTrackLeft + 3));
    QVERIFY(isBar(full, kTrackLeft + kTrackWidth - 3));

    // A full bar reports again after the next setProgress: the controller relies on it.
    label.setProgress(1.0);
    QVERIFY(spy.wait(30000));
    QCOMPARE(spy.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!stepTimer(label)->isActive(), 30000);
    // Counted again once the timer rests, to show that the steps after the signal did not repeat
    // it.
    QCOMPARE(spy.count(), 2);
}

void TestProgressLabel::statusLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("status text") << QStringLiteral("安装程序中...") << true;
    QTest::newRow("empty") << QString() << false;
}

void TestProgressLabel::statusLine() {
    QFETCH(QString, text);
    QFETCH(bool, drawn);

    ProgressLabel label;
    label.resize(584, 40);
    label.setStateText(text);
    QCOMPARE(label.stateText(), text);
    const QImage image = label.grab().toImage();
    // Below the track only the panel shows unless there is a status line.
    bool dark = false;
    for (int y = 18; y < image.height() && !dark; ++y) {
        // The alpha test matters: a fully transparent pixel reads as black and would otherwise
        // count as text.
        for (int x = 16; x < 200 && !dark; ++x)
            dark = image.pixelColor(x, y).alpha() > 0 && image.pixelColor(x, y).lightness() < 128;
    }
    QCOMPARE(dark, drawn);
}

QTEST_MAIN(TestProgressLabel)
#include "tst_progress_label.moc"
