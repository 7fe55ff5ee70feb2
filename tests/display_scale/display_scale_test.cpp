// The wizard at one display scale, the one QT_SCALE_FACTOR gives (CTest runs
// this program at 100, 125, 150, 175 and 200 %): every page at the window size
// the scale asks for, every text within its control, no control over another,
// the pictures drawn from their twice-as-large twins, the window inside the
// work area. With ORV_SCREENSHOTS set, a screenshot of every page goes there.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWindow>
#include <QtMath>

#include "installer/app/install_base.h"
#include "installer/ui/click_label.h"
#include "installer/ui/display_scale.h"
#include "installer/ui/image_view_label.h"
#include "installer/ui/installer_ui.h"
#include "installer/ui/progress_label.h"
#include "support/package_builder.h"
#include "support/private_home.h"
#include "tools/package_writer.h"
#include "ui/ui_test_support.h"

namespace {

const char kResources[] = ":/InstallBase/Resources/";

// Long enough for anything the wizard does by itself on a busy machine: the
// tests wait for states, never for a time.
constexpr int kSettleMs = 30000;

// Ends the test function when a check in a helper it called failed.
#define CHECKED()                       \
    do {                                \
        if (QTest::currentTestFailed()) \
            return;                     \
    } while (false)

void writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// How much fine detail a picture holds: the summed differences between
// neighbouring pixels. An enlarged small picture holds less than a sharp one.
double detail(const QImage &picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y + 1 < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        const uchar *below = grey.constScanLine(y + 1);
        for (int x = 0; x + 1 < grey.width(); ++x) {
            sum += qAbs(row[x] - row[x + 1]) + qAbs(row[x] - below[x]);
        }
    }
    return sum;
}

// The picture's opaque pixels, exactly, somewhere in the rendering.
bool containsPicture(const QImage &rendered, const QImage &picture) {
    for (int oy = 0; oy + picture.height() <= rendered.height(); ++oy) {
        for (int ox = 0; ox + picture.width() <= rendered.width(); ++ox) {
            bool match = true;
            for (int y = 0; match && y < picture.height(); ++y) {
                for (int x = 0; match && x < picture.width(); ++x) {
                    const QColor p = picture.pixelColor(x, y);
                    if (p.alpha() == 255) {
                        match = ui_test::near(rendered.pixelColor(ox + x, oy + y), p, 2);
                    }
                }
            }
            if (match) {
                return true;
            }
        }
    }
    return false;
}

QRect rectIn(QWidget *widget, QWidget *window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Where the glyphs of a text drawn at x = 0 begin and end, in pixels at 100 %,
// as the display of this scale shows them (hinting and rounding included).
QPair<qreal, qreal> inkSpan(const QFont &font, const QString &text, qreal scale) {
    const QFontMetrics metrics(font);
    const int margin = 20;
    QImage canvas(qCeil((metrics.horizontalAdvance(text) + 2 * margin) * scale),
                  qCeil((metrics.height() + 2 * margin) * scale), QImage::Format_ARGB32);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(margin, margin + metrics.ascent()), text);
    painter.end();
    int left = canvas.width();
    int right = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(row[x]) > 64) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    return {left / scale - margin, (right + 1) / scale - margin};
}

// Whether the control's text has room in it at this scale ("" if so, else
// why not): the glyphs themselves, from where the control starts its text.
QString textRoom(QWidget *widget) {
    QString text;
    int start = 0;  // where the text begins, or -1 when it is centred
    if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        text = box->text();
        QStyleOptionButton option;
        option.initFrom(box);
        start = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        text = button->text();
        start = -1;
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        text = label->text();
        if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) {
            // Rich text: what the label asks for.
            return label->sizeHint().width() <= label->width()
                       ? QString()
                       : QStringLiteral("\"%1\" needs %2, has %3")
                             .arg(text)
                             .arg(label->sizeHint().width())
                             .arg(label->width());
        }
        start = (label->alignment() & Qt::AlignHCenter) ? -1 : label->contentsRect().left();
    }
    if (text.isEmpty()) {
        return QString();
    }
    const QFontMetrics metrics = widget->fontMetrics();
    const QPair<qreal, qreal> ink = inkSpan(widget->font(), text, widget->devicePixelRatioF());
    const int needed = qCeil(start < 0 ? ink.second - ink.first : start + ink.second);
    if (needed > widget->width() || metrics.height() > widget->height()) {
        return QStringLiteral("\"%1\" needs %2 x %3, has %4 x %5")
            .arg(text)
            .arg(needed)
            .arg(metrics.height())
            .arg(widget->width())
            .arg(widget->height());
    }
    return QString();
}

}  // namespace

class DisplayScaleTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;
    QString package;
    QString brokenPackage;
    QString shots;
    qreal scale = 1;

    struct Wizard {
        InstallBase dialog;
        explicit Wizard(const QString &packageFile) {
            dialog.setPackageFile(packageFile);
            dialog.show();
            QTest::qWaitForWindowExposed(&dialog, kSettleMs);
            dialog.activateWindow();
            QTest::qWaitForWindowActive(&dialog, kSettleMs);
        }
        template <typename T>
        T *child(const char *name) {
            return dialog.findChild<T *>(QLatin1String(name));
        }
        void click(const char *name) { QTest::mouseClick(child<QWidget>(name), Qt::LeftButton); }
        bool finished() {
            auto *button = child<QPushButton>("installBtn");
            return button->isVisible() && button->property("installover").toBool();
        }
    };

    // The page as the user sees it: size, texts, overlaps; saved as a screenshot.
    void checkPage(QWidget &window, const QString &page) {
        const QPixmap shot = window.grab();
        QCOMPARE(window.windowHandle()->devicePixelRatio(), scale);
        QCOMPARE(shot.devicePixelRatioF(), scale);
        QCOMPARE(shot.size(),
                 QSize(qRound(window.width() * scale), qRound(window.height() * scale)));
        if (!shots.isEmpty()) {
            QVERIFY(shot.save(QDir(shots).filePath(page + QStringLiteral(".png"))));
        }

        // Overlays cover what lies under them: the licence panel, the
        // slideshow and the progress strip on it.
        QList<QWidget *> overlays;
        for (QWidget *child : window.findChildren<QWidget *>()) {
            const bool overlay = child->objectName() == QLatin1String("protoBody") ||
                                 qobject_cast<ImageViewLabel *>(child) ||
                                 qobject_cast<ProgressLabel *>(child);
            if (overlay && child->isVisibleTo(&window)) {
                overlays << child;
            }
        }
        QList<QWidget *> controls;
        for (QWidget *child : window.findChildren<QWidget *>()) {
            const bool control =
                qobject_cast<QAbstractButton *>(child) || qobject_cast<QLabel *>(child) ||
                qobject_cast<QLineEdit *>(child) || qobject_cast<QTextBrowser *>(child);
            if (!control || !child->isVisibleTo(&window)) {
                continue;
            }
            const QRect rect = rectIn(child, &window);
            const QString where =
                QStringLiteral("%1 on %2: %3").arg(child->objectName(), page).arg(scale);
            QVERIFY2(window.rect().contains(rect),
                     qPrintable(where + " reaches out of the window"));
            const QString room = textRoom(child);
            QVERIFY2(room.isEmpty(), qPrintable(where + " cuts its text off: " + room));
            bool covered = false;
            for (QWidget *overlay : overlays) {
                covered = covered ||
                          (overlay != child && !overlay->isAncestorOf(child) &&
                           !overlays.contains(child) && rectIn(overlay, &window).intersects(rect));
            }
            if (!covered && !overlays.contains(child)) {
                controls << child;
            }
        }
        for (int i = 0; i < controls.size(); ++i) {
            for (int j = i + 1; j < controls.size(); ++j) {
                QWidget *a = controls[i];
                QWidget *b = controls[j];
                if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
                    continue;
                }
                QVERIFY2(!rectIn(a, &window).intersects(rectIn(b, &window)),
                         qPrintable(QStringLiteral("%1 and %2 overlap on %3")
                                        .arg(a->objectName(), b->objectName(), page)));
            }
        }
    }

