// Shows the wizard window with its form applied in fixed states and saves one
// screenshot per state. The states are set by hand here; the wizard's own
// behaviour (height animation, page changes) belongs to its controller.
//
//   orv_ui_preview OUTPUT_FOLDER [STATE...]
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <map>

#include "installer/ui/basic_window.h"
#include "installer/ui/display_scale.h"
#include "installer/ui/image_view_label.h"
#include "installer/ui/install_base_form.h"
#include "installer/ui/installer_ui.h"
#include "installer/ui/progress_label.h"

namespace {

constexpr int kWelcomeHeight = 400;
constexpr int kOptionsHeight = 472;
const QPoint kWindowPos(40, 40);

// Runs a nested event loop for the given time, so painting, timers and hover events go on, which a
// plain sleep would stop.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Handles events until done() holds, and returns false once ms have passed. The condition is
// tested before the deadline, so one that already holds succeeds even with ms at 0.
template <typename Done>
bool waitFor(Done done, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The window with its form, plus one method per look. The form's widgets are children of window,
// so the pointers in ui are valid just as long as it lives.
struct Wizard {
    BasicWindow window;
    Ui::InstallBaseClass ui;

    Wizard() {
        ui.setupUi(&window);
        followDisplayScale(&window);
        window.setWindowTitle(QStringLiteral("Orvexa股票安装向导"));
        ui.protoBody->hide();
        ui.customWidget->hide();
        setHeight(kWelcomeHeight);
    }

    // The bottom row and the licence panel follow the window's bottom edge.
    void setHeight(int h) {
        // At height 400 the check box lies at y 362 and the licence panel runs from 50 to 382; at
        // 472 they are at 434 and 50 to 454. The panel thus ends 18 above the bottom edge in both.
        window.setFixedHeight(h);
        const int w = window.width();
        ui.checkBox->move(20, h - 38);
        ui.customBtn->move(510, h - 37);
        ui.licenseLabel->move(107, h - 36);
        ui.protoBody->setGeometry(18, 50, w - 36, h - 68);
    }

    void showOptions() {
        setHeight(kOptionsHeight);
        ui.customWidget->show();
    }

    void showInstalling(double progress, const QString &state) {
        for (QWidget *w :
             {static_cast<QWidget *>(ui.protocolBrowser), static_cast<QWidget *>(ui.checkBox),
              static_cast<QWidget *>(ui.licenseLabel), static_cast<QWidget *>(ui.customBtn),
              ui.customWidget, static_cast<QWidget *>(ui.installBtn)})
            w->hide();
        // The window owns both new labels and deletes them. The strip is raised after the slides,
        // which cover the whole window and would otherwise hide it.
        auto *slides = new ImageViewLabel(&window);
        slides->setGeometry(window.rect());
        slides->raise();
        slides->show();
        auto *strip = new ProgressLabel(&window);
        strip->setStateText(state);
        strip->setGeometry(8, window.height() - 48, window.width() - 16, 40);
        strip->raise();
        strip->show();
        strip->setProgress(progress);
        // The bar moves by timer steps, so events must run until it arrives: 0.6 takes about 15
        // steps of 0.04. The small tolerance allows for rounding in the summed steps.
        waitFor([strip, progress] { return strip->progress() >= progress - 1e-9; });
    }

    void showFinish() {
        for (QWidget *w :
             {static_cast<QWidget *>(ui.checkBox), static_cast<QWidget *>(ui.licenseLabel),
              static_cast<QWidget *>(ui.customBtn), ui.customWidget})
            w->hide();
        // The finish page reuses the install button with another text and place.
        ui.installBtn->setText(QStringLiteral("立即体验"));
        ui.installBtn->move(172, 312);
    }
};

using StateSetup = std::function<void(Wizard &)>;

// Maps a state's name to the function that sets it up. The map is built on the first call and
// shared afterwards, so an iterator from one call may be compared with end() from another. Its
// keys are sorted, so a run without named states goes through them alphabetically, starting with
// "disagreed".
const std::map<QString, StateSetup> &states() {
    static const std::map<QString, StateSetup> all = {
        {"welcome", [](Wizard &) {}},
        {"disagreed",
         [](Wizard &w) {
             w.ui.checkBox->setChecked(false);
             w.ui.installBtn->setEnabled(false);
         }},
        {"options", [](Wizard &w) { w.showOptions(); }},
        {"options-disabled",
         [](Wizard &w) {
             w.showOptions();
             w.ui.shortcutCheck->setEnabled(false);
             w.ui.autoRunCheck->setEnabled(false);
         }},
        {"licence", [](Wizard &w) { w.ui.protoBody->show(); }},
        {"licence-options",
         [](Wizard &w) {
             w.showOptions();
             w.ui.protoBody->show();
         }},
        {"installing", [](Wizard &w) { w.showInstalling(0.6, QStringLiteral("安装程序中...")); }},
        {"finish", [](Wizard &w) { w.showFinish(); }},
    };
    return all;
}

// Under a real display the screen is grabbed, so the picture shows what the
// window system composed; elsewhere the widget renders itself.
QPixmap screenshot(QWidget &window) {
    // Window 0 stands for the whole screen, so the rectangle must be the frame's, and anything
    // lying over the window is in the picture too.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QRect g = window.frameGeometry();
        return window.screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
    }
    return window.grab();
}

// Takes one screenshot with a wizard of its own, so nothing set for one state carries over to the
// next. It returns false when the window does not appear in time or the picture cannot be saved.
bool capture(const QString &name, const StateSetup &setup, const QDir &out) {
    Wizard wizard;
    wizard.window.move(kWindowPos);
    setup(wizard);
    wizard.window.show();
    // The native window exists only once the widget is shown, hence the null test; a grab before
    // it is exposed could miss its content.
    if (!waitFor([&] {
            return wizard.window.windowHandle() && wizard.window.windowHandle()->isExposed();
        })) {
        std::fprintf(stderr, "%s: the window was never exposed\n", qPrintable(name));
        return false;
    }
    // Hover states need the pointer over a widget.
    if (name == QLatin1String("options"))
        QCursor::setPos(wizard.ui.autoRunCheck->mapToGlobal(QPoint(6, 8)));
    settle(300);  // let the compositor and any hover repaint catch up
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (!screenshot(wizard.window).save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    // Comes before the application object, since Qt reads its high-DPI settings while that is
    // constructed.
    enableDisplayScaling();
    QApplication app(argc, argv);
    initInstallerUi();
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: orv_ui_preview OUTPUT_FOLDER [STATE...]\nstates:");
        for (const auto &state : states())
            std::fprintf(stderr, " %s", qPrintable(state.first));
        std::fprintf(stderr, "\n");
        // Exit code 2 means wrong usage, 1 a folder, state or picture that failed, and 0 that each
        // wanted state was saved.
        return 2;
    }
    const QDir out(args.first());
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    QStringList wanted = args.mid(1);
    if (wanted.isEmpty()) {
        for (const auto &state : states())
            wanted << state.first;
    }
    bool ok = true;
    for (const QString &name : wanted) {
        const auto it = states().find(name);
        if (it == states().end()) {
            // An unknown name fails the run in the end, but the remaining states are still
            // captured.
            std::fprintf(stderr, "unknown state: %s\n", qPrintable(name));
            ok = false;
            continue;
        }
        // capture stands left of && so that it also runs after an earlier failure.
        ok = capture(name, it->second, out) && ok;
    }
    return ok ? 0 : 1;
}
