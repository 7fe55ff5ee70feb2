/*
 * Places unpacked entries in a map from path to node, where the base extractor would otherwise
 * touch the disk. prepareRoot starts a new tree, prepareTarget makes the folders an entry needs,
 * and openOutput hands out a writer that appends to the node's bytes. A path outside the target
 * ends the process through check, while a clash between a file and a folder is reported as an
 * ordinary failure.
 */
#include "fuzz/memory_extractor.h"

#include <QDir>
#include <QStringList>

#include "fuzz/fuzz_support.h"

namespace fuzz {

namespace {

// Far more than any input can unpack to; beyond it a write fails as on a
// full disk.
constexpr qint64 kMaxFileSize = 64LL << 20;

}  // namespace

class MemoryExtractor::MemoryOutput : public ArchiveExtractor::Output {
public:
    explicit MemoryOutput(QByteArray *data) : data(data) {}
    bool write(const char *bytes, qint64 size) override {
        // Tested before appending, so a refused write leaves the data as it was. The cap, 64 << 20
        // = 67108864 bytes, also keeps the cast to int below in range.
        if (data->size() + size > kMaxFileSize) {
            return false;
        }
        data->append(bytes, int(size));
        return true;
    }
    bool flush() override { return true; }
    qint64 size() override { return data->size(); }

private:
    QByteArray *data;
};

namespace {

QString withoutSlash(const QString &path) {
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

}  // namespace

QString MemoryExtractor::prepareRoot(const QString &targetDir) {
    nodes.clear();
    const QString root = QDir::cleanPath(targetDir);
    nodes[root].isDir = true;
    return root;
}

bool MemoryExtractor::staysInside(const QString &target) const {
    // Nothing here is a link: the name alone decides, and it must never
    // lead outside.
    const QString path = withoutSlash(target);
    check(path == rootDir || path.startsWith(rootDir + QLatin1Char('/')),
          "an entry outside the target reached placing");
    return true;
}

bool MemoryExtractor::makeFolders(const QString &folder) {
    if (folder.isEmpty() || rootDir.startsWith(folder + QLatin1Char('/'))) {
        return true;  // a folder above the target directory
    }
    check(folder == rootDir || folder.startsWith(rootDir + QLatin1Char('/')),
          "a folder outside the target was to be made");
    QString path = rootDir;
    // For "/t/app/lib/x" under "/t/app" this gives "lib" and "x". When folder is rootDir itself,
    // mid starts past the end and the single empty part is skipped in the loop.
    const QStringList parts = folder.mid(rootDir.size() + 1).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty()) {
            continue;
        }
        path += QLatin1Char('/') + part;
        auto it = nodes.find(path);
        if (it == nodes.end()) {
            nodes[path].isDir = true;
        } else if (!it->second.isDir) {
            return false;
        }
    }
    return true;
}

ArchiveExtractor::TargetState MemoryExtractor::prepareTarget(const QString &target) {
    staysInside(target);
    const bool isDir = target.endsWith(QLatin1Char('/'));
    // Both "/t/app/lib/" and "/t/app/lib/a" need the folder "/t/app/lib"; only the second still
    // needs a file.
    const QString folder =
        isDir ? target.chopped(1) : target.left(target.lastIndexOf(QLatin1Char('/')));
    if (!makeFolders(folder)) {
        return TargetState::Failed;
    }
    return isDir ? TargetState::Done : TargetState::NeedsFile;
}

std::unique_ptr<ArchiveExtractor::Output> MemoryExtractor::openOutput(const QString &target, bool) {
    staysInside(target);
    if (target.endsWith(QLatin1Char('/'))) {
        return nullptr;
    }
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    const auto found = nodes.find(folder);
    const bool folderExists =
        found != nodes.end() ? found->second.isDir : rootDir.startsWith(folder + QLatin1Char('/'));
    if (!folderExists) {
        return nullptr;
    }
    // A missing entry is created here as an empty file. An existing file loses its bytes but keeps
    // its recorded mode.
    Node &node = nodes[target];
    if (node.isDir) {
        return nullptr;
    }
    node.data.clear();
    // The writer points into the map. Adding other nodes does not move this one, but erasing it
    // through removeFile or clear leaves the pointer dangling, so the writer must be finished
    // first.
    return std::make_unique<MemoryOutput>(&node.data);
}

bool MemoryExtractor::removeFile(const QString &path) {
    if (path.endsWith(QLatin1Char('/'))) {
        return false;
    }
    auto it = nodes.find(path);
    if (it == nodes.end() || it->second.isDir) {
        return false;
    }
    nodes.erase(it);
    return true;
}

void MemoryExtractor::setMode(const QString &path, QFile::Permissions mode) {
    auto it = nodes.find(withoutSlash(path));
    if (it != nodes.end()) {
        it->second.modeSet = true;
        it->second.mode = mode;
    }
}

ArchiveExtractor::Error MemoryExtractor::writeFailure(const QString &) {
    return Error::WriteFailed;
}

}  // namespace fuzz
