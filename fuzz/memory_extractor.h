#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>
#include <memory>

#include "installer/package/archive_extractor.h"

namespace fuzz {

// The installation's ArchiveExtractor with what it unpacks placed in a tree
// held in memory instead of on disk: reading and checking the archive go
// through the installation's own code, only the placing differs. The tree
// behaves like a case-sensitive file system without links: folders are made
// as needed, a file cannot replace a folder nor a folder a file, and the
// folders above the target directory exist.
class MemoryExtractor : public ArchiveExtractor {
public:
    struct Node {
        bool isDir = false;
        QByteArray data;
        bool modeSet = false;
        QFile::Permissions mode;
    };

    // By path, without a trailing "/"; the target directory included.
    const std::map<QString, Node> &tree() const { return nodes; }
    const QString &root() const { return rootDir; }
    // Forgets what was placed.
    void clear() { nodes.clear(); }

protected:
    QString prepareRoot(const QString &targetDir) override;
    bool staysInside(const QString &target) const override;
    TargetState prepareTarget(const QString &target) override;
    std::unique_ptr<Output> openOutput(const QString &target, bool buffered) override;
    bool removeFile(const QString &path) override;
    void setMode(const QString &path, QFile::Permissions mode) override;
    Error writeFailure(const QString &target) override;

private:
    class MemoryOutput;

    // Makes the folder and the missing ones above it; false when a file is
    // in the way.
    bool makeFolders(const QString &folder);

    std::map<QString, Node> nodes;
};

}  // namespace fuzz
