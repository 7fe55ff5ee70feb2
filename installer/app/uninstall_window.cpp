/*
 * Shows the removal as one fixed-size window that goes through three stages: question, progress,
 * outcome. The constructor builds the widgets of the first and last stage, with the closing button
 * hidden. Pressing the confirm button enters start(), which runs the removal callback
 * synchronously on this thread and passes the window itself as observer. The callback's reports
 * come back through reportProgress and reportState while start() is still waiting for it.
 */
#include "installer/app/uninstall_window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "installer/ui/progress_label.h"

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kButtonsY = 312;
constexpr int kButtonWidth = 240;
constexpr int kButtonHeight = 36;

// The wizard's pictures and colours: its background with the banner, its red
// button and its outlined one.
const char *const kWindowStyle =
    "*{font-family: Microsoft YaHei;}"
    "QDialog#UninstallWindow{border-image: url(:/InstallBase/Resources/back.png); "
    "border-width: 270px 12px 12px 12px;}"
    "QLabel{font-size: 13px; color: #333333;}";
const char *const kRedButton =
    "QPushButton{font-size: 16px; color: #FFFFFF; font-weight: bold; background: "
    "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #C02626, stop:1 #AE2626); "
    "border-radius: 4px;}"
    "QPushButton:hover{background: #AE2626;}";
const char *const kOutlinedButton =
    "QPushButton{font-size: 16px; color: #AE2626; background: #ffffff; "
    "border: 1px solid #AE2626; border-radius: 4px;}"
    "QPushButton:hover{background: #FBEFEF;}";

QPushButton *makeButton(const QString &text, const char *style, int x, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setGeometry(x, kButtonsY, kButtonWidth, kButtonHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QString::fromUtf8(style));
    return button;
}

}  // namespace

UninstallWindow::UninstallWindow(const QString &productName, Removal removal, QWidget *parent)
    : BasicWindow(parent), removal(std::move(removal)) {
    // The style sheet's QDialog#UninstallWindow selector matches this name; without it the
    // background and its 270px top border are not applied.
    setObjectName(QStringLiteral("UninstallWindow"));
    setWindowTitle(QStringLiteral("卸载%1").arg(productName));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(QString::fromUtf8(kWindowStyle));

    message = new QLabel(
        QStringLiteral("确定要卸载%1吗？\n您添加或更改过的文件将保留。").arg(productName), this);
    message->setObjectName(QStringLiteral("message"));
    message->setGeometry(40, 272, kWidth - 80, 38);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);

    // The two buttons sit symmetrically: 52 + 240 ends at 292, a gap of 16, then 308 + 240 ends at
    // 548, leaving 52 of the 600.
    confirmButton = makeButton(QStringLiteral("卸载"), kRedButton, 52, this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    cancelButton = makeButton(QStringLiteral("取消"), kOutlinedButton, 308, this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    doneButton = makeButton(QStringLiteral("完成"), kRedButton, (kWidth - kButtonWidth) / 2, this);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    doneButton->hide();
    // Enter picks cancelling unless another button has the focus.
    cancelButton->setDefault(true);

    connect(confirmButton, &QPushButton::clicked, this, [this] { start(); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);
}

void UninstallWindow::start() {
    // Set before the removal runs, so it stays true even when the outcome is a failure.
    started_ = true;
    confirmButton->hide();
    cancelButton->hide();
    message->setText(QString());
    progress = new ProgressLabel(this);
    progress->setGeometry(8, height() - 48, width() - 16, 40);
    progress->setStateText(QStringLiteral("卸载中..."));
    progress->show();
    const Outcome outcome = removal(this);
    progress->hide();
    // The outcome may name kept files: it takes the room of the buttons.
    message->setGeometry(40, 272, kWidth - 80, 72);
    message->setText(outcome.text);
    // Moves down to y = 400 - 36 - 12 = 352, clear of the enlarged message, which ends at 272 + 72
    // = 344.
    doneButton->move(doneButton->x(), kHeight - kButtonHeight - 12);
    doneButton->show();
    doneButton->setFocus();
}

void UninstallWindow::reportProgress(double value) {
    // Null until start() creates the strip, so earlier reports are ignored.
    if (progress) {
        progress->setProgress(value);
        // The removal occupies the window's thread, so pending repaints and input are handled
        // here.
        QApplication::processEvents();
    }
}

void UninstallWindow::reportState(const QString &state) {
    if (progress) {
        progress->setStateText(state);
    }
}
