#include <QLabel>
#include <QtTest>

#include "installer/ui/basic_window.h"
#include "ui_test_support.h"

using ui_test::sendMouse;

class TestBasicWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui_test::quietOffscreenNoise(); }

    void hitTest_data();
    void hitTest();
    void dragWithButton_data();
    void dragWithButton();
    void anyReleaseEndsDrag_data();
    void anyReleaseEndsDrag();
    void lostReleaseEndsDrag_data();
    void lostReleaseEndsDrag();
    void hitTestOnlyWithNoButtonHeld_data();
    void hitTestOnlyWithNoButtonHeld();
    void edgeDragKeepsBoundedSize_data();
    void edgeDragKeepsBoundedSize();

    void unpressedMovesNeedTracking();

private:
    // Shows a 600 x 400 window at a known place whose hit rectangles follow that size.
    // Unpressed moves reach a window only while it tracks the mouse (Qt drops them
    // on the way up from a tracking child otherwise), so the window tracks here.
    static void prepare(BasicWindow &window, const QPoint &at = QPoint(100, 100));
};

void TestBasicWindow::prepare(BasicWindow &window, const QPoint &at) {
    window.resize(600, 400);
    window.move(at);
    window.setMouseTracking(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The hit rectangles are recomputed by the mouse handlers, not on resize.
    sendMouse(&window, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::LeftButton, Qt::NoButton);
}

void TestBasicWindow::hitTest_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor");

    QTest::newRow("top-left corner")
        << QPoint(2, 2) << int(BasicWindow::TopLeft) << int(Qt::SizeFDiagCursor);
    QTest::newRow("left band") << QPoint(2, 10) << int(BasicWindow::Left) << int(Qt::SizeHorCursor);
    QTest::newRow("top band") << QPoint(10, 2) << int(BasicWindow::Top) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-right corner")
        << QPoint(597, 398) << int(BasicWindow::BottomRight) << int(Qt::SizeFDiagCursor);
    QTest::newRow("middle") << QPoint(300, 200) << int(BasicWindow::None) << int(Qt::ArrowCursor);
    QTest::newRow("top-right corner")
        << QPoint(599, 0) << int(BasicWindow::TopRight) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left corner")
        << QPoint(3, 396) << int(BasicWindow::BottomLeft) << int(Qt::SizeBDiagCursor);
    QTest::newRow("right band") << QPoint(596, 200) << int(BasicWindow::Right)
                                << int(Qt::SizeHorCursor);
    QTest::newRow("bottom band") << QPoint(300, 399) << int(BasicWindow::Bottom)
                                 << int(Qt::SizeVerCursor);
    QTest::newRow("just inside the bands")
        << QPoint(4, 4) << int(BasicWindow::None) << int(Qt::ArrowCursor);
    QTest::newRow("just inside the far bands")
        << QPoint(595, 395) << int(BasicWindow::None) << int(Qt::ArrowCursor);
}

