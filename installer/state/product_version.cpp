/*
 * Compares dotted versions part by part and names what installing one over another amounts to.
 * partOf splits a part into its number and the text behind it, compareVersions stops at the first
 * difference, and versionChange turns the sign into a case.
 */
#include "installer/state/product_version.h"

#include <QStringList>

#include <limits>

namespace {

// A part's leading number and the text after it.
struct Part {
    qulonglong number = 0;
    QString rest;
};

Part partOf(const QString &text) {
    int digits = 0;
    // isDigit also accepts digits of other scripts, hence the ASCII test. "10-beta" gives 10 and
    // "-beta"; an empty part gives 0 and no text.
    while (digits < text.size() && text[digits].isDigit() && text[digits].unicode() < 128) {
        ++digits;
    }
    Part part;
    bool ok = false;
    part.number = text.left(digits).toULongLong(&ok);
    part.rest = text.mid(digits);
    if (digits > 0 && !ok) {
        // Beyond 64 bits: above every other number, and compared among
        // themselves by their digits.
        part.number = (std::numeric_limits<qulonglong>::max)();
        // Zeros fill the digits up to 40 so that text order is number order: 20 digits get 20
        // zeros, 21 get 19.
        part.rest = QString(40 - qMin(digits, 40), QLatin1Char('0')) + text;
    }
    return part;
}

}  // namespace

int compareVersions(const QString &a, const QString &b) {
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < qMax(left.size(), right.size()); ++i) {
        // value() gives an empty string past the end, which partOf reads as 0.
        const Part x = partOf(left.value(i));
        const Part y = partOf(right.value(i));
        if (x.number != y.number) {
            return x.number < y.number ? -1 : 1;
        }
        const int text = x.rest.compare(y.rest);
        if (text != 0) {
            return text < 0 ? -1 : 1;
        }
    }
    return 0;
}

VersionChange versionChange(const QString &installed, const QString &package, bool isInstalled) {
    if (!isInstalled) {
        return VersionChange::NewInstallation;
    }
    if (installed.trimmed().isEmpty() || package.trimmed().isEmpty()) {
        return VersionChange::Unknown;
    }
    const int order = compareVersions(installed, package);
    return order < 0    ? VersionChange::Upgrade
           : order == 0 ? VersionChange::Reinstall
                        : VersionChange::Downgrade;
}
