#include "display_scale.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The wizard's backdrop above 100 %: the twice-as-large picture, with the kept
// edges of the form's rule (270 pixels at the top, 12 at the sides and the
// bottom of back.png) cut twice as wide. The form's border widths still say how
// wide those edges are drawn, in pixels at 100 %.
const char kLargeBackdropRule[] =
    "\nQDialog#InstallBaseClass{border-image: "
    "url(:/InstallBase/Resources/back-2x.png) 540 24 24 24 stretch stretch;}";

// Swaps the backdrop rule in and out of the window's style sheet as the
// window's scale crosses 100 %. Setting the style sheet again also makes every
// child reload its pictures for the new scale.
class BackdropScaler : public QObject {
public:
    // Nothing changes before the window shows: a style sheet set on a window
    // not yet polished would not replace the one already parsed for it.
    explicit BackdropScaler(QWidget *window)
        : QObject(window), window_(window), formSheet_(window->styleSheet()) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal)) {
            watchWindow();
            update();
        }
        return false;
    }

private:
    // While shown, the window can move to a monitor of another scale, and a
    // monitor's scale can change.
    void watchWindow() {
        QWindow *handle = window_->windowHandle();
        if (!handle || handle == handle_) {
            return;
        }
        handle_ = handle;
        connect(handle, &QWindow::screenChanged, this, [this](QScreen *screen) {
            watchScreen(screen);
            update();
        });
        watchScreen(handle->screen());
    }

    void watchScreen(QScreen *screen) {
        disconnect(screenConnection_);
        if (screen) {
            screenConnection_ =
                connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { update(); });
        }
    }

    void update() {
        const bool large = window_->devicePixelRatioF() > 1.0;
        if (large == large_) {
            return;
        }
        large_ = large;
        window_->setStyleSheet(large ? formSheet_ + QLatin1String(kLargeBackdropRule) : formSheet_);
    }

    QWidget *window_;
    const QString formSheet_;
    QPointer<QWindow> handle_;
    QMetaObject::Connection screenConnection_;
    bool large_ = false;  // the form's own rule is in force at first
};

}  // namespace

void enableDisplayScaling() {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // The scale the user chose, exact: a monitor's DPI on Windows (125 % is
    // 120 DPI, 1.25), Xft.dpi on X11 (144 is 150 %, not rounded up to 200 %
    // and off a small screen), or QT_SCREEN_SCALE_FACTORS / QT_SCALE_FACTOR.
    // The offscreen platform (tests, screenshots) claims a nominal 100 DPI,
    // which is no scale anybody chose: it keeps Qt's rounding.
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) {
        return;
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

QString pictureForScale(const QString &path, qreal scale, qreal *pictureScale) {
    if (scale > 1.0) {
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        QString twin = path;
        if (dot > path.lastIndexOf(QLatin1Char('/'))) {
            twin.insert(dot, QLatin1String("@2x"));
        } else {
            twin += QLatin1String("@2x");
        }
        if (QFileInfo::exists(twin)) {
            if (pictureScale) {
                *pictureScale = 2.0;
            }
            return twin;
        }
    }
    if (pictureScale) {
        *pictureScale = 1.0;
    }
    return path;
}

void keepInsideWorkArea(QWidget *window) {
    QScreen *screen = window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::screenAt(window->frameGeometry().center());
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const int x = qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width()));
    const int y = qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top()) {
        window->move(x, y);
    }
}

void followDisplayScale(QWidget *window) {
    new BackdropScaler(window);
}
