#include <QStyleFactory>
#include <QtTest>

#include "installer/ui/basic_window.h"
#include "installer/ui/focus_cue_style.h"
#include "installer/ui/install_base_form.h"
#include "installer/ui/installer_ui.h"
#include "ui_test_support.h"

// The form in a shown, active window.
struct ShownForm {
    BasicWindow window;
    Ui::InstallBaseClass ui;
    ShownForm() {
        ui.setupUi(&window);
        ui.protoBody->hide();
        window.setFixedHeight(400);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        window.activateWindow();
        QTest::qWaitForWindowActive(&window);
    }
};

// Qt's "Windows" style draws focus frames from the start here, as Qt's Windows
// styles do on Windows whenever the system asks to always show keyboard cues
// (Wine's default): the base the installer's style is tried on.
class TestFocusCueStyle : public QObject {
    Q_OBJECT

private:
    // The control with and without the focus, as the window draws it now.
    static bool framed(QWidget *control, QWidget *elsewhere) {
        control->setFocus(Qt::OtherFocusReason);
        const QImage focused = control->grab().toImage();
        elsewhere->setFocus(Qt::OtherFocusReason);
        const QImage unfocused = control->grab().toImage();
        control->setFocus(Qt::OtherFocusReason);
        return focused != unfocused;
    }

private slots:
    void initTestCase() {
        ui_test::quietOffscreenNoise();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    }

    void frames_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("install button") << "installBtn";
        QTest::newRow("agreement check box") << "checkBox";
    }

    void frames() {
        QFETCH(QString, control);
        {
            // The base style alone frames the focused control before any key.
            ShownForm form;
            QVERIFY(!dynamic_cast<FocusCueStyle *>(QApplication::style()));
            QVERIFY(framed(form.window.findChild<QWidget *>(control), form.ui.customBtn));
        }
        initInstallerUi();
        QVERIFY(dynamic_cast<FocusCueStyle *>(QApplication::style()));
        ShownForm form;
        QWidget *widget = form.window.findChild<QWidget *>(control);
        // Clicked with the mouse: still no frame.
        QTest::mouseClick(widget, Qt::LeftButton);
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->setChecked(true);
        }
        QVERIFY(!framed(widget, form.ui.customBtn));
        // Once Tab has moved the focus, the focused control is framed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(form.window.testAttribute(Qt::WA_KeyboardFocusChange));
        QVERIFY(framed(widget, form.ui.customBtn));
        // Restored for the next row.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    }
};

QTEST_MAIN(TestFocusCueStyle)
#include "tst_focus_cue_style.moc"
