#pragma once

#include <QString>

class QWidget;

// The wizard's message boxes, in Chinese whatever the system's language:
// 是/否 or 确定, with an icon drawn for the display's scale, so it stays sharp
// at 150 % and 200 %. Escape answers 否 (or closes).

enum class MessageIcon { Question, Information, Warning };

// True for 是. defaultYes: which button Return presses.
bool askYesNo(QWidget *parent, const QString &caption, const QString &text, bool defaultYes = true);

// Shows text with a 确定 button.
void tellUser(QWidget *parent, const QString &caption, const QString &text,
              MessageIcon icon = MessageIcon::Information);
