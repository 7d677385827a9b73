// Renders the application's SVG icon to the PNG sizes of the icon theme, at build time:
// render_icon <icon.svg> <out folder> <size>...  writes <out folder>/<size>/<name>.png.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Loads the SVG once, then for each size argument paints it into a fresh square image and saves
// that in a folder named after the size. The first bad size or failed save ends the run with a
// non-zero code, and images already written stay.
int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fputs("usage: render_icon <icon.svg> <out folder> <size>...\n", stderr);
        return 2;
    }
    // Qt picks its platform plugin when QGuiApplication is constructed, so this has to come first;
    // a build machine then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int side = QString::fromLocal8Bit(argv[i]).toInt();
        if (side <= 0)
            return 2;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the icon paints
        // nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString folder = out.filePath(QString::number(side));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".png"));
        if (!image.save(path)) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
