// config.xml: the seven elements are found wherever they stand.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "installer/package/config_file.h"
#include "test_support.h"

namespace {

// The plain case: the seven elements as direct children of the root, giving the same values as
// exampleInfo().
const char kFlat[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Config>
  <AppChineseName>Orvexa股票</AppChineseName>
  <AppName>orvexa.exe</AppName>
  <SetupName>orvexa_setup.exe</SetupName>
  <Version>1.0.0</Version>
  <Publisher>Orvexa信息技术有限公司</Publisher>
  <InstallIcon>install.ico</InstallIcon>
  <UnInstallIcon>unInstall.ico</UnInstallIcon>
</Config>
)";

// Puts the elements at different depths and out of order. The lower-case appname follows the real
// AppName, so a reader that ignored case would end with the wrong text. AppChineseName is a CDATA
// section followed by plain text, and both pieces must be joined.
const char kNestedShuffled[] = R"(<root><a><b><c>
  <UnInstallIcon>unInstall.ico</UnInstallIcon></c>
  <Version>1.0.0</Version></b>
  <Publisher>Orvexa信息技术有限公司</Publisher></a>
  <Other><AppName>orvexa.exe</AppName><Ignored>x</Ignored></Other>
  <d><e><f><g><h><InstallIcon>install.ico</InstallIcon></h></g></f></e></d>
  <appname>wrong case is ignored</appname>
  <SetupName>orvexa_setup.exe</SetupName>
  <AppChineseName><![CDATA[Orvexa]]>股票</AppChineseName>
</root>)";

// AppName stands here twice, so the later orvexa.exe must replace first.exe.
const char kRepeated[] = R"(<Config>
  <AppName>first.exe</AppName>
  <AppChineseName>Orvexa股票</AppChineseName><SetupName>orvexa_setup.exe</SetupName>
  <Version>1.0.0</Version><Publisher>Orvexa信息技术有限公司</Publisher>
  <InstallIcon>install.ico</InstallIcon><UnInstallIcon>unInstall.ico</UnInstallIcon>
  <AppName>orvexa.exe</AppName>
</Config>)";

// complete is both the expected return value and whether the error text must be empty. expected is
// compared even when reading fails, because values read before the failure stay in place.
struct XmlCase {
    const char *name;
    QByteArray xml;
    ConfigInfo expected;
    bool complete;
};

// Sets just the listed members, through pointers to members; the others keep their default, so a
// comparison also shows that nothing else was filled.
ConfigInfo partial(std::initializer_list<std::pair<QString ConfigInfo::*, const char *>> values) {
    ConfigInfo info;
    for (const auto &value : values) {
        info.*value.first = QString::fromUtf8(value.second);
    }
    return info;
}

TEST(ConfigXml, ReadsTheSevenElementsWhereverTheyStand) {
    // The last two cases fix where reading stops. Version with a child element stays empty instead
    // of keeping "1", and the Publisher behind it is not reached.
    const XmlCase cases[] = {
        {"flat", kFlat, exampleInfo(), true},
        {"nested, shuffled, other elements", kNestedShuffled, exampleInfo(), true},
        {"repeated element keeps the last", kRepeated, exampleInfo(), true},
        {"some elements absent", "<x><Version>2.1</Version><AppName>a.exe</AppName></x>",
         partial({{&ConfigInfo::version, "2.1"}, {&ConfigInfo::appName, "a.exe"}}), true},
        {"empty element", "<x><Version/><AppName></AppName></x>", ConfigInfo(), true},
        {"empty document", "", ConfigInfo(), false},
        {"malformed after the first values",
         "<x><AppName>a.exe</AppName><Version>1</Version><broken></x><Publisher>p</Publisher>",
         partial({{&ConfigInfo::appName, "a.exe"}, {&ConfigInfo::version, "1"}}), false},
        {"recognised element with a child stops the reading",
         "<x><AppName>a.exe</AppName><Version>1<b>2</b></Version><Publisher>p</Publisher></x>",
         partial({{&ConfigInfo::appName, "a.exe"}}), false},
    };
    for (const XmlCase &c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.xml);
        buffer.open(QIODevice::ReadOnly);
        // Fresh for each case, so a value left by the previous case cannot hide one that was not
        // read.
        ConfigInfo info;
        QString error;
        EXPECT_EQ(readConfigXml(buffer, &info, &error), c.complete) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.complete);
        EXPECT_TRUE(sameInfo(info, c.expected)) << describe(info);
    }
}

TEST(ConfigXmlFile, ReadsAFileAndLogsTheResult) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kNestedShuffled);
    // Closing writes out the buffered bytes before the reader opens the same path by name.
    file.close();

    ConfigInfo info;
    LogCapture log;
    EXPECT_TRUE(readConfigXmlFile(path, &info));
    EXPECT_TRUE(sameInfo(info, exampleInfo())) << describe(info);
    // A successful read logs one message, the result. The assertion also guards the index below.
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].startsWith(
        QStringLiteral("read configInfo  appChineseName = \"Orvexa股票\"appName = ")));
}

// The path lies in an existing folder but is never created. The open failure is logged first and
// the still empty result second, so the result line appears on failure too.
TEST(ConfigXmlFile, MissingFileLeavesTheFieldsEmptyAndLogsTheOpenFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    ConfigInfo info;
    LogCapture log;
    QString error;
    EXPECT_FALSE(readConfigXmlFile(path, &info, &error));
    EXPECT_TRUE(sameInfo(info, ConfigInfo()));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(log.messages.size(), 2);
    EXPECT_TRUE(log.messages[0].startsWith(QStringLiteral("Cannot open file \"%1\" for reading: ")
                                               .arg(QDir::toNativeSeparators(path))));
    EXPECT_TRUE(log.messages[1].startsWith(QStringLiteral("read configInfo ")));
}

}  // namespace
