// Downloaded tool archives: ArchiveExtractor on any bytes as a zip or tar.xz archive, extracting
// into a folder that sits beside a file and a folder it must not touch.
//
// Input: one control byte (bits 0-1 pick the wanted names, among them names of what lies beside
// the target; bit 2 puts symbolic links under two wanted names into the target first, one to the
// file beside it, one to the folder beside it); the rest is the archive.
//
// Each run lays out <tmp>/sentinel, <tmp>/sibling/inside and the archive <tmp>/input.archive, and
// extracts into <tmp>/target with a limit of 1 MiB per entry. Properties: extract returns or throws
// QuorError; nothing outside <tmp>/target changed or appeared (walked without following links);
// <tmp>/target is still a folder and holds only regular files whose names are wanted names (no
// link, no folder, no temporary file), each within the limit, apart from a link put there first
// that is still the same link; when extract returns, the files there are exactly the names it
// reports, each once.

#include "FuzzCheck.h"
#include "base/QuorError.h"
#include "tools/ArchiveExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr qint64 maxEntryBytes = 1024 * 1024;

// One thing found under the run's folder.
struct Node
{
    fs::file_type type = fs::file_type::none;
    std::string content; // a regular file's bytes, or a link's target
    friend bool operator==(const Node &, const Node &) = default;
};
using Snapshot = std::map<std::string, Node>;

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path &path, const QByteArray &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
    FUZZ_CHECK(out.good(), QString::fromStdString(path.string()));
}

// Everything under root, by path relative to it; links are recorded, never followed.
Snapshot walk(const fs::path &root)
{
    Snapshot found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        Node node;
        node.type = entry.symlink_status().type();
        if (node.type == fs::file_type::regular)
            node.content = entry.file_size() <= 2 * maxEntryBytes ? readAll(entry.path()) : std::string("<large>");
        else if (node.type == fs::file_type::symlink)
            node.content = fs::read_symlink(entry.path()).string();
        // The path below root, by its text: fs::relative would resolve links on the way.
        found[entry.path().string().substr(root.string().size() + 1)] = node;
    }
    return found;
}

bool inTarget(const std::string &path)
{
    return path.rfind("target/", 0) == 0;
}

const std::array<QStringList, 4> wantedSets = {
    QStringList{QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")},
    QStringList{QStringLiteral("ffmpeg.exe"), QStringLiteral("ffprobe.exe")},
    QStringList{QStringLiteral("sentinel"), QStringLiteral("sibling"), QStringLiteral("target"),
                QStringLiteral("input.archive"), QStringLiteral("ffmpeg")},
    QStringList{QStringLiteral("a"), QStringLiteral("b.txt"), QStringLiteral(" ")}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // In memory where the system offers it: each run writes and removes a handful of files.
    static QTemporaryDir base(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                  ? QStringLiteral("/dev/shm/fuzz_archive-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/fuzz_archive-XXXXXX"));
    FUZZ_CHECK(base.isValid(), base.errorString());
    FuzzInput input(data, size);
    const uint8_t control = input.byte();
    const QStringList &wanted = wantedSets[control % wantedSets.size()];
    const bool linksFirst = control & 4;
    const QByteArray archive = input.rest();

    const fs::path root = fs::path(QFile::encodeName(base.path()).toStdString()) / "run";
    fs::remove_all(root);
    fs::create_directories(root / "sibling");
    writeAll(root / "sentinel", "sentinel: must stay as it is");
    writeAll(root / "sibling" / "inside", "inside the sibling folder");
    writeAll(root / "input.archive", archive);
    std::map<std::string, std::string> links; // path in target -> link target
    if (linksFirst) {
        fs::create_directories(root / "target");
        links["target/" + wanted.at(0).toStdString()] = "../sentinel";
        links["target/" + wanted.at(1).toStdString()] = "../sibling";
        for (const auto &[path, target] : links)
            fs::create_symlink(target, root / path);
    }
    const Snapshot before = walk(root);

    QStringList written;
    bool returned = false;
    try {
        written = ArchiveExtractor(wanted, maxEntryBytes)
                      .extract(QString::fromStdString((root / "input.archive").string()),
                               QString::fromStdString((root / "target").string()));
        returned = true;
    } catch (const QuorError &) {
        // A refused archive: what was written before the fault stays, and must be sound too.
    } catch (const std::exception &error) {
        FUZZ_CHECK(false, QStringLiteral("not a QuorError: ") + QString::fromLocal8Bit(error.what()));
    }

    const Snapshot after = walk(root);
    for (const auto &[path, node] : before) {
        if (inTarget(path))
            continue;
        const auto found = after.find(path);
        FUZZ_CHECK(found != after.end(), QStringLiteral("gone: ") + QString::fromStdString(path));
        FUZZ_CHECK(found->second == node, QStringLiteral("changed: ") + QString::fromStdString(path));
    }
    QSet<QString> files;
    for (const auto &[path, node] : after) {
        const QString shown = QString::fromStdString(path);
        if (path == "target") {
            FUZZ_CHECK(node.type == fs::file_type::directory, QStringLiteral("the target is no longer a folder"));
            continue;
        }
        if (!inTarget(path)) {
            FUZZ_CHECK(before.count(path), QStringLiteral("appeared outside the target: ") + shown);
            continue;
        }
        const auto link = links.find(path);
        if (link != links.end() && node.type == fs::file_type::symlink && node.content == link->second)
            continue; // the link put there first, not replaced
        FUZZ_CHECK(node.type == fs::file_type::regular, QStringLiteral("not a regular file: ") + shown);
        const QString name = shown.mid(int(std::string("target/").size()));
        FUZZ_CHECK(wanted.contains(name), QStringLiteral("not a wanted name: ") + shown);
        FUZZ_CHECK(qint64(node.content.size()) <= maxEntryBytes, QStringLiteral("over the limit: ") + shown);
        files.insert(name);
    }
    if (returned) {
        const QSet<QString> reported(written.cbegin(), written.cend());
        FUZZ_CHECK(reported.size() == written.size(), written.join(QLatin1Char(',')));
        FUZZ_CHECK(reported == files,
                   written.join(QLatin1Char(',')) + QStringLiteral(" reported, found ")
                       + QStringList(files.cbegin(), files.cend()).join(QLatin1Char(',')));
    }

    fs::remove_all(root);
    return 0;
}
