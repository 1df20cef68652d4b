// Writes the window's 32 x 32 icon as a PNG file for the desktop's icon theme, so the
// installed icon is always the picture the program shows.
#include "castorel_icon.xpm"

#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    const QImage icon(castorel_icon_xpm);
    if (icon.isNull()) {
        std::fprintf(stderr, "%s: the icon picture could not be read\n", argv[0]);
        return 1;
    }
    if (!icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
