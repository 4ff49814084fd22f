// The shipped skins' pictures, drawn from vector sources:
//   glyphs/<name>.svg      one icon style for every button: 24x24, 2-unit
//                          round strokes or filled shapes, black on clear
//   templates/*.svg        the window backgrounds, with {{colour}} names
//   <skin>/theme.json      the skin's picture folder name and palette
// Buttons are a shape (circle or rounded square) in the state's colours with
// the glyph tinted on top; the same recipe draws every skin, so the two skins
// differ by palette only and stay consistent with each other.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>
#include <optional>

#include "skinart.h"

namespace quira::skinart {
namespace {

// Errors go to stderr with the tool's prefix; callers return false after it.
void fail(const QString& text) { std::fprintf(stderr, "quira-skinart: %s\n", qPrintable(text)); }

// folder names the output subfolder for this skin; a colour missing from the palette comes back
// magenta, so a button asking for it still renders but shows plainly.
struct Theme {
    QString folder;
    QHash<QString, QColor> colors;

    QColor color(const char* name) const {
        return colors.value(QString::fromLatin1(name), QColor(Qt::magenta));
    }
};

enum class Kind {
    Round,    // transport: a filled circle
    Primary,  // play: the accent circle
    Tool,     // small buttons: a rounded square that shows on hover and press
    Danger,   // close: like Tool, red on hover and press
    Solid,    // single-state button with a visible plate
    Status,   // play-state pictures: the glyph alone in the accent colour
    Tile,     // the information panel's picture
};

// The order matters: renderSkin casts the loop index 0, 1, 2 to State and uses the same index into
// its normal, move and down folder names.
enum class State { Normal, Move, Down };

// normalFile goes to the normal folder and otherFile to both move and down; size and glyphSize are
// square sides in logical pixels before the scale.
struct Recipe {
    const char* normalFile;
    const char* otherFile;  // nullptr: normal state only
    const char* glyph;
    int size;
    int glyphSize;
    Kind kind;
};

// Sizes line up with the places in the skins' .skn files.
constexpr Recipe kRecipes[] = {
    {"left.PNG", "left.PNG", "prev", 36, 18, Kind::Round},
    {"play.PNG", "play.PNG", "play", 48, 24, Kind::Primary},
    {"right.PNG", "right.PNG", "next", 36, 18, Kind::Round},
    {"pause.PNG", "pause.PNG", "pause", 36, 18, Kind::Round},
    {"stop.PNG", "stop.PNG", "stop", 36, 18, Kind::Round},
    {"replay.PNG", "replay.PNG", "repeat", 26, 16, Kind::Tool},
    {"random.PNG", "random.PNG", "shuffle", 26, 16, Kind::Tool},
    {"menu.PNG", "menu.PNG", "menu", 24, 16, Kind::Tool},
    {"search.PNG", "search.PNG", "search", 26, 16, Kind::Tool},
    {"add.PNG", "add.PNG", "add", 26, 16, Kind::Tool},
    {"del.PNG", "del.PNG", "remove", 26, 16, Kind::Tool},
    {"other.PNG", "other.PNG", "more", 26, 16, Kind::Tool},
    {"sort.PNG", "sort.PNG", "sort", 26, 16, Kind::Tool},
    {"playlist.PNG", "playlist.PNG", "file", 26, 16, Kind::Tool},
    {"minimized.PNG", "minimize.PNG", "minimize", 24, 16, Kind::Tool},
    {"fixed.PNG", "fixed.PNG", "pin", 24, 16, Kind::Tool},
    {"close.PNG", "close.PNG", "close", 24, 16, Kind::Danger},
    {"soundoffing.PNG", "soundoffing.PNG", "volume", 26, 16, Kind::Tool},
    {"pl.PNG", "pl.PNG", "list", 26, 16, Kind::Tool},
    {"eq.PNG", "eq.PNG", "eq", 26, 16, Kind::Tool},
    {"minileft.PNG", "minileft.PNG", "prev", 28, 14, Kind::Round},
    {"miniplay.PNG", "miniplay.PNG", "play", 28, 14, Kind::Primary},
    {"miniright.PNG", "miniright.PNG", "next", 28, 14, Kind::Round},
    {"minisoundoff.PNG", nullptr, "restore", 22, 14, Kind::Solid},
    {"statusplay.PNG", nullptr, "play", 16, 16, Kind::Status},
    {"statuspause.PNG", nullptr, "pause", 16, 16, Kind::Status},
    {"statusstop.PNG", nullptr, "stop", 16, 16, Kind::Status},
    {"infoimg.PNG", nullptr, "note", 64, 36, Kind::Tile},
};

// Backgrounds are drawn only into the normal folder.
struct Background {
    const char* file;
    const char* templateName;
};
constexpr Background kBackgrounds[] = {
    {"fon.PNG", "fon.svg"},
    {"minifon.PNG", "minifon.svg"},
};

// Malformed JSON yields an empty object, which then fails the folder check. Any colour string
// QColor cannot parse stops the skin, and colours are read before the folder is checked.
std::optional<Theme> readTheme(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1").arg(path));
        return std::nullopt;
    }
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    Theme theme;
    theme.folder = root.value(u"folder").toString();
    const QJsonObject colors = root.value(u"colors").toObject();
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        const QColor c = QColor::fromString(it.value().toString());
        if (!c.isValid()) {
            fail(QStringLiteral("%1: bad colour %2").arg(path, it.key()));
            return std::nullopt;
        }
        theme.colors.insert(it.key(), c);
    }
    if (theme.folder.isEmpty()) {
        fail(QStringLiteral("%1: no folder").arg(path));
        return std::nullopt;
    }
    return theme;
}

