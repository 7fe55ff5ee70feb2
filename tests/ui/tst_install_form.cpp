/*
 * Checks the installer's form as it is really drawn: the limits on the window's size, the pictures
 * in the resources, the look of check boxes and the install button, the licence text and the font.
 * initTestCase sets up the application-wide parts once; after that each test that needs the form
 * builds a fresh FormWindow, so no state passes between tests. The drawing tests grab widgets into
 * images and compare pixels with a tolerance or with the resource pictures, while the picture and
 * logo tests read the resource files directly.
 */
#include <QFontInfo>
#include <QResource>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include "installer/ui/basic_window.h"
#include "installer/ui/install_base_form.h"
#include "installer/ui/installer_ui.h"
#include "ui_test_support.h"

using ui_test::near;
using ui_test::sendMouse;

// The wizard form applied to the window base, as the wizard's controller does.
struct FormWindow {
    // setupUi puts the controls into this window, which owns and deletes them; ui only holds
    // pointers to them.
    BasicWindow window;
    Ui::InstallBaseClass ui;
    FormWindow() { ui.setupUi(&window); }
};

class TestInstallForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        ui_test::quietOffscreenNoise();
        initInstallerUi();
    }

    void sizeBounds_data();
    void sizeBounds();
    void edgeDragStaysInBounds();
    void pictures_data();
    void pictures();
    void productLogo_data();
    void productLogo();
    void checkBoxIndicators_data();
    void checkBoxIndicators();
    void installButton_data();
    void installButton();
    void licencePanelCoversPage();
    void licence();
    void fontFamilyIsSubstituted();
};

void TestInstallForm::sizeBounds_data() {
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");

    // Width and height are limited separately: 500 x 440 is widened to 600 but keeps its height of
    // 440, which already lies between 400 and 480.
    QTest::newRow("too small") << QSize(300, 200) << QSize(600, 400);
    QTest::newRow("too large") << QSize(900, 900) << QSize(600, 480);
    QTest::newRow("in between, too narrow") << QSize(500, 440) << QSize(600, 440);
}

void TestInstallForm::sizeBounds() {
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);

    FormWindow form;
    QCOMPARE(form.window.size(), QSize(600, 480));
    // The window is never shown here, so the limits have to act on a plain resize and not only on
    // a drag.
    form.window.resize(requested);
    QCOMPARE(form.window.size(), expected);
}

void TestInstallForm::edgeDragStaysInBounds() {
    FormWindow form;
    form.window.resize(600, 400);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    BasicWindow &w = form.window;
    w.setMouseTracking(true);  // lets unpressed moves reach the window, as a tracking child would
    sendMouse(&w, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::LeftButton, Qt::NoButton);

    // Bottom edge down, then up past the top: the size never leaves 600 x 400 .. 600 x 480.
    const QPoint edge(300, 398);
    // The move comes before the press because the region under the mouse is found while no button
    // is held; the press then starts a drag of that edge. With a height of 400, y = 398 is one row
    // above the last.
    sendMouse(&w, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.hoverRegion(), BasicWindow::Bottom);
    sendMouse(&w, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    // Unlimited, the height would become 400 + 200 = 600; it has to stop at 480.
    sendMouse(&w, QEvent::MouseMove, edge + QPoint(0, 200), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w.size(), QSize(600, 480));
    // This point lies above the window's top, so an unlimited drag would ask for a negative
    // height.
    sendMouse(&w, QEvent::MouseMove, edge + QPoint(0, -600), Qt::NoButton, Qt::LeftButton);
    QVERIFY(w.width() == 600 && w.height() >= 400 && w.height() <= 480);
}

void TestInstallForm::pictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");

    // The sizes listed here are what counts, not the numbers inside the file names: the picture
    // named 256x256 is 128 x 128, and the one named 1120x800 has the size of the band.
    const QSize band(596, 396);
    QTest::newRow("band") << "back.png" << band;
    QTest::newRow("slideshow") << "00060[1120x800x8BPP].png" << band;
    QTest::newRow("icon") << "00069[256x256x8BPP].png" << QSize(128, 128);
    QTest::newRow("minimise") << "00034[30x32x1BPP].png" << QSize(30, 32);
    QTest::newRow("minimise hover") << "00035[30x32x2BPP].png" << QSize(30, 32);
    QTest::newRow("minimise pressed") << "00036[30x32x2BPP].png" << QSize(30, 32);
    QTest::newRow("close") << "00046[30x30x1BPP].png" << QSize(30, 30);
    QTest::newRow("close hover") << "00047[30x30x2BPP].png" << QSize(30, 30);
    QTest::newRow("close pressed") << "00048[30x30x2BPP].png" << QSize(30, 30);
    for (const char *box :
         {"box-normal-unchecked.png", "box-normal-checked.png", "box-disabled-unchecked.png",
          "box-disabled-checked.png", "box-hover.png"})
        QTest::newRow(box) << box << QSize(14, 14);
}

