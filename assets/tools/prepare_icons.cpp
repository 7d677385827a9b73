// Draws the window's SVG icons at build time, exactly as the window would, at square sizes in
// device pixels, and writes their coverage as a C++ table (widgets/BuiltIcons.h):
//   prepare_icons <out.cpp> <size,size,...> (<resource path> <svg file>)...

#include "widgets/IconDrawing.h"

#include "TableSource.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The smallest call has one icon and argc 5; each further icon adds a pair, so argc - 3 must
    // stay even.
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::fputs("usage: prepare_icons <out.cpp> <size,size,...> (<resource path> <svg file>)...\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QList<int> sides;
    // "16,24" gives two sides. An empty piece, as in "16,,24", converts to 0 and is refused like
    // any other side that is not positive.
    for (const QByteArray &side : QByteArray(argv[2]).split(',')) {
        sides << side.toInt();
        if (sides.last() <= 0) {
            std::fprintf(stderr, "prepare_icons: bad size %s\n", side.constData());
            return 2;
        }
    }
    TableSource source("prepare_icons", "the window's SVG icons", "widgets/BuiltIcons.h", "BuiltIcons", "Mask", "masks",
                       "maskCount");
    // Runs on across icons and sizes, which keeps the array names unique: two icons at three sizes
    // give mask0 to mask5.
    int count = 0;
    for (int i = 3; i < argc; i += 2) {
        const QByteArray resource = argv[i];
        const QString file = QString::fromLocal8Bit(argv[i + 1]);
        for (const int side : std::as_const(sides)) {
            const QImage picture = IconDrawing::draw(file, QSize(side, side));
            // Keeps one byte of alpha per pixel and drops the colour.
            const QImage coverage = picture.convertToFormat(QImage::Format_Alpha8);
            // Stays false for a fully transparent picture and also for a null one, whose loops
            // never run, so both stop the build below instead of producing a blank icon.
            bool drawn = false;
            QByteArray bytes;
            for (int y = 0; y < coverage.height(); ++y) {
                const uchar *line = coverage.constScanLine(y);
                for (int x = 0; x < coverage.width(); ++x) {
                    drawn = drawn || line[x] != 0;
                    bytes += QByteArray::number(line[x]) + ',';
                }
                // A side of 18 gets two zeros to fill 20 bytes; a side of 16 gets none.
                for (int x = coverage.width(); x % 4 != 0; ++x)
                    bytes += "0,"; // rows start 4-byte aligned, as QImage wants them
                bytes += '\n';
            }
            if (!drawn) {
                std::fprintf(stderr, "prepare_icons: %s draws nothing\n", argv[i + 1]);
                return 1;
            }
            const QByteArray name = "mask" + QByteArray::number(count++);
            // The padding makes row lengths multiples of 4, but rows are aligned only if the array
            // itself starts on such an address, hence alignas.
            source.data += "alignas(4) const unsigned char " + name + "[] = {\n" + bytes + "};\n";
            source.rows += "    {\"" + resource + "\", " + QByteArray::number(side) + ", " + QByteArray::number(side)
                + ", " + name + "},\n";
        }
    }

    // One row was added per mask, so this is the length of the table.
    source.count = count;
    return source.write(argv[1]) ? 0 : 1;
}
