// Prepares the window's animated pictures at build time, exactly as the window would at a pixel
// ratio of 1, and writes them as a C++ table (widgets/BuiltFrames.h):
//   prepare_frames <out.cpp> (<resource path> <picture file> <width> <height> <#rrggbb>)...

#include "widgets/PreparedFrames.h"

#include "TableSource.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

// Puts a separator after every value, the last included, which a C++ initialiser list accepts.
// Each eighth value ends its line: ten values give a line of eight, then two.
QByteArray numbers(const QList<QByteArray> &values)
{
    QByteArray text;
    for (qsizetype i = 0; i < values.size(); ++i) {
        text += values.at(i);
        text += (i + 1) % 8 == 0 ? ",\n" : ", ";
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    // One picture makes argc 7 and two make it 12, since the program name and output path come
    // before the groups of five.
    if (argc < 7 || (argc - 2) % 5 != 0) {
        std::fputs("usage: prepare_frames <out.cpp> (<resource path> <file> <width> <height> <#rrggbb>)...\n", stderr);
        return 2;
    }
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first; offscreen lets the build run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    TableSource source("prepare_frames", "the window's animated pictures", "widgets/BuiltFrames.h", "BuiltFrames",
                       "Set", "sets", "setCount");
    int set = 0;
    for (int i = 2; i < argc; i += 5, ++set) {
        const QByteArray resource = argv[i];
        const QString file = QString::fromLocal8Bit(argv[i + 1]);
        // toInt() gives 0 for text that is no number, so the isEmpty() test below refuses it along
        // with zero and negative sizes.
        const QSize size(QByteArray(argv[i + 2]).toInt(), QByteArray(argv[i + 3]).toInt());
        const QColor background = QColor::fromString(QLatin1String(argv[i + 4]));
        if (size.isEmpty() || !background.isValid() || background.alpha() != 255) {
            std::fprintf(stderr, "prepare_frames: bad size or colour for %s\n", argv[i + 1]);
            return 2;
        }
        const PreparedFrames::Frames frames = PreparedFrames::decode(file, size, 1.0, background);
        if (frames.images.isEmpty()) {
            std::fprintf(stderr, "prepare_frames: cannot read %s\n", argv[i + 1]);
            return 1;
        }
        QList<QByteArray> delays;
        for (const int delay : frames.delays)
            delays << QByteArray::number(delay);
        QList<QByteArray> pixels;
        for (const QImage &image : frames.images) {
            // The loop below reads each scan line as 32-bit QRgb values, which holds only for such
            // a format. Equal sizes also let the frames follow one another without separators:
            // frame n starts at n * width * height.
            if (image.format() != QImage::Format_RGB32 || image.size() != size) {
                std::fprintf(stderr, "prepare_frames: %s did not come out opaque at its size\n", argv[i + 1]);
                return 1;
            }
            for (int y = 0; y < image.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                // Forces the alpha byte to ff, so 0x00123456 is written as 0xff123456 and every
                // pixel has eight hex digits.
                for (int x = 0; x < image.width(); ++x)
                    pixels << "0x" + QByteArray::number(line[x] | 0xff000000u, 16);
            }
        }
        const QByteArray name = "set" + QByteArray::number(set);
        source.data += "const int " + name + "Delays[] = {" + numbers(delays) + "};\n";
        source.data += "const unsigned int " + name + "Pixels[] = {\n" + numbers(pixels) + "};\n";
        source.rows += "    {\"" + resource + "\", " + QByteArray::number(size.width()) + ", "
            + QByteArray::number(size.height()) + ", 100, 0x" + QByteArray::number(background.rgba(), 16) + "u, "
            + QByteArray::number(frames.images.size()) + ", " + name + "Delays, " + name + "Pixels},\n";
    }

    // The loop has raised set once per finished picture, so it equals the number of rows. The
    // output is written only here; any earlier return leaves the file at that path as it was.
    source.count = set;
    return source.write(argv[1]) ? 0 : 1;
}
