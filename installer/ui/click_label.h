#pragma once

#include <QLabel>

// A label that reports a left-button press, so that a text or rich-text label
// can act as a link. The press still travels on to the parent when the label
// does not use it. With the keyboard focus (a focus policy that takes it),
// Space, Return and Enter report a click too.
class QClickLabel : public QLabel {
    Q_OBJECT

public:
    explicit QClickLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