private slots:
    void initTestCase() {
        ui_test::quietOffscreenNoise();
        QVERIFY(tmp.isValid());
        bool ok = false;
        scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
        if (!ok) {
            scale = 1;
        }
        shots = qEnvironmentVariable("ORV_SCREENSHOTS");
        if (!shots.isEmpty()) {
            QVERIFY(QDir().mkpath(shots));
        }
        const QString product = tmp.path() + "/product";
        writeFile(product + "/orvexa.exe", "#!/bin/sh\n");
        writeFile(product + "/UnInstall.exe", "#!/bin/sh\n");
        writeFile(product + "/install.ico", "icon");
        writeFile(product + "/unInstall.ico", "icon");
        writeFile(product + "/数据/行情.dat", QByteArray(200000, 'q'));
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
    }

    void everyPage() {
        Wizard w(package);
        QCOMPARE(w.dialog.size(), QSize(600, 400));
        checkPage(w.dialog, "1-welcome");
        CHECKED();
        w.click("customBtn");
        QTRY_COMPARE_WITH_TIMEOUT(w.dialog.height(), 472, kSettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.child<QWidget>("customWidget")->isVisible(), kSettleMs);
        checkPage(w.dialog, "2-options");
        CHECKED();
        w.click("licenseLabel");
        checkPage(w.dialog, "3-licence");
        CHECKED();
        w.click("closelabel");
        // The installing page, as it shows before the installation reports.
        w.click("installBtn");
        checkPage(w.dialog, "4-installing");
        CHECKED();
        QTRY_VERIFY_WITH_TIMEOUT(w.finished(), 60000);
        checkPage(w.dialog, "5-finished");
    }

    void failurePage() {
        Wizard w(brokenPackage);
        w.click("installBtn");
        QTRY_VERIFY_WITH_TIMEOUT(w.child<QPushButton>("installBtn")->isVisible(), 60000);
        checkPage(w.dialog, "6-failed");
    }

    void picturesComeFromTheirTwins() {
        if (scale <= 1) {
            QSKIP("at 100 % the pictures are drawn as they are");
        }
        // The backdrop: sharper than the picture at 100 % enlarged would be.
        Wizard w(package);
        const QRect band(QPoint(100, 70) * scale, QSize(400, 110) * scale);
        const QImage sharp = w.dialog.grab().toImage().copy(band);
        w.dialog.setStyleSheet(
            w.dialog.styleSheet() +
            "QDialog#InstallBaseClass{border-image: url(:/InstallBase/Resources/back.png) "
            "270 12 12 12 stretch stretch;}");
        const QImage enlarged = w.dialog.grab().toImage().copy(band);
        QVERIFY2(detail(sharp) > 1.1 * detail(enlarged),
                 qPrintable(QString("backdrop detail %1, enlarged %2")
                                .arg(detail(sharp))
                                .arg(detail(enlarged))));

        // The slideshow, against its picture at 100 % without a twin beside it.
        ImageViewLabel slides;
        slides.resize(600, 400);
        slides.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slides, kSettleMs));
        const QImage slideSharp = slides.grab().toImage();
        const QString single = tmp.path() + "/slide.png";
        QVERIFY(QImage(QString(kResources) + "00060[1120x800x8BPP].png").save(single));
        slides.setImageList({single});
        const QImage slideEnlarged = slides.grab().toImage();
        QCOMPARE(slideSharp.size(), slideEnlarged.size());
        QVERIFY(detail(slideSharp) > 1.1 * detail(slideEnlarged));

        // At exactly twice the size, a check box shows its twin pixel for pixel.
        if (qFuzzyCompare(scale, 2)) {
            const QImage box = w.child<QCheckBox>("checkBox")->grab().toImage();
            QVERIFY(
                containsPicture(box, QImage(QString(kResources) + "box-normal-checked@2x.png")));
        }
    }

    void optionsOpenInsideTheWorkArea() {
        Wizard w(package);
        const QRect area = w.dialog.windowHandle()->screen()->availableGeometry();
        // Down at the bottom of the work area, then the options open.
        w.dialog.move(area.left(), qMax(area.top(), area.bottom() + 1 - w.dialog.height()));
        QTRY_COMPARE_WITH_TIMEOUT(w.dialog.pos().y(), qMax(area.top(), area.bottom() + 1 - 400),
                                  kSettleMs);
        w.click("customBtn");
        QTRY_COMPARE_WITH_TIMEOUT(w.dialog.height(), 472, kSettleMs);
        // The window system may place the window a moment after it grew.
        const QRect frame = w.dialog.frameGeometry();
        if (frame.width() <= area.width() && frame.height() <= area.height()) {
            const auto where = [&] {
                const QRect now = w.dialog.frameGeometry();
                return QString("%1,%2 %3x%4")
                    .arg(now.x())
                    .arg(now.y())
                    .arg(now.width())
                    .arg(now.height());
            };
            QTRY_VERIFY2_WITH_TIMEOUT(area.contains(w.dialog.frameGeometry()), qPrintable(where()),
                                      kSettleMs);
        } else {
            // Larger than the work area: its top stays reachable.
            QTRY_COMPARE_WITH_TIMEOUT(w.dialog.frameGeometry().top(), area.top(), kSettleMs);
        }
    }
};

int main(int argc, char **argv) {
    testsupport::PrivateHome home;
    if (!home.isValid()) {
        return 1;
    }
    enableDisplayScaling();
    QApplication app(argc, argv);
    initInstallerUi();
    DisplayScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "display_scale_test.moc"
