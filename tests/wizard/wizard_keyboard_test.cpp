// The wizard from the keyboard, in-process (offscreen): Tab order, Escape on
// each layer, cancelling an installation, the failure page's way back, a
// damaged package found at the start, and the exit codes these end with.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "installer/app/command_line.h"
#include "installer/app/install_base.h"
#include "installer/apply/running_instance.h"
#include "installer/state/install_lock.h"
#include "installer/state/product_paths.h"
#include "installer/ui/click_label.h"
#include "installer/ui/image_view_label.h"
#include "installer/ui/installer_ui.h"
#include "installer/ui/keyboard_focus_frame.h"
#include "installer/ui/progress_label.h"
#include "platform/registration.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "support/private_home.h"
#include "tools/package_writer.h"

namespace {

void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Clicks the button of that text on every message box that shows, counting
// the boxes; runs inside the boxes' own event loops.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(const QString &button) : answer(button) {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                return;
            }
            texts << box->text();
            QAbstractButton *chosen = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                buttonTexts << b->text();
                if (b->text() == answer) {
                    chosen = b;
                }
            }
            if (chosen) {
                chosen->click();
            }
        });
        timer.start(10);
    }
    QStringList texts;
    QStringList buttonTexts;

private:
    QString answer;
    QTimer timer;
};

}  // namespace

class WizardKeyboardTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString package;
    QString brokenPackage;

    struct Wizard {
        InstallBase dialog;
        explicit Wizard(const QString &packageFile) {
            dialog.setPackageFile(packageFile);
            dialog.show();
            if (!QTest::qWaitForWindowActive(&dialog)) {
                qWarning("the wizard did not become active");
            }
        }
        template <typename T = QWidget>
        T *child(const char *name) const {
            return dialog.findChild<T *>(QString::fromLatin1(name));
        }
        void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : &dialog, key, modifiers);
        }
        bool optionsOpen() const {
            return dialog.height() == 472 && child("customWidget")->isVisible();
        }
        bool ended(const char *buttonText) const {
            auto *button = child<QPushButton>("installBtn");
            return button->isVisible() && button->text() == QString::fromUtf8(buttonText);
        }
    };

    QString installDir() const { return QDir::homePath() + "/Orvexa"; }

    static void clearRegistration() {
        platform::clearUninstallEntry(product::registryName().toStdWString());
        QFile::remove(product::desktopLinkPath());
        QDir(product::startMenuFolder()).removeRecursively();
    }

    // The names of the controls Tab visits, from the install button round to
    // it again.
    static QStringList tabCycle(Wizard &w) {
        w.child("installBtn")->setFocus(Qt::TabFocusReason);
        QStringList names;
        for (int i = 0; i < 30; ++i) {
            w.key(Qt::Key_Tab);
            const QString name = QApplication::focusWidget()->objectName();
            if (name == "installBtn") {
                return names;
            }
            names << name;
        }
        return names << "(no way back to installBtn)";
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        const QString product = tmp.path() + "/product";
        writeFile(product + "/orvexa.exe", "#!/bin/sh\n");
        QFile::setPermissions(product + "/orvexa.exe", QFile::ReadOwner | QFile::ExeOwner);
        writeFile(product + "/UnInstall.exe", "#!/bin/sh\n");
        writeFile(product + "/install.ico", "icon");
        writeFile(product + "/unInstall.ico", "icon");
        for (int i = 0; i < 50; ++i) {
            writeFile(product + QString("/数据/%1.dat").arg(i),
                      QByteArray(20000, char('a' + i % 26)));
        }
        writeFile(tmp.path() + "/image.bin", QByteArray(4000, 'I'));
        package = tmp.path() + "/orvexa_setup";
        PackageSummary summary;
        QString error;
        QVERIFY2(
            writePackage({tmp.path() + "/image.bin", product, testsupport::exampleInfo(), package},
                         &summary, &error),
            qPrintable(error));
        // The package with its archive cut short: the trailer still names it.
        QFile whole(package);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QByteArray bytes = whole.readAll();
        for (int i = 5000; i < 60000; ++i) {
            bytes[i] = 'x';
        }
        brokenPackage = tmp.path() + "/broken_setup";
        writeFile(brokenPackage, bytes);
        setRunningProcessQuestion([](const QString &, const QString &) { return true; });
    }

    void init() {
        clearRegistration();
        QDir(installDir()).removeRecursively();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    // Every control in a sensible order, the licence link and the window
    // controls too; the options only while they show, the licence text and
    // its close link only while the licence shows.
    void tabReachesEveryControlInOrder() {
        Wizard w(package);
        QCOMPARE(tabCycle(w),
                 QStringList({"checkBox", "licenseLabel", "customBtn", "sysMin", "sysClose"}));
        w.child<QPushButton>("customBtn")->click();
        QTRY_VERIFY(w.optionsOpen());
        // The choice for all users shows only where the run may write the
        // machine's places (as root here, not as a user).
        const QStringList scope = w.child<QCheckBox>("allUsersCheck")->isVisibleTo(&w.dialog)
                                      ? QStringList{"allUsersCheck"}
                                      : QStringList();
        QCOMPARE(tabCycle(w),
                 QStringList({"checkBox", "licenseLabel", "customBtn", "pathEdit", "browBtn",
                              "shortcutCheck", "quickRunCheck", "autoRunCheck"}) +
                     scope + QStringList({"sysMin", "sysClose"}));
        // Shift+Tab walks back.
        w.child("checkBox")->setFocus(Qt::TabFocusReason);
        w.key(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("installBtn"));
        w.key(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("sysClose"));
    }

    // No frame for the mouse or at the start; from the keyboard a frame
    // around what each control shows, clear of its neighbours.
    void focusFramesFromTheKeyboardOnly() {
        Wizard w(package);
        auto *frame = w.dialog.findChild<KeyboardFocusFrame *>();
        QVERIFY(frame);
        QVERIFY(!frame->isVisible());
        for (int i = 0; i < 2; ++i) {  // unchecked and checked again
            QTest::mouseClick(w.child("checkBox"), Qt::LeftButton);
            QVERIFY(!frame->isVisible());
        }
        w.child("installBtn")->setFocus(Qt::OtherFocusReason);
        w.key(Qt::Key_Tab);
        QCOMPARE(frame->target(), w.child("checkBox"));
        QVERIFY(frame->isVisible());
        const QRect agreement = frame->frameRect();
        w.key(Qt::Key_Tab);
        QCOMPARE(frame->target(), w.child("licenseLabel"));
        const QRect link = frame->frameRect();
        QVERIFY2(agreement.right() + 2 < link.left(),
                 qPrintable(QString("%1 / %2").arg(agreement.right()).arg(link.left())));
        // Each frame stays off the other control.
        QVERIFY(!agreement.intersects(w.child("licenseLabel")->geometry()));
        QVERIFY(!link.intersects(w.child("checkBox")->geometry()));
        // The install button's frame lies inside it.
        w.key(Qt::Key_Backtab);
        w.key(Qt::Key_Backtab);
        QCOMPARE(frame->target(), w.child("installBtn"));
        QVERIFY(w.child("installBtn")->geometry().contains(frame->frameRect()));
        QTest::mouseClick(w.child("customBtn"), Qt::LeftButton);
        QVERIFY(!frame->isVisible());
    }

    // The licence link opens from the keyboard; its panel's text and close
    // link are reached with Tab and the close link closes it.
    void licenceFromTheKeyboard() {
        Wizard w(package);
        w.child("licenseLabel")->setFocus(Qt::TabFocusReason);
        w.key(Qt::Key_Space);
        QWidget *panel = w.child("protoBody");
        QVERIFY(panel->isVisible());
        w.child("licenseLabel")->setFocus(Qt::TabFocusReason);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            w.key(Qt::Key_Tab);
            names << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(names, QStringList({"customBtn", "protocolBrowser", "closelabel"}));
        w.key(Qt::Key_Return);
        QVERIFY(!panel->isVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("licenseLabel"));
    }

    // Escape closes what lies on top: the licence, then the options, then
    // the wizard, which ends with "closed before installing".
    void escapeClosesTheTopmostThing() {
        Wizard w(package);
        w.child<QPushButton>("customBtn")->click();
        QTRY_VERIFY(w.optionsOpen());
        w.child<QClickLabel>("licenseLabel")->clicked();
        QVERIFY(w.child("protoBody")->isVisible());

        w.key(Qt::Key_Escape);
        QVERIFY(!w.child("protoBody")->isVisible());
        QVERIFY(w.dialog.isVisible());
        QVERIFY(w.optionsOpen());

        w.key(Qt::Key_Escape);
        QVERIFY(!w.child("customWidget")->isVisible());
        QTRY_COMPARE(w.dialog.height(), 400);
        QVERIFY(w.dialog.isVisible());

        w.key(Qt::Key_Escape);
        QVERIFY(!w.dialog.isVisible());
        QCOMPARE(w.dialog.exitCode(), kExitClosedBeforeInstalling);
        QVERIFY(!QFileInfo::exists(installDir()));
    }

    // 是 to 取消安装？ undoes the installation: no folder, no registration,
    // no journal; the page says so and the wizard ends with the cancel code.
    // The installation waits at its next step while the question is open.
    void cancelDuringTheInstallation_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("window closed") << false;
    }
    void cancelDuringTheInstallation() {
        QFETCH(bool, escape);
        Wizard w(package);
        BoxAnswerer yes(QStringLiteral("是"));
        w.child<QPushButton>("installBtn")->click();
        if (escape) {
            w.key(Qt::Key_Escape);
        } else {
            w.dialog.close();
        }
        QCOMPARE(yes.texts, QStringList({"取消安装？"}));
        QCOMPARE(yes.buttonTexts, QStringList({"是", "否"}));
        QTRY_VERIFY_WITH_TIMEOUT(w.ended("关闭"), 60000);
        QCOMPARE(w.dialog.findChild<ProgressLabel *>()->stateText(),
                 QString("安装已取消，没有做任何更改"));
        QCOMPARE(w.dialog.exitCode(), kExitCancelled);
        QVERIFY(!QFileInfo::exists(installDir()));
        QVERIFY(!platform::hasUninstallEntry(product::registryName().toStdWString()));
        QVERIFY(!QFileInfo::exists(product::desktopLinkPath()));
        QVERIFY(!QFileInfo::exists(InstallLock::journalPath()));
        w.key(Qt::Key_Escape);
        QVERIFY(!w.dialog.isVisible());
        QCOMPARE(w.dialog.exitCode(), kExitCancelled);
    }

    // A damaged package is named on the welcome page; 立即安装 then shows the
    // failure without asking, ending or changing anything.
    void damagedPackageFoundAtTheStart() {
        int asked = 0;
        setRunningProcessQuestion([&asked](const QString &, const QString &) {
            ++asked;
            return true;
        });
        Wizard w(brokenPackage);
        auto *notice = w.child<QLabel>("noticeLabel");
        QVERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains("无法使用"), qPrintable(notice->text()));
        w.child<QPushButton>("installBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.ended("关闭"), 60000);
        QVERIFY(notice->text().startsWith("安装失败："));
        QCOMPARE(asked, 0);
        QVERIFY(!QFileInfo::exists(installDir()));
        QVERIFY(!QFileInfo::exists(InstallLock::stateDir()));
        w.child<QPushButton>("installBtn")->click();
        QCOMPARE(w.dialog.exitCode(), kExitFailed);
        setRunningProcessQuestion([](const QString &, const QString &) { return true; });
    }

    // The failure page names the folder; 返回 leads to the welcome page with
    // the options open, and another folder installs.
    void backFromTheFailurePageToAnotherFolder() {
        const QString blocked = tmp.path() + "/blocked";
        writeFile(blocked, "a file where a folder should be");
        Wizard w(package);
        w.dialog.setInstallDir(blocked + "/Orvexa");
        w.child<QPushButton>("installBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.ended("关闭"), 60000);
        auto *notice = w.child<QLabel>("noticeLabel");
        QVERIFY(notice->isVisible());
        QVERIFY2(notice->text().remove(QChar(0x200B)).contains(blocked),
                 qPrintable(notice->text()));
        QCOMPARE(w.dialog.exitCode(), kExitFailed);

        auto *back = w.child<QPushButton>("backBtn");
        QVERIFY(back->isVisible());
        back->click();
        QTRY_VERIFY(w.optionsOpen());
        QVERIFY(!back->isVisible() && !notice->isVisible());
        QCOMPARE(w.child<QPushButton>("installBtn")->text(), QString("立即安装"));
        QCOMPARE(w.child<QLineEdit>("pathEdit")->text(), blocked + "/Orvexa");
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("browBtn"));

        w.dialog.setInstallDir(installDir());
        w.child<QPushButton>("installBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.ended("立即体验"), 60000);
        QCOMPARE(w.dialog.exitCode(), kExitInstalled);
        QVERIFY(QFileInfo::exists(installDir() + "/orvexa.exe"));
        QCOMPARE(w.dialog.findChildren<ImageViewLabel *>().size(), 1);
    }
};

int main(int argc, char **argv) {
    testsupport::PrivateHome home;
    if (!home.isValid()) {
        return 1;
    }
    QApplication app(argc, argv);
    initInstallerUi();
    WizardKeyboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wizard_keyboard_test.moc"
