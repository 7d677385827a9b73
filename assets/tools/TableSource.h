// What the build's picture tools write: a C++ source with the data in an unnamed namespace and a
// table of it, with its count, in the namespace that a header of src/gui/widgets declares.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <utility>

struct TableSource
{
    TableSource(QByteArray tool, QByteArray what, QByteArray header, QByteArray space, QByteArray row, QByteArray table,
                QByteArray countName)
        : tool(std::move(tool))
        , what(std::move(what))
        , header(std::move(header))
        , space(std::move(space))
        , row(std::move(row))
        , table(std::move(table))
        , countName(std::move(countName))
    {
    }

    QByteArray tool;      // "prepare_icons"
    QByteArray what;      // "the window's SVG icons"
    QByteArray header;    // "widgets/BuiltIcons.h"
    QByteArray space;     // "BuiltIcons"
    QByteArray row;       // the table's type, "Mask"
    QByteArray table;     // "masks"
    QByteArray countName; // "maskCount"

    QByteArray data; // definitions the rows point at
    QByteArray rows; // "    {...},\n" each
    int count = 0;

    // Writes it to `path` whole, or not at all; says why on standard error when it cannot.
    bool write(const char *path) const
    {
        QSaveFile out(QString::fromLocal8Bit(path));
        if (out.open(QIODevice::WriteOnly)) {
            out.write("// Made by " + tool + " from " + what + " at build time.\n#include \"" + header
                      + "\"\n\nnamespace {\n\n" + data + "\n} // namespace\n\nnamespace " + space + " {\n\nconst " + row
                      + ' ' + table + "[] = {\n" + rows + "};\nconst int " + countName + " = "
                      + QByteArray::number(count) + ";\n\n} // namespace " + space + '\n');
            if (out.commit())
                return true;
        }
        std::fprintf(stderr, "%s: cannot write %s\n", tool.constData(), path);
        return false;
    }
};
