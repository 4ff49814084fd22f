// quira-skinart render <skins-src> <output skins folder>
// quira-skinart preview <program folder> <layout file name> <output.png> [scale]

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

#include "skinart.h"

int main(int argc, char** argv) {
    // Drawing needs fonts but never a screen: the build machine has none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == u"render") {
        return quira::skinart::renderSkins(args[2], args[3]) ? 0 : 1;
    }
    if ((args.size() == 5 || args.size() == 6) && args[1] == u"preview") {
        const int scale = args.size() == 6 ? args[5].toInt() : 1;
        return quira::skinart::renderPreview(args[2], args[3], scale == 2 ? 2 : 1, args[4]) ? 0 : 1;
    }
    std::fputs("usage: quira-skinart render <skins-src> <output skins folder>\n"
               "       quira-skinart preview <program folder> <file.skn> <out.png> [1|2]\n",
               stderr);
    return 2;
}
