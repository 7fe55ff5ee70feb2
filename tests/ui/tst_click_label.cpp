#include <QtTest>

#include "installer/ui/click_label.h"

class TestClickLabel : public QObject {
    Q_OBJECT

private slots:
    void clicks_data();
    void clicks();
    void pressTravelsOnToParent();
};

// A press and release, or a double click as the window system delivers it:
// press, release, double-click event, release.
enum class Gesture { Press, Release, Click, DoubleClick };
Q_DECLARE_METATYPE(Gesture)

void TestClickLabel::clicks_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("expected");

    QTest::newRow("left press") << Gesture::Press << int(Qt::LeftButton) << 1;
    QTest::newRow("left release alone") << Gesture::Release << int(Qt::LeftButton) << 0;
    QTest::newRow("left click") << Gesture::Click << int(Qt::LeftButton) << 1;
    QTest::newRow("left double click") << Gesture::DoubleClick << int(Qt::LeftButton) << 2;
    QTest::newRow("right press") << Gesture::Press << int(Qt::RightButton) << 0;
    QTest::newRow("right double click") << Gesture::DoubleClick << int(Qt::RightButton) << 0;
    QTest::newRow("middle press") << Gesture::Press << int(Qt::MiddleButton) << 0;
}

void TestClickLabel::clicks() {
    QFETCH(Gesture, gesture);
    QFETCH(int, button);
    QFETCH(int, expected);
    const auto b = Qt::MouseButton(button);

    // The licence panel's close link: a press anywhere on the label counts,
    // not only on the link's text.
    QClickLabel label;
    label.setText("<style> a{text-decoration: none;color: #0066FF;}</style> <a href='#'>关闭</a>");
    label.resize(40, 40);
    QSignalSpy spy(&label, &QClickLabel::clicked);
    const QPoint corner(1, 1);
    switch (gesture) {
        case Gesture::Press:
            QTest::mousePress(&label, b, {}, corner);
            break;
        case Gesture::Release:
            QTest::mouseRelease(&label, b, {}, corner);
            break;
        case Gesture::Click:
            QTest::mouseClick(&label, b, {}, corner);
            break;
        case Gesture::DoubleClick:
            QTest::mouseClick(&label, b, {}, corner);
            QTest::mouseDClick(&label, b, {}, corner);
            QTest::mouseRelease(&label, b, {}, corner);
            break;
    }
    QCOMPARE(spy.count(), expected);
}

// Counts the presses that reach a widget.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

void TestClickLabel::pressTravelsOnToParent() {
    // A plain-text label leaves the press to its parent (the window starts a drag).
    QWidget parent;
    PressCounter counter;
    parent.installEventFilter(&counter);
    auto *label = new QClickLabel(&parent);
    label->setText(QStringLiteral("Orvexa股票金融终端许可协议"));
    label->resize(201, 20);
    QSignalSpy spy(label, &QClickLabel::clicked);

    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(counter.presses, 1);
}

QTEST_MAIN(TestClickLabel)
#include "tst_click_label.moc"