// An unreadable file gives an empty array, which the callers reject as a bad glyph or an invalid
// template.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The glyph as a `px` x `px` image in `color`, anti-aliased by the SVG
// renderer at the final pixel size (never scaled as a bitmap).
QImage tintedGlyph(const QByteArray& svg, int px, const QColor& color) {
    // The SVG is drawn first into a transparent mask at the final size.
    QImage mask(px, px, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(svg);
        renderer.render(&p, QRectF(0, 0, px, px));
    }
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(color);
    QPainter p(&out);
    // DestinationIn keeps the solid colour only where the mask has alpha, scaled by it: a mask
    // pixel at half alpha gives the colour at half alpha, so the SVG's own colours are ignored.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    return out;
}

struct Look {
    QColor plate;   // invalid: no plate
    QColor stroke;  // invalid: no outline
    QColor glyph;
};

// Round, Primary, Tool and Danger vary with the state; Solid, Status and Tile look the same in
// every state, and their recipes have only a normal file. Danger uses the plain danger colour on
// hover and QColor::darker(120) of it when pressed, with a white glyph.
Look lookOf(Kind kind, State state, const Theme& t) {
    switch (kind) {
    case Kind::Round:
        if (state == State::Normal) {
            return {t.color("buttonFill"), t.color("buttonStroke"), t.color("glyph")};
        }
        if (state == State::Move) {
            return {t.color("buttonHover"), t.color("accent"), t.color("glyphHover")};
        }
        return {t.color("accent"), QColor(), t.color("glyphOnAccent")};
    case Kind::Primary:
        if (state == State::Normal) {
            return {t.color("accent"), QColor(), t.color("glyphOnAccent")};
        }
        if (state == State::Move) {
            return {t.color("accentHover"), QColor(), t.color("glyphOnAccent")};
        }
        return {t.color("accentDown"), QColor(), t.color("glyphOnAccent")};
    case Kind::Tool:
        if (state == State::Normal) {
            return {QColor(), QColor(), t.color("glyph")};
        }
        if (state == State::Move) {
            return {t.color("buttonHover"), t.color("buttonStroke"), t.color("glyphHover")};
        }
        return {t.color("accent"), QColor(), t.color("glyphOnAccent")};
    case Kind::Danger:
        if (state == State::Normal) {
            return {QColor(), QColor(), t.color("glyph")};
        }
        return {state == State::Move ? t.color("danger") : t.color("danger").darker(120), QColor(),
                QColor(Qt::white)};
    case Kind::Solid:
        return {t.color("buttonFill"), t.color("buttonStroke"), t.color("glyph")};
    case Kind::Status:
        return {QColor(), QColor(), t.color("accent")};
    case Kind::Tile:
        return {t.color("tileTop"), QColor(), QColor(Qt::white)};
    }
    return {};
}

QImage drawButton(const Recipe& r, State state, const Theme& theme, const QByteArray& glyphSvg,
                  int scale) {
    // The image is scale times the recipe size and the painter is scaled, so the plate is drawn in
    // logical units and stays sharp at 2x.
    const int px = r.size * scale;
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const Look look = lookOf(r.kind, state, theme);
    // The half-unit inset keeps a 1-unit outline centred on the edge inside the image; Tile
    // instead uses the full square with radius 14.
    const QRectF box(0.5, 0.5, r.size - 1.0, r.size - 1.0);
    QPainterPath plate;
    switch (r.kind) {
    case Kind::Round:
    case Kind::Primary:
        plate.addEllipse(box);
        break;
    case Kind::Tile:
        plate.addRoundedRect(QRectF(0, 0, r.size, r.size), 14, 14);
        break;
    default:
        plate.addRoundedRect(box, 6, 6);
        break;
    }
    if (look.plate.isValid()) {
        // For Tile look.plate only switches the fill on; the plate gets a diagonal
        // tileTop-to-tileBottom gradient.
        if (r.kind == Kind::Tile) {
            QLinearGradient g(0, 0, r.size, r.size);
            g.setColorAt(0, theme.color("tileTop"));
            g.setColorAt(1, theme.color("tileBottom"));
            p.fillPath(plate, g);
        } else {
            p.fillPath(plate, look.plate);
        }
    }
    if (look.stroke.isValid()) {
        p.strokePath(plate, QPen(look.stroke, 1.0));
    }
    // The transform is reset because the glyph is already rendered at device size g; a 36-unit
    // button with an 18-unit glyph at scale 2 puts the 36-pixel glyph at 18,18 in the 72-pixel
    // image.
    p.resetTransform();
    const int g = r.glyphSize * scale;
    p.drawImage((px - g) / 2, (px - g) / 2, tintedGlyph(glyphSvg, g, look.glyph));
    return image;
}

