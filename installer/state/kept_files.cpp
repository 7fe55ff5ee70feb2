/*
 * Builds the names of the folders that hold kept user content and recognises them later by the
 * same prefix and date pattern.
 */
#include "installer/state/kept_files.h"

#include <QRegularExpression>

namespace {

QString prefix() {
    return QString::fromUtf8("已保留的文件-");
}

}  // namespace

QString keptFolderName(const QDateTime &when, int attempt) {
    QString name = prefix() + when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // Attempt 0 gets no number and attempt 1 gets "-2", so the suffix counts folders.
    if (attempt > 0) {
        name += QStringLiteral("-%1").arg(attempt + 1);
    }
    return name;
}

bool isKeptFolderName(const QString &name) {
    static const QRegularExpression pattern(
        QStringLiteral("^%1\\d{4}-\\d{2}-\\d{2}-\\d{6}(-\\d+)?$")
            .arg(QRegularExpression::escape(prefix())));
    return pattern.match(name).hasMatch();
}
