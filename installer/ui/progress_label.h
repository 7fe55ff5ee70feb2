#pragma once

#include <QLabel>
#include <QString>

class QTimer;

// The strip shown at the bottom of the wizard while installing: a translucent
// white panel with a thin red bar and one status line. The bar creeps towards
// each new target in steps of 0.04 every 5 ms and reports when it shows 1.0.
class ProgressLabel : public QLabel {
    Q_OBJECT

public:
    explicit ProgressLabel(QWidget *parent = nullptr);

    // The fraction to move towards; the bar never moves backwards.
    void setProgress(double progress);
    void setStateText(const QString &text);

    double progress() const { return progress_; }
    QString stateText() const { return stateText_; }

signals:
    // The displayed progress has reached 1.0 (again after each later setProgress).
    void signalLoadFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void updateGraph();

private:
    QRect trackRect() const;

    QString stateText_;
    double progress_ = 0.0;
    double target_ = 0.0;
    QTimer *stepTimer_;
};