void TestInstallForm::pictures() {
    QFETCH(QString, name);
    QFETCH(QSize, size);

    // Each picture and its twin for displays above 100 %: twice the size, the
    // same drawing (the twin brought down to the picture's size matches it).
    QString twinName = name;
    twinName.insert(name.lastIndexOf('.'), name == "back.png" ? "-2x" : "@2x");
    const QString path = QStringLiteral(":/InstallBase/Resources/") + name;
    const QString twinPath = QStringLiteral(":/InstallBase/Resources/") + twinName;
    for (const QString &file : {path, twinPath}) {
        const bool twin = file == twinPath;
        const QImage image(file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), twin ? size * 2 : size);
        // Asks for the resource to be stored uncompressed, which is a matter of how the resource
        // file is built and does not show in the decoded image.
        QCOMPARE(QResource(file).compressionAlgorithm(), QResource::NoCompression);
        if (size == QSize(596, 396)) {
            // Opaque, red at the top, white at the bottom.
            const int k = twin ? 2 : 1;
            QVERIFY(!image.hasAlphaChannel());
            // The two sample points are given for the 596 x 396 picture and multiplied by k, so
            // they hit the same spot of the drawing in the twin. The change from red to white lies
            // between rows 250 and 300.
            QVERIFY(near(image.pixelColor(300 * k, 250 * k), QColor(0xB0, 0x20, 0x26), 40));
            QCOMPARE(image.pixelColor(300 * k, 300 * k), QColor(Qt::white));
        }
    }
    // Both images are brought to the same 32-bit premultiplied format. That lets the loop read
    // their lines as QRgb, and it keeps colours hidden under fully transparent pixels from
    // counting as a difference.
    const QImage reduced = QImage(twinPath)
                               .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage picture = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double difference = 0;
    for (int y = 0; y < size.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(reduced.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            difference += qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x])) +
                          qAbs(qBlue(a[x]) - qBlue(b[x])) + qAbs(qAlpha(a[x]) - qAlpha(b[x]));
        }
    }
    // The average over four channels of each pixel, on a scale of 0 to 255. For a 14 x 14 box the
    // divisor is 784, so the differences may add up to just under 6272. Resampling blurs edges a
    // little, which is why equality is not asked for.
    const double mean = difference / (4.0 * size.width() * size.height());
    QVERIFY2(mean < 8, qPrintable(QString("mean difference %1").arg(mean)));
}

void TestInstallForm::productLogo_data() {
    QTest::addColumn<int>("side");
    for (int side : {16, 20, 24, 32, 40, 48, 64, 256})
        QTest::newRow(qPrintable(QString::number(side))) << side;
}

// The window's icon at every size the program's icon has, and one drawing:
// the largest is the twin of the 128-pixel window icon.
void TestInstallForm::productLogo() {
    QFETCH(int, side);
    const QImage logo(QStringLiteral(":/InstallBase/Resources/logo-%1.png").arg(side));
    QCOMPARE(logo.size(), QSize(side, side));
    QVERIFY(logo.hasAlphaChannel());
    QCOMPARE(logo.pixelColor(0, 0).alpha(), 0);  // a rounded square: clear corners
    // The sample point scales with the picture: (8, 2) at 16 pixels, (128, 42) at 256. It sits on
    // the middle line near the top.
    QVERIFY(near(logo.pixelColor(side / 2, side / 6), QColor(0xD0, 0x2E, 0x36), 40));
    FormWindow form;
    QVERIFY(form.window.windowIcon().availableSizes().contains(QSize(side, side)));
    if (side == 256) {
        QImage twin(":/InstallBase/Resources/00069[256x256x8BPP]@2x.png");
        twin.setDevicePixelRatio(1);  // set from the name
        QCOMPARE(logo, twin);
    }
}

void TestInstallForm::checkBoxIndicators_data() {
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QString>("picture");

    QTest::newRow("unchecked") << false << true << false << "box-normal-unchecked.png";
    QTest::newRow("checked") << true << true << false << "box-normal-checked.png";
    QTest::newRow("disabled unchecked") << false << false << false << "box-disabled-unchecked.png";
    QTest::newRow("disabled checked") << true << false << false << "box-disabled-checked.png";
    QTest::newRow("hovered unchecked") << false << true << true << "box-hover.png";
}

// Finds the picture's opaque pixels somewhere in the rendered box.
static bool containsPicture(const QImage &rendered, const QImage &picture) {
    // Tries every offset at which the picture fits entirely, so the caller need not know where the
    // style places the indicator. A picture larger than the rendering is never found.
    for (int oy = 0; oy + picture.height() <= rendered.height(); ++oy) {
        for (int ox = 0; ox + picture.width() <= rendered.width(); ++ox) {
            bool match = true;
            for (int y = 0; match && y < picture.height(); ++y) {
                for (int x = 0; match && x < picture.width(); ++x) {
                    const QColor p = picture.pixelColor(x, y);
                    // Half transparent pixels are skipped because they come out blended with
                    // whatever lies behind the box.
                    if (p.alpha() == 255)
                        match = near(rendered.pixelColor(ox + x, oy + y), p, 2);
                }
            }
            if (match)
                return true;
        }
    }
    return false;
}

