#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <QtGlobal>

#include "installer/package/config_info.h"
#include "support/package_builder.h"

using testsupport::exampleInfo;

// Collects the Qt log messages written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QString text() const { return messages.join(QLatin1Char('\n')); }
    bool contains(const QString &part) const { return text().contains(part); }

    QStringList messages;

private:
    QtMessageHandler previous;
};

// Little-endian 64-bit integer as it stands in a package.
inline QByteArray int64Bytes(qint64 value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian<qint64>(value, bytes.data());
    return bytes;
}

// A length-prefixed block as the trailer stores texts.
inline QByteArray block(const QByteArray &bytes) {
    return int64Bytes(bytes.size()) + bytes;
}

inline bool sameInfo(const ConfigInfo &a, const ConfigInfo &b) {
    for (const ConfigField &field : kConfigFields) {
        if (a.*field.member != b.*field.member) {
            return false;
        }
    }
    return true;
}

// Texts for test failure messages.
inline std::string describe(const ConfigInfo &info) {
    QString text;
    for (const ConfigField &field : kConfigFields) {
        text += QStringLiteral("%1=[%2] ").arg(QLatin1String(field.key), info.*field.member);
    }
    return text.toStdString();
}