void TestBasicWindow::hitTest() {
    QFETCH(QPoint, point);
    QFETCH(int, region);
    QFETCH(int, cursor);

    BasicWindow window;
    prepare(window);
    sendMouse(&window, QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
    QCOMPARE(int(window.hoverRegion()), region);
    QCOMPARE(int(window.cursor().shape()), cursor);
}

void TestBasicWindow::dragWithButton_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");

    QTest::newRow("left") << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

void TestBasicWindow::dragWithButton() {
    QFETCH(int, button);
    QFETCH(bool, moves);
    const auto b = Qt::MouseButton(button);

    BasicWindow window;
    prepare(window);
    const QPoint start = window.pos();
    const QPoint grabbed(300, 200);
    const QPoint grabbedGlobal = window.mapToGlobal(grabbed);

    sendMouse(&window, QEvent::MouseButtonPress, grabbed, b, b);
    for (const QPoint step : {QPoint(37, -21), QPoint(-55, 64), QPoint(120, 3)}) {
        const QPoint cursor = grabbedGlobal + step;
        QMouseEvent move(QEvent::MouseMove, window.mapFromGlobal(cursor), cursor, Qt::NoButton, b,
                         Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        if (moves) {
            // The grabbed pixel stays under the cursor.
            QCOMPARE(window.mapToGlobal(grabbed), cursor);
            QCOMPARE(window.pos(), start + step);
        } else {
            QCOMPARE(window.pos(), start);
        }
    }
    QCOMPARE(window.size(), QSize(600, 400));
}

void TestBasicWindow::anyReleaseEndsDrag_data() {
    QTest::addColumn<int>("releasedButton");

    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestBasicWindow::anyReleaseEndsDrag() {
    QFETCH(int, releasedButton);

    BasicWindow window;
    prepare(window);
    sendMouse(&window, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseMove, QPoint(310, 210), Qt::NoButton, Qt::LeftButton);
    const QPoint afterDrag = window.pos();
    QCOMPARE(afterDrag, QPoint(110, 110));

    sendMouse(&window, QEvent::MouseButtonRelease, QPoint(300, 200),
              Qt::MouseButton(releasedButton), Qt::LeftButton);
    // Even with the left button still reported as held, nothing moves any more.
    sendMouse(&window, QEvent::MouseMove, QPoint(350, 260), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window.pos(), afterDrag);
}

void TestBasicWindow::lostReleaseEndsDrag_data() {
    QTest::addColumn<int>("heldOnMove");

    QTest::newRow("no button") << int(Qt::NoButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestBasicWindow::lostReleaseEndsDrag() {
    // The left press reached the window but its release went elsewhere: the
    // next move without the left button ends the drag for good.
    QFETCH(int, heldOnMove);

    BasicWindow window;
    prepare(window);
    const QPoint start = window.pos();
    sendMouse(&window, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseMove, QPoint(340, 250), Qt::NoButton,
              Qt::MouseButtons(heldOnMove));
    QCOMPARE(window.pos(), start);
    sendMouse(&window, QEvent::MouseMove, QPoint(380, 290), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window.pos(), start);
    QCOMPARE(window.size(), QSize(600, 400));
}

void TestBasicWindow::hitTestOnlyWithNoButtonHeld_data() {
    QTest::addColumn<int>("held");

    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
    // e.g. the press went to a child that let the moves through
    QTest::newRow("left, pressed elsewhere") << int(Qt::LeftButton);
}

void TestBasicWindow::hitTestOnlyWithNoButtonHeld() {
    QFETCH(int, held);

    BasicWindow window;
    window.setFixedSize(600, 400);
    prepare(window);
    const QPoint start = window.pos();
    sendMouse(&window, QEvent::MouseMove, QPoint(598, 200), Qt::NoButton, Qt::MouseButtons(held));
    QCOMPARE(window.hoverRegion(), BasicWindow::None);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);

    // So a left press by the edge afterwards moves the window instead of resizing it.
    sendMouse(&window, QEvent::MouseButtonRelease, QPoint(598, 200), Qt::MouseButton(held),
              Qt::NoButton);
    sendMouse(&window, QEvent::MouseButtonPress, QPoint(598, 200), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseMove, QPoint(578, 230), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window.pos(), start + QPoint(-20, 30));
}

void TestBasicWindow::edgeDragKeepsBoundedSize_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QPoint>("windowMove");

    QTest::newRow("right edge outward") << QPoint(598, 200) << QPoint(50, 0) << QPoint(0, 0);
    QTest::newRow("right edge inward") << QPoint(598, 200) << QPoint(-80, 0) << QPoint(0, 0);
    QTest::newRow("bottom edge outward") << QPoint(300, 398) << QPoint(0, 60) << QPoint(0, 0);
    QTest::newRow("bottom-right corner") << QPoint(598, 398) << QPoint(40, 40) << QPoint(0, 0);
    // Up to (1000 - width) pixels outward the left side stays put; beyond that it
    // follows the mouse while the size stays clamped.
    QTest::newRow("left edge a little") << QPoint(1, 200) << QPoint(-100, 0) << QPoint(0, 0);
    QTest::newRow("left edge far") << QPoint(1, 200) << QPoint(-500, 0) << QPoint(-499, 0);
    QTest::newRow("top edge far") << QPoint(300, 1) << QPoint(0, -500) << QPoint(0, -499);
}

void TestBasicWindow::edgeDragKeepsBoundedSize() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, drag);
    QFETCH(QPoint, windowMove);

    BasicWindow window;
    window.setFixedSize(600, 400);  // maximum size below the 1000 x 800 an edge drag asks for
    prepare(window, QPoint(560, 560));
    const QPoint start = window.pos();

    sendMouse(&window, QEvent::MouseMove, press, Qt::NoButton, Qt::NoButton);
    QVERIFY(window.hoverRegion() != BasicWindow::None);
    sendMouse(&window, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseMove, press + drag, Qt::NoButton, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseButtonRelease, press + drag, Qt::LeftButton, Qt::NoButton);

    QCOMPARE(window.size(), QSize(600, 400));
    QCOMPARE(window.pos(), start + windowMove);
}

void TestBasicWindow::unpressedMovesNeedTracking() {
    // As in the wizard: the window does not track the mouse, and a child that
    // does (the slideshow) leaves moves unhandled. The window never sees the
    // unpressed move, so the region stays None and a press by the edge moves it.
    BasicWindow window;
    window.resize(600, 400);
    window.move(100, 100);
    auto *cover = new QLabel(&window);
    cover->setMouseTracking(true);
    cover->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    sendMouse(cover, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::LeftButton, Qt::NoButton);

    sendMouse(cover, QEvent::MouseMove, QPoint(598, 200), Qt::NoButton, Qt::NoButton);
    QCOMPARE(window.hoverRegion(), BasicWindow::None);
    sendMouse(cover, QEvent::MouseButtonPress, QPoint(598, 200), Qt::LeftButton, Qt::LeftButton);
    sendMouse(cover, QEvent::MouseMove, QPoint(648, 230), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window.pos(), QPoint(150, 130));
    QCOMPARE(window.size(), QSize(600, 400));
}

QTEST_MAIN(TestBasicWindow)
#include "tst_basic_window.moc"