void TestInstallForm::checkBoxIndicators() {
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(bool, hovered);
    QFETCH(QString, picture);

    FormWindow form;
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    QCheckBox *box = form.ui.autoRunCheck;
    box->setChecked(checked);
    box->setEnabled(enabled);
    // No real pointer exists for the test to move, so the hover state is produced by hand.
    if (hovered) {
        // The box notices the mouse over it through a move while it is under the mouse.
        box->setAttribute(Qt::WA_UnderMouse, true);
        sendMouse(box, QEvent::MouseMove, box->rect().center(), Qt::NoButton, Qt::NoButton);
    }

    // Grabbed through the window and cut to the box's rectangle, so the box is drawn on the
    // background it has in use.
    const QImage rendered =
        form.window.grab(QRect(box->mapTo(&form.window, QPoint(0, 0)), box->size())).toImage();
    QVERIFY(containsPicture(rendered, QImage(":/InstallBase/Resources/" + picture)));
}

void TestInstallForm::installButton_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("left");
    QTest::addColumn<QColor>("right");

    // The two reds differ by 18 in the red channel (192 and 174), well above the tolerance of 4
    // used below, so a button filled with one flat red fails.
    QTest::newRow("enabled: red gradient")
        << true << QColor(0xC0, 0x26, 0x26) << QColor(0xAE, 0x26, 0x26);
    QTest::newRow("disabled: grey")
        << false << QColor(0x99, 0x99, 0x99) << QColor(0x99, 0x99, 0x99);
}

void TestInstallForm::installButton() {
    QFETCH(bool, enabled);
    QFETCH(QColor, left);
    QFETCH(QColor, right);

    FormWindow form;
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    form.ui.installBtn->setEnabled(enabled);
    const QImage button = form.ui.installBtn->grab().toImage();
    // Sample the top row strip, clear of the text and the rounded corners.
    QVERIFY(near(button.pixelColor(8, 4), left, 4));
    // width - 9 is the mirror image of x = 8, counted from the last column.
    QVERIFY(near(button.pixelColor(button.width() - 9, 4), right, 4));
}

void TestInstallForm::licencePanelCoversPage() {
    FormWindow form;
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    form.window.setFixedHeight(472);
    form.ui.protoBody->setGeometry(18, 50, 564, 404);
    form.ui.protoBody->show();
    // Shown after the licence panel on purpose: show() does not change the stacking order, so the
    // panel must still lie above the options.
    form.ui.customWidget->show();

    for (QWidget *covered :
         {static_cast<QWidget *>(form.ui.installBtn), static_cast<QWidget *>(form.ui.pathEdit)}) {
        // childAt gives the topmost visible child at a point. At the centre of each covered
        // control that has to be something inside the panel, otherwise a click there would reach
        // the page below.
        const QPoint centre = covered->mapTo(&form.window, covered->rect().center());
        QWidget *top = form.window.childAt(centre);
        QVERIFY2(top && form.ui.protoBody->isAncestorOf(top), qPrintable(covered->objectName()));
    }
}

void TestInstallForm::licence() {
    FormWindow form;
    QTextBrowser *browser = form.ui.protocolBrowser;
    // With openLinks off, a clicked link does not make the browser load another document in place
    // of the licence.
    QVERIFY(!browser->openLinks());
    const QTextDocument *doc = browser->document();
    const QString text = doc->toPlainText();
    QVERIFY(text.size() > 4000);
    for (const char *heading : {"软件风险揭示书", "用户注册及使用协议", "第六章 附则"})
        QVERIFY2(text.contains(QString::fromUtf8(heading)), heading);
    // Every run of text is in the product's font and the body colour.
    int runs = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it, ++runs) {
            const QTextCharFormat format = it.fragment().charFormat();
            QCOMPARE(format.fontFamily(), QStringLiteral("Microsoft YaHei"));
            // The point size reads as 0 when a run has none set, so this also fails for text sized
            // in pixels.
            QVERIFY(format.fontPointSize() >= 9);
            QCOMPARE(format.foreground().color(), QColor(0x33, 0x33, 0x33));
        }
    }
    // Keeps the loop above from passing on an empty or nearly empty document, where it would have
    // checked little or nothing.
    QVERIFY(runs > 50);
}

void TestInstallForm::fontFamilyIsSubstituted() {
    // QFontInfo names the font really matched, not the one asked for. The test therefore needs the
    // substitute family to be available to the application, and fails if the substitution is not
    // in place before the font is resolved.
    const QFontInfo info(QFont(QString::fromLatin1(kInstallerFontFamily)));
    QCOMPARE(info.family(), QStringLiteral("WenQuanYi Micro Hei"));
}

QTEST_MAIN(TestInstallForm)
#include "tst_install_form.moc"
