#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "installer/app/install_base.h"
#include "installer/apply/running_instance.h"
#include "installer/state/install_lock.h"
#include "installer/state/product_paths.h"
#include "installer/ui/click_label.h"
#include "installer/ui/image_view_label.h"
#include "installer/ui/installer_ui.h"
#include "installer/ui/progress_label.h"
#include "platform/install_scope.h"
#include "platform/registration.h"
#include "support/desktop_entry_check.h"
#include "support/file_tree.h"
#include "support/package_builder.h"
#include "support/private_home.h"
#include "tools/package_writer.h"

using testsupport::filesBelow;
using testsupport::readDesktopEntry;

namespace {

using testsupport::writeFile;

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            ++shows;
        }
        return false;
    }
};

// Long enough for anything the wizard does by itself on a machine that is
// busy with other work; a state that comes is waited for, never a time.
constexpr int kSettleMs = 30000;

// Every entry of a folder, links included, sorted.
QStringList entriesOf(const QString &dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform cannot pass size hints on; that note would drown
// the output. Installed once QTest has put its own handler in place.
void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &msg) {
    if (!msg.contains(QLatin1String("propagateSizeHints"))) {
        defaultHandler(type, context, msg);
    }
}

}  // namespace

class WizardTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;
    QString package;
    QString brokenPackage;
    int questions = 0;

    // A wizard with its children at hand.
    struct Wizard {
        InstallBase dialog;
        QPushButton *installBtn;
        QPushButton *sysMin;
        QPushButton *sysClose;
        QPushButton *customBtn;
        QCheckBox *checkBox;
        QCheckBox *autoRunCheck;
        QWidget *customWidget;
        QWidget *protoBody;
        QLineEdit *pathEdit;
        QClickLabel *licenseLabel;
        QClickLabel *closelabel;

        explicit Wizard(const QString &packageFile) {
            dialog.setPackageFile(packageFile);
            installBtn = dialog.findChild<QPushButton *>("installBtn");
            sysMin = dialog.findChild<QPushButton *>("sysMin");
            sysClose = dialog.findChild<QPushButton *>("sysClose");
            customBtn = dialog.findChild<QPushButton *>("customBtn");
            checkBox = dialog.findChild<QCheckBox *>("checkBox");
            autoRunCheck = dialog.findChild<QCheckBox *>("autoRunCheck");
            customWidget = dialog.findChild<QWidget *>("customWidget");
            protoBody = dialog.findChild<QWidget *>("protoBody");
            pathEdit = dialog.findChild<QLineEdit *>("pathEdit");
            licenseLabel = dialog.findChild<QClickLabel *>("licenseLabel");
            closelabel = dialog.findChild<QClickLabel *>("closelabel");
            dialog.show();
            QTest::qWaitForWindowExposed(&dialog, kSettleMs);
            dialog.activateWindow();
            QTest::qWaitForWindowActive(&dialog, kSettleMs);
        }
        ImageViewLabel *imageView() const { return dialog.findChild<ImageViewLabel *>(); }
        ProgressLabel *progressLabel() const { return dialog.findChild<ProgressLabel *>(); }
        void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }
        // The animation that grows and shrinks the window for the options.
        QPropertyAnimation *heightAnimation() const {
            return dialog.findChild<QPropertyAnimation *>("heightAnimation");
        }
        // Lets the options animation run to its end; false if it never stops.
        bool waitForAnimation() {
            return QTest::qWaitFor(
                [this] { return heightAnimation()->state() == QAbstractAnimation::Stopped; },
                kSettleMs);
        }
        // Stops the options animation's clock ms after its start.
        void holdAnimationAt(int ms) {
            heightAnimation()->pause();
            heightAnimation()->setCurrentTime(ms);
        }
        // A key as the user types it: to the widget that has the keyboard focus.
        void key(Qt::Key key) {
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : &dialog, key);
        }
        bool installing() const { return imageView() && imageView()->isVisible(); }
        // Every visible control the user can press or type into.
        QList<QWidget *> visibleControls() const {
            QList<QWidget *> controls;
            for (QWidget *child : dialog.findChildren<QWidget *>()) {
                const bool control =
                    qobject_cast<QAbstractButton *>(child) || qobject_cast<QClickLabel *>(child) ||
                    qobject_cast<QLineEdit *>(child) || qobject_cast<QTextBrowser *>(child);
                if (control && child->isVisibleTo(&dialog)) {
                    controls.append(child);
                }
            }
            return controls;
        }
        bool finished() const {
            return installBtn->isVisible() && installBtn->property("installover").toBool();
        }
    };

    QString installDir() const { return QDir::homePath() + "/Orvexa"; }

    static void clearRegistration() {
        platform::clearUninstallEntry(product::registryName().toStdWString());
        platform::removeAutorun(L"orvexa.exe");
        QFile::remove(product::desktopLinkPath());
        QDir(product::startMenuFolder()).removeRecursively();
    }