// Each {{name}} for a palette colour becomes #rrggbb, dropping alpha; names not in the palette
// stay, which renderSkin catches by a leftover {{.
QByteArray fillTemplate(QByteArray svg, const Theme& theme) {
    for (auto it = theme.colors.begin(); it != theme.colors.end(); ++it) {
        svg.replace(QByteArray("{{") + it.key().toUtf8() + QByteArray("}}"),
                    it.value().name(QColor::HexRgb).toUtf8());
    }
    return svg;
}

// The output is the SVG's default size times the scale, with the whole SVG stretched to fill it.
QImage drawBackground(const QByteArray& svg, int scale) {
    QSvgRenderer renderer(svg);
    const QSize size = renderer.defaultSize() * scale;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QString twinName(const QString& file) {
    const qsizetype dot = file.lastIndexOf(u'.');
    return file.first(dot) + QStringLiteral("@2x") + file.sliced(dot);
}

// The folder is created on each save; scale 2 writes the @2x name, any other scale the plain one.
bool save(const QImage& image, const QString& folder, const QString& file, int scale) {
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("cannot create %1").arg(folder));
        return false;
    }
    const QString path = folder + u'/' + (scale == 2 ? twinName(file) : file);
    if (!image.save(path, "PNG")) {
        fail(QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

// Writes every file for scale 1 and then for scale 2 into outputRoot/<theme folder>: each recipe's
// states into normal, move and down, then the backgrounds into normal. The first failure returns
// false, leaving files written before it on disk.
bool renderSkin(const QString& sourceRoot, const Theme& theme, const QString& outputRoot) {
    const QString out = outputRoot + u'/' + theme.folder;
    const char* folders[] = {"normal", "move", "down"};
    for (const int scale : {1, 2}) {
        for (const Recipe& r : kRecipes) {
            const QString glyphPath =
                sourceRoot + QStringLiteral("/glyphs/") + QString::fromLatin1(r.glyph) + QStringLiteral(".svg");
            const QByteArray svg = readFile(glyphPath);
            // The glyph is read and checked again on each scale pass; an empty or invalid SVG
            // stops the skin.
            if (svg.isEmpty() || !QSvgRenderer(svg).isValid()) {
                fail(QStringLiteral("bad glyph %1").arg(glyphPath));
                return false;
            }
            for (int s = 0; s < 3; ++s) {
                const char* file = s == 0 ? r.normalFile : r.otherFile;
                if (!file) {
                    continue;
                }
                const QImage image = drawButton(r, static_cast<State>(s), theme, svg, scale);
                if (!save(image, out + u'/' + QString::fromLatin1(folders[s]),
                          QString::fromLatin1(file), scale)) {
                    return false;
                }
            }
        }
        for (const Background& b : kBackgrounds) {
            const QString path =
                sourceRoot + QStringLiteral("/templates/") + QString::fromLatin1(b.templateName);
            const QByteArray svg = fillTemplate(readFile(path), theme);
            // A leftover {{ means the template names a colour this theme lacks.
            if (svg.contains("{{") || !QSvgRenderer(svg).isValid()) {
                fail(QStringLiteral("%1: bad template or a colour missing from %2's theme")
                         .arg(path, theme.folder));
                return false;
            }
            if (!save(drawBackground(svg, scale), out + QStringLiteral("/normal"),
                      QString::fromLatin1(b.file), scale)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Looks at the direct subfolders of sourceRoot in name order and renders those with a theme.json;
// the first failing skin stops the run and finding none is an error. Where each skin is written
// comes from its theme's folder value, not the source folder's name.
bool renderSkins(const QString& sourceRoot, const QString& outputRoot) {
    const QDir root(sourceRoot);
    int rendered = 0;
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString themePath = root.filePath(entry + QStringLiteral("/theme.json"));
        if (!QFile::exists(themePath)) {
            continue;
        }
        const auto theme = readTheme(themePath);
        if (!theme || !renderSkin(sourceRoot, *theme, outputRoot)) {
            return false;
        }
        ++rendered;
    }
    if (rendered == 0) {
        fail(QStringLiteral("no skin sources in %1").arg(sourceRoot));
        return false;
    }
    return true;
}

}  // namespace quira::skinart
