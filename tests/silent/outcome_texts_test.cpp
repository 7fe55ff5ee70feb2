// The English half of the outcome's notes counts one file as one file.
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "installer/app/messages.h"
#include "installer/app/uninstall_run.h"

namespace {

// Lists of one and two names drive each text through its singular and plural: "1 file ... was
// kept" against "2 files ... were kept". The uninstall text also names the files, joined by a
// comma and a blank.
TEST(OutcomeTexts, CountOneFileAndManyFiles) {
    const QStringList one{"a.ini"};
    const QStringList two{"a.ini", "b.ini"};
    struct Case {
        QString text;
        const char *english;
    } cases[] = {
        {keptFilesText("/opt/Orvexa/kept", 1),
         "/ 1 file of yours that the new version replaced "
         "was kept in /opt/Orvexa/kept"},
        {keptFilesText("/opt/Orvexa/kept", 2),
         "/ 2 files of yours that the new version "
         "replaced were kept in /opt/Orvexa/kept"},
        {notRemovedText(one, true), "/ 1 file of the previous version is in use and is removed"},
        {notRemovedText(two, true),
         "/ 2 files of the previous version are in use and are "
         "removed"},
        {notRemovedText(one, false), "/ 1 file of the previous version cannot be removed"},
        {notRemovedText(two, false), "/ 2 files of the previous version cannot be removed"},
        {keptByUninstallText(one, {}), "/ kept 1 file you changed: a.ini"},
        {keptByUninstallText({}, two), "/ kept 2 files you added: a.ini, b.ini"},
    };
    // Each expected piece starts at the "/ " before the English half and is only searched for, so
    // neither the words ahead of it nor those after it, such as what follows "removed", are
    // pinned.
    for (const Case &c : cases) {
        EXPECT_TRUE(c.text.contains(QString::fromUtf8(c.english))) << c.text.toStdString();
    }
}

}  // namespace
