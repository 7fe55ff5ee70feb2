/*
 * Pulls the product texts out of XML token by token, matching each start element against
 * kConfigFields and storing its text through the member pointer. The variant taking a path opens
 * the file around this and logs the fields whether or not reading succeeds.
 */
#include "installer/package/config_file.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include "installer/package/package_reader.h"

bool readConfigXml(QIODevice &device, ConfigInfo *info, QString *error) {
    QXmlStreamReader xml(&device);
    while (!xml.atEnd()) {
        if (xml.isStartElement()) {
            for (const ConfigField &field : kConfigFields) {
                if (xml.name() == QLatin1String(field.key)) {
                    const QString text = xml.readElementText();
                    // After an error the text may be incomplete, so the field keeps its earlier
                    // value; atEnd() then turns true and ends the loop.
                    if (!xml.hasError()) {
                        info->*field.member = text;
                    }
                    break;
                }
            }
        }
        // After a match the reader stands on the field's end element, which this steps past.
        xml.readNext();
    }
    if (xml.hasError()) {
        if (error) {
            *error = QStringLiteral("line %1, column %2: %3")
                         .arg(xml.lineNumber())
                         .arg(xml.columnNumber())
                         .arg(xml.errorString());
        }
        return false;
    }
    return true;
}

bool readConfigXmlFile(const QString &path, ConfigInfo *info, QString *error) {
    QFile file(path);
    if (!openForReading(file)) {
        if (error) {
            *error = QStringLiteral("cannot open \"%1\": %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        }
        qDebug() << "read configInfo " << *info;
        return false;
    }
    const bool complete = readConfigXml(file, info, error);
    file.close();
    qDebug() << "read configInfo " << *info;
    return complete;
}
