#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace platform {

bool askYesNo(const std::string &text, const std::string &caption) {
    // A message box needs a widget application; without one nobody can answer.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return false;
    }
    const auto answer =
        QMessageBox::question(nullptr, QString::fromStdString(caption),
                              QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

}  // namespace platform
