// The uninstall's window driven in-process (offscreen): nothing is removed
// until 卸载 is pressed; then the removal runs once, its progress reaches the
// strip, and the outcome replaces the question.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "installer/app/uninstall_window.h"

// Each test passes the window a removal function that only counts its calls, so nothing on the
// disk is touched and the count shows whether and how often the window ran it.
class UninstallWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cancelRemovesNothing() {
        int runs = 0;
        UninstallWindow window(QStringLiteral("Orvexa股票"), [&](InstallObserver *) {
            ++runs;
            return UninstallWindow::Outcome{true, QString()};
        });
        window.show();
        QVERIFY(window.findChild<QLabel *>("message")->text().contains("确定要卸载Orvexa股票吗？"));
        QTest::mouseClick(window.findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        // The window being gone is not enough: started() must also show that closing it did not
        // count as a confirmation.
        QVERIFY(!window.started());
        QCOMPARE(runs, 0);
    }

    void confirmRunsTheRemovalAndShowsItsOutcome() {
        int runs = 0;
        UninstallWindow window(QStringLiteral("Orvexa股票"), [&](InstallObserver *observer) {
            ++runs;
            observer->reportState(QStringLiteral("卸载中..."));
            observer->reportProgress(0.5);
            return UninstallWindow::Outcome{
                true, QStringLiteral("已卸载。保留了您添加的文件：notes.txt")};
        });
        window.show();
        QTest::mouseClick(window.findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
        // There is no wait after the click, so the removal must have run and its outcome must be
        // on show by the time the click returns.
        QCOMPARE(runs, 1);
        QVERIFY(window.started());
        QVERIFY(window.findChild<QLabel *>("message")->text().contains("notes.txt"));
        QVERIFY(window.findChild<QPushButton *>("doneButton")->isVisible());
        // The window is still open here, so a button that is not visible has itself been hidden.
        QVERIFY(!window.findChild<QPushButton *>("confirmButton")->isVisible());
        QTest::mouseClick(window.findChild<QPushButton *>("doneButton"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(UninstallWindowTest)
#include "uninstall_window_test.moc"
