#pragma once

#include <QString>

// Why a file cannot be opened, in the words of the installer's users: the
// same reason in Chinese and in English.
struct FileProblem {
    QString chinese;
    QString english;
    bool isNull() const { return chinese.isEmpty(); }
};

// Why the file at path cannot be opened for reading: it does not exist, it is
// a folder, or the user may not read it; otherwise the system's words
// (systemError, when given) or a general reason. Null when it can be opened.
FileProblem readProblem(const QString &path);

// Why the file at path cannot be opened for appending: its folder does not
// exist, a part of its path is no folder, it is a folder, or the user may not
// write it; otherwise systemError (the system's words, e.g. "Read-only file
// system") or a general reason.
FileProblem writeProblem(const QString &path, const QString &systemError);