private slots:
    void initTestCase() {
        defaultHandler = qInstallMessageHandler(filterMessages);
        QVERIFY(tmp.isValid());
        QDir().mkpath(QDir::homePath() + "/Desktop");
        // The product's main program leaves a marker in its working folder.
        const QString product = tmp.path() + "/product";
        writeFile(product + "/orvexa.exe", "#!/bin/sh\necho started > orvexa_started.txt\n", true);
        writeFile(product + "/UnInstall.exe", "#!/bin/sh\n", true);
        writeFile(product + "/install.ico", "icon");
        writeFile(product + "/unInstall.ico", "icon");
        writeFile(product + "/bin/orvbrowser.exe", QByteArray(30000, 'b'));
        writeFile(product + "/数据/行情/快照.dat", "quotes");
        writeFile(tmp.path() + "/image.bin", QByteArray(4000, 'I'));
        package = tmp.path() + "/orvexa_setup";
        PackageSummary summary;
        QString error;
        QVERIFY2(
            writePackage({tmp.path() + "/image.bin", product, testsupport::exampleInfo(), package},
                         &summary, &error),
            qPrintable(error));
        brokenPackage = tmp.path() + "/broken_setup";
        writeFile(brokenPackage, QByteArray(9000, 'x'));

        setRunningProcessQuestion([this](const QString &, const QString &) {
            ++questions;
            return true;
        });
    }

    void init() {
        clearRegistration();
        // The wizard ends the application with QCoreApplication::quit(); outside
        // the application's event loop that leaves every later local event loop
        // (the one waiting for the strip to finish) returning at once. A short
        // turn of the application's loop clears it for the next case.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    void welcomeState() {
        Wizard w(package);
        QCOMPARE(w.dialog.height(), 400);
        QCOMPARE(w.dialog.width(), 600);
        QCOMPARE(w.dialog.windowTitle(), QString("Orvexa股票安装向导"));
        QCOMPARE(w.pathEdit->text(), installDir());
        QCOMPARE(w.installBtn->property("installover").toBool(), false);
        QCOMPARE(w.installBtn->text(), QString("立即安装"));
        QVERIFY(w.installBtn->isEnabled());
        QVERIFY(!w.customWidget->isVisible());
        QVERIFY(!w.protoBody->isVisible());
        QCOMPARE(w.checkBox->pos(), QPoint(20, 362));
        QCOMPARE(w.customBtn->pos(), QPoint(510, 363));
        QCOMPARE(w.licenseLabel->pos(), QPoint(107, 364));
    }

    void agreementGatesTheInstallButton() {
        Wizard w(package);
        w.click(w.checkBox);
        QVERIFY(!w.checkBox->isChecked());
        QVERIFY(!w.installBtn->isEnabled());
        w.click(w.installBtn);  // a disabled button starts nothing
        QVERIFY(w.imageView() == nullptr);
        w.click(w.checkBox);
        QVERIFY(w.installBtn->isEnabled());
        // Only clicks count: a state set by code leaves the button alone.
        w.checkBox->setChecked(false);
        QVERIFY(w.installBtn->isEnabled());
    }

    void optionsPanelSlidesWithTheBottomRow() {
        Wizard w(package);
        w.click(w.customBtn);
        w.holdAnimationAt(w.heightAnimation()->duration() / 2);
        const int h = w.dialog.height();
        QCOMPARE(h, 436);  // half-way from 400 to 472
        QCOMPARE(w.checkBox->y(), h - 38);
        QCOMPARE(w.customBtn->y(), h - 37);
        QCOMPARE(w.licenseLabel->y(), h - 36);
        QVERIFY(!w.customWidget->isVisible());  // only once grown
        w.heightAnimation()->resume();
        QVERIFY(w.waitForAnimation());
        QCOMPARE(w.dialog.height(), 472);
        QVERIFY(w.customWidget->isVisible());
        QCOMPARE(w.customWidget->geometry(), QRect(8, 344, 584, 91));
        QCOMPARE(w.checkBox->pos(), QPoint(20, 434));
        QCOMPARE(w.protoBody->geometry(), QRect(18, 50, 564, 404));

        w.click(w.customBtn);
        QVERIFY(!w.customWidget->isVisible());  // gone before shrinking
        QVERIFY(w.waitForAnimation());
        QCOMPARE(w.dialog.height(), 400);
        QVERIFY(!w.customWidget->isVisible());
    }

    // The second click comes 50 ms into the growing: the window shrinks back
    // from where it was and the options never show.
    void twoTogglesFiftyMsApart() {
        Wizard w(package);
        ShowCounter options(w.customWidget);
        w.click(w.customBtn);
        w.holdAnimationAt(50);
        const int h = w.dialog.height();
        QVERIFY2(h > 400 && h < 472, qPrintable(QString::number(h)));
        w.heightAnimation()->resume();
        w.click(w.customBtn);
        QCOMPARE(w.dialog.height(), h);
        QVERIFY(w.waitForAnimation());
        QCOMPARE(w.dialog.height(), 400);
        QCOMPARE(options.shows, 0);
    }

    void licenceOverOpenOptions() {
        Wizard w(package);
        w.click(w.customBtn);
        QVERIFY(w.waitForAnimation());
        w.click(w.licenseLabel);
        QVERIFY(w.protoBody->isVisible());
        QCOMPARE(w.protoBody->geometry(), QRect(18, 50, 564, 404));
        // The panel lies above both the options and the install button.
        for (QWidget *covered : {static_cast<QWidget *>(w.installBtn), w.customWidget}) {
            const QPoint centre = covered->mapTo(&w.dialog, covered->rect().center());
            QWidget *top = w.dialog.childAt(centre);
            QVERIFY(top == w.protoBody || w.protoBody->isAncestorOf(top));
        }
        w.click(w.closelabel);
        QVERIFY(!w.protoBody->isVisible());
        QVERIFY(w.customWidget->isVisible());
        QCOMPARE(w.dialog.height(), 472);
        QVERIFY(w.checkBox->isChecked());
    }

    // The window controls are reached with Tab (see wizard_keyboard_test),
    // but a click on them leaves the focus where it was.
    void windowControlsTakeNoFocusFromTheMouse() {
        Wizard w(package);
        QCOMPARE(QApplication::focusWidget(), w.installBtn);
        w.click(w.sysMin);
        QCOMPARE(QApplication::focusWidget(), w.installBtn);
    }

    // 立即安装 is the default button: Return installs whatever had the focus,
    // as long as the agreement box is checked.
    void returnOnTheWelcomePage_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("installs");
        QTest::newRow("as shown") << "" << true;
        QTest::newRow("agreement clicked twice") << "agreement twice" << true;
        QTest::newRow("options opened") << "options" << true;
        QTest::newRow("directory button focused") << "browse focus" << true;
        QTest::newRow("licence open") << "licence" << true;
        QTest::newRow("agreement unchecked") << "agreement once" << false;
    }
    void returnOnTheWelcomePage() {
        QFETCH(QString, before);
        QFETCH(bool, installs);
        Wizard w(package);
        if (before.startsWith("agreement")) {
            w.click(w.checkBox);
            if (before == "agreement twice") {
                w.click(w.checkBox);
            }
            QCOMPARE(QApplication::focusWidget(), w.checkBox);
        } else if (before == "options") {
            w.click(w.customBtn);
            QVERIFY(w.waitForAnimation());
            QCOMPARE(QApplication::focusWidget(), w.customBtn);
        } else if (before == "browse focus") {
            w.click(w.customBtn);
            QVERIFY(w.waitForAnimation());
            w.dialog.findChild<QPushButton *>("browBtn")->setFocus();
        } else if (before == "licence") {
            w.click(w.licenseLabel);
        }
        w.key(Qt::Key_Return);
        QVERIFY(!w.dialog.isMinimized());
        QVERIFY(w.dialog.isVisible());
        QCOMPARE(w.installing(), installs);
        if (installs) {
            QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);
        }
    }

    // Installing: Return does nothing. Finish page: it starts the program in
    // the folder that was installed, whatever the path field says by then.
    // Failure page: it closes the installer.
    void returnOnTheLaterPages() {
        QFile::remove(installDir() + "/orvexa_started.txt");
        {
            Wizard w(package);
            QSignalSpy progress(&w.dialog, &InstallBase::signalUpdateProgress);
            w.click(w.installBtn);
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
                w.key(key);
                QTest::keyClick(w.installBtn, key);  // the hidden button itself
            }
            QVERIFY(w.dialog.isVisible() && !w.dialog.isMinimized());
            QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);
            // One installation, not a second one started from the keyboard.
            QCOMPARE(w.dialog.findChildren<ImageViewLabel *>().size(), 1);
            QCOMPARE(std::count_if(
                         progress.begin(), progress.end(),
                         [](const QList<QVariant> &args) { return args.at(0).toDouble() == 0.01; }),
                     1L);
            w.pathEdit->setText(tmp.path() + "/elsewhere");
            w.key(Qt::Key_Return);
            QVERIFY(!w.dialog.isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(installDir() + "/orvexa_started.txt"),
                                     10000);
        }
        QVERIFY(!QFileInfo::exists(tmp.path() + "/elsewhere"));
        Wizard w(brokenPackage);
        w.click(w.installBtn);
        QTRY_VERIFY_WITH_TIMEOUT(w.installBtn->isVisible(), 60000);
        QCOMPARE(w.installBtn->text(), QString("关闭"));
        w.key(Qt::Key_Return);
        QVERIFY(!w.dialog.isVisible());
    }

    // Nothing ends an installation half-way unless the user confirms the
    // cancel question: answered 否, the window stays and the installation
    // completes with its registration. Afterwards the finish page closes as
    // usual, without starting the program.
    void closingDuringTheInstallation_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close button") << "button";
        QTest::newRow("close request (Alt+F4, system menu)") << "request";
        QTest::newRow("window manager") << "manager";
    }
    void closingDuringTheInstallation() {
        QFETCH(QString, how);
        QFile::remove(installDir() + "/orvexa_started.txt");
        Wizard w(package);
        int asked = 0;
        QTimer answering;
        connect(&answering, &QTimer::timeout, [&asked] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && box->isVisible() && box->text() == QString("取消安装？")) {
                ++asked;
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == QString("否")) {
                        button->click();
                    }
                }
            }
        });
        answering.start(10);
        const auto tryToClose = [&] {
            if (how == "escape") {
                w.key(Qt::Key_Escape);
            } else if (how == "button") {
                w.click(w.sysClose);
            } else if (how == "request") {
                w.dialog.close();
            } else {
                QCloseEvent event;
                QApplication::sendEvent(w.dialog.windowHandle(), &event);
            }
        };
        // Typed straight after the click, as a user would.
        w.click(w.installBtn);
        tryToClose();
        QVERIFY(w.dialog.isVisible());
        // Again once the installation is under way (the finish page comes
        // on this thread, so it cannot come between the check and the try).
        QTRY_VERIFY_WITH_TIMEOUT(w.progressLabel()->progress() > 0, 60000);
        const bool stillInstalling = !w.finished();
        tryToClose();
        QVERIFY(w.dialog.isVisible() || !stillInstalling);
        QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);
        QVERIFY(w.dialog.isVisible());
        QVERIFY(QFileInfo::exists(installDir() + "/orvexa.exe"));
        QVERIFY(platform::hasUninstallEntry(product::registryName().toStdWString()));
        QVERIFY(asked >= 1);
        QCOMPARE(w.dialog.exitCode(), 0);

        tryToClose();
        QVERIFY(!w.dialog.isVisible());
        QCOMPARE(w.dialog.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(installDir() + "/orvexa_started.txt"));
    }

    // Pressing 立即安装 while the options panel grows or shrinks: the window
    // stays at 400 and the options stay hidden under the slideshow.
    void installDuringTheOptionsAnimation_data() {
        QTest::addColumn<bool>("opening");
        QTest::newRow("opening") << true;
        QTest::newRow("closing") << false;
    }
    void installDuringTheOptionsAnimation() {
        QFETCH(bool, opening);
        Wizard w(package);
        if (!opening) {
            w.click(w.customBtn);
            QVERIFY(w.waitForAnimation());
        }
        w.click(w.customBtn);
        w.holdAnimationAt(50);
        const int h = w.dialog.height();
        QVERIFY2(h > 400 && h < 472, qPrintable(QString::number(h)));
        w.heightAnimation()->resume();
        w.click(w.installBtn);
        QCOMPARE(w.dialog.height(), 400);
        // Nothing is left running that would resize the window later.
        QCOMPARE(w.heightAnimation()->state(), QAbstractAnimation::Stopped);
        QVERIFY(!w.customWidget->isVisible());
        QCOMPARE(w.imageView()->geometry(), QRect(0, 0, 600, 400));
        QCOMPARE(w.progressLabel()->geometry(), QRect(8, 352, 584, 40));
        QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);
        QCOMPARE(w.dialog.height(), 400);
        QVERIFY(!w.customWidget->isVisible());
    }

    // An open licence panel goes with the welcome page: the finish page shows
    // only its own button besides the window controls.
    void licenceOpenAtInstall_data() {
        QTest::addColumn<bool>("optionsOpen");
        QTest::newRow("licence") << false;
        QTest::newRow("licence over the options") << true;
    }
    void licenceOpenAtInstall() {
        QFETCH(bool, optionsOpen);
        Wizard w(package);
        if (optionsOpen) {
            w.click(w.customBtn);
            QVERIFY(w.waitForAnimation());
        }
        w.click(w.licenseLabel);
        QVERIFY(w.protoBody->isVisible());
        w.click(w.installBtn);
        QVERIFY(!w.protoBody->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);
        const QList<QWidget *> controls = w.visibleControls();
        QCOMPARE(QSet<QWidget *>(controls.begin(), controls.end()),
                 QSet<QWidget *>({w.installBtn, w.sysMin, w.sysClose}));
    }

    // The licence panel's close link hides the panel on the press, so the
    // release reaches some other widget: a right-button drag afterwards must
    // not move the window.
    void pressOnTheLicenceCloseLinkStartsNoDrag() {
        Wizard w(package);
        w.click(w.licenseLabel);
        const QPoint start = w.dialog.pos();
        QTest::mousePress(w.closelabel, Qt::LeftButton, {}, QPoint(1, 1));  // beside the link text
        QVERIFY(!w.protoBody->isVisible());
        const QPoint local(300, 200);
        QTest::mousePress(&w.dialog, Qt::RightButton, {}, local);
        QMouseEvent move(QEvent::MouseMove, local + QPoint(40, 30),
                         w.dialog.mapToGlobal(local + QPoint(40, 30)), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(&w.dialog, &move);
        QCOMPARE(w.dialog.pos(), start);
    }

    void installDirForAChosenFolder_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "/srv/apps"
                                << "/srv/apps/Orvexa";
        QTest::newRow("root") << "/"
                              << "/Orvexa";
        QTest::newRow("chinese") << "/home/用户/软件"
                                 << "/home/用户/软件/Orvexa";
    }
    void installDirForAChosenFolder() {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        QCOMPARE(InstallBase::installDirFor(chosen), expected);
    }

    // The wizard is the package's product's: its title, the folder offered
    // and the folder a chosen one leads to; a folder given stays as given.
    void anotherProductsPackageNamesTheWizard() {
        ConfigInfo info = testsupport::exampleInfo();
        info.appChineseName = "计算器";
        const QString calculator = tmp.path() + "/calculator_setup";
        QString error;
        QVERIFY2(
            writePackage({tmp.path() + "/image.bin", tmp.path() + "/product", info, calculator},
                         nullptr, &error),
            qPrintable(error));
        {
            Wizard w(calculator);
            QCOMPARE(w.dialog.windowTitle(), QString("计算器安装向导"));
            QCOMPARE(w.pathEdit->text(), QDir::homePath() + "/计算器");
            QCOMPARE(InstallBase::installDirFor("/srv/apps", "计算器"),
                     QString("/srv/apps/计算器"));
        }
        InstallBase given;
        given.setInstallDir(tmp.path() + "/given");
        given.setPackageFile(calculator);
        QCOMPARE(given.findChild<QLineEdit *>("pathEdit")->text(), tmp.path() + "/given");

        info.appChineseName = "../计算器";
        const QString unusable = tmp.path() + "/unusable_setup";
        QVERIFY2(writePackage({tmp.path() + "/image.bin", tmp.path() + "/product", info, unusable},
                              nullptr, &error),
                 qPrintable(error));
        Wizard w(unusable);
        QVERIFY(w.dialog.findChild<QLabel *>("noticeLabel")->text().contains("产品名称"));
        QCOMPARE(w.dialog.windowTitle(), QString("Orvexa股票安装向导"));
    }

    // Where the run may write the machine's places, the options offer to
    // install for all users: the folder offered follows the choice until one
    // is chosen, and the run's scope with it. Nothing is installed here: the
    // machine's own places are never written by a test.
    void theChoiceForAllUsersOffersTheMachinesFolder() {
        Wizard w(package);
        auto *allUsers = w.dialog.findChild<QCheckBox *>("allUsersCheck");
        QVERIFY(allUsers);
        if (allUsers->isHidden()) {
            QSKIP("this account may not write the machine's places");
        }
        const QString forTheUser = w.pathEdit->text();
        allUsers->setChecked(true);
        QCOMPARE(platform::installScope(), platform::InstallScope::AllUsers);
        QCOMPARE(w.pathEdit->text(), QString("/opt/Orvexa"));
        allUsers->setChecked(false);
        QCOMPARE(platform::installScope(), platform::InstallScope::CurrentUser);
        QCOMPARE(w.pathEdit->text(), forTheUser);

        w.dialog.setInstallDir(tmp.path() + "/chosen");
        allUsers->setChecked(true);
        QCOMPARE(w.pathEdit->text(), tmp.path() + "/chosen");
        allUsers->setChecked(false);
    }

    // Install with the options open, then resize while installing.
    void installWhileOptionsOpenAndResizeDuringInstalling() {
        Wizard w(package);
        w.click(w.customBtn);
        QVERIFY(w.waitForAnimation());
        QVERIFY(w.customWidget->isVisible());
        w.click(w.installBtn);
        QCOMPARE(w.dialog.height(), 400);
        QVERIFY(!w.customWidget->isVisible());
        QVERIFY(w.imageView() && w.progressLabel());
        QCOMPARE(w.imageView()->geometry(), QRect(0, 0, 600, 400));
        QCOMPARE(w.progressLabel()->geometry(), QRect(8, 352, 584, 40));

        w.dialog.setCurHeight(440);
        QCOMPARE(w.imageView()->geometry(), QRect(0, 0, 600, 440));
        QCOMPARE(w.progressLabel()->geometry(), QRect(8, 392, 584, 40));
        QVERIFY(w.imageView()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);
    }

    void installsEndToEndAndAgainOverTheFirst() {
        QFile::remove(installDir() + "/orvexa_started.txt");
        const int questionsBefore = questions;
        {
            Wizard w(package);
            QSignalSpy progress(&w.dialog, &InstallBase::signalUpdateProgress);
            QSignalSpy states(&w.dialog, &InstallBase::signalUpdateState);
            const QPoint welcomeButton = w.installBtn->pos();
            w.click(w.installBtn);
            QCOMPARE(w.progressLabel()->stateText(), QString("解析数据中..."));
            QVERIFY(w.imageView()->isVisible());
            QVERIFY(!w.installBtn->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);

            // Status texts in the order the user sees them, one per step;
            // progress never goes back and reaches 1.0 only at the very end.
            QStringList seen;
            for (const QList<QVariant> &state : states) {
                seen << state.at(0).toString();
            }
            QCOMPARE(seen, QStringList(
                               {"解包中...", "安装程序中...", "注册程序中...", "写入安装记录..."}));
            QVERIFY(progress.size() > 4);
            QCOMPARE(progress.at(0).at(0).toDouble(), 0.01);
            for (int k = 1; k < progress.size(); ++k) {
                QVERIFY(progress.at(k).at(0).toDouble() >= progress.at(k - 1).at(0).toDouble());
                QVERIFY(progress.at(k - 1).at(0).toDouble() < 1.0);
            }
            QCOMPARE(progress.last().at(0).toDouble(), 1.0);

            // The strip ran to its end before "安装完成", then the finish page.
            QCOMPARE(w.progressLabel()->progress(), 1.0);
            QCOMPARE(w.progressLabel()->stateText(), QString("安装完成"));
            QVERIFY(!w.progressLabel()->isVisible());
            QVERIFY(!w.imageView()->isVisible());
            QCOMPARE(w.installBtn->text(), QString("立即体验"));
            QCOMPARE(w.installBtn->pos(), welcomeButton + QPoint(0, 20));
            QVERIFY(!w.checkBox->isVisible() && !w.customBtn->isVisible());

            // Registration: the entry, the three links, no autostart.
            const auto entry = platform::readUninstallEntry(product::registryName().toStdWString());
            QCOMPARE(QString::fromStdWString(entry.installPath), installDir());
            QCOMPARE(QString::fromStdWString(entry.exeName), QString("orvexa.exe"));
            QCOMPARE(QString::fromStdWString(entry.uninstallString),
                     "\"" + installDir() + "/UnInstall.exe\"");
            const QString program = "\"" + installDir() + "/orvexa.exe\"";
            const QString uninstaller = "\"" + installDir() + "/UnInstall.exe\"";
            QCOMPARE(readDesktopEntry(product::desktopLinkPath()).value("Exec"), program);
            QCOMPARE(readDesktopEntry(product::startMenuLinkPath()).value("Exec"), program);
            QCOMPARE(readDesktopEntry(product::startMenuUninstallLinkPath()).value("Exec"),
                     uninstaller);
            for (const QString &file : {product::desktopLinkPath(), product::startMenuLinkPath(),
                                        product::startMenuUninstallLinkPath()}) {
                QCOMPARE(testsupport::desktopFileProblems(file), QString());
            }
            QVERIFY(platform::readAutorun(L"orvexa.exe").empty());

            // Launch: the installed program runs in its folder and leaves its marker.
            w.click(w.installBtn);
            QVERIFY(!w.dialog.isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(installDir() + "/orvexa_started.txt"),
                                     10000);
        }
        QCOMPARE(questions, questionsBefore);

        // A second installation over the first, this time starting with the system.
        writeFile(installDir() + "/left-over.txt", "from the first run");
        {
            Wizard w(package);
            w.click(w.customBtn);
            QVERIFY(w.waitForAnimation());
            w.click(w.autoRunCheck);
            QVERIFY(w.autoRunCheck->isChecked());
            w.click(w.installBtn);
            QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);
        }
        // What the user and the program added stays; the product is replaced.
        QCOMPARE(filesBelow(installDir()),
                 QStringList({".orvexa_setup/orvexa_setup", ".orvexa_setup/record", "UnInstall.exe",
                              "bin/orvbrowser.exe", "install.ico", "left-over.txt", "orvexa.exe",
                              "orvexa_started.txt", "unInstall.ico", "数据/行情/快照.dat"}));
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        QCOMPARE(entriesOf(config + "/orvexa_setup"), QStringList({"Orvexa股票.ini"}));
        QCOMPARE(entriesOf(config + "/autostart"), QStringList({"orvexa.exe.desktop"}));
        QCOMPARE(QString::fromStdWString(platform::readAutorun(L"orvexa.exe")),
                 "\"" + installDir() + "/orvexa.exe\"");
        QCOMPARE(entriesOf(product::startMenuFolder()),
                 QStringList({"Orvexa股票金融终端.desktop", "卸载Orvexa股票金融终端.desktop"}));
        QCOMPARE(entriesOf(QDir::homePath() + "/Desktop"),
                 QStringList({"Orvexa股票金融终端.desktop"}));
    }

    // While another run installs, 立即安装 says so in a message box and ends
    // the wizard; nothing is installed. The path field starts at the
    // registered installation's folder.
    void anotherInstallationRunningEndsTheWizard() {
        platform::UninstallEntry previous;
        previous.installPath = (tmp.path() + "/elsewhere/Orvexa").toStdWString();
        QVERIFY(platform::writeUninstallEntry(product::registryName().toStdWString(), previous));
        InstallLock running;
        QVERIFY(running.tryLock());
        Wizard w(package);
        QCOMPARE(w.pathEdit->text(), tmp.path() + "/elsewhere/Orvexa");
        QString told;
        QTimer::singleShot(200, [&told] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                told = box->text();
                box->accept();
            }
        });
        w.click(w.installBtn);
        QVERIFY2(told.contains("另一个安装程序正在安装"), qPrintable(told));
        QTRY_VERIFY(!w.dialog.isVisible());
        QVERIFY(!w.installing());
        QVERIFY(!QFileInfo::exists(tmp.path() + "/elsewhere"));
        clearRegistration();
    }

    void aFailedInstallationSaysSoAndRegistersNothing() {
        Wizard w(brokenPackage);
        w.click(w.installBtn);
        QTRY_VERIFY_WITH_TIMEOUT(w.installBtn->isVisible(), 60000);
        QCOMPARE(w.installBtn->text(), QString("关闭"));
        QVERIFY(w.progressLabel()->isVisible());
        QVERIFY(w.progressLabel()->stateText().startsWith("安装失败："));
        QVERIFY(w.progressLabel()->stateText().size() > 5);
        QVERIFY(w.progressLabel()->progress() < 1.0);
        QCOMPARE(w.installBtn->property("installover").toBool(), false);
        QVERIFY(!platform::hasUninstallEntry(product::registryName().toStdWString()));
        QVERIFY(!QFileInfo::exists(product::desktopLinkPath()));
        // The run has ended as a failure: nothing turns it into a success.
        QCOMPARE(w.dialog.exitCode(), 1);
        QVERIFY(w.installBtn->text() != QString("立即体验"));
        w.click(w.installBtn);
        QVERIFY(!w.dialog.isVisible());
    }
};

int main(int argc, char **argv) {
    // The wizard installs and registers into the home and config folders:
    // this program gets folders of its own, however it is started.
    testsupport::PrivateHome home;
    if (!home.isValid()) {
        return 1;
    }
    QApplication app(argc, argv);
    initInstallerUi();
    WizardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wizard_test.moc"
