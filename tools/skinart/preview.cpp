// A preview of a skin's faces, composed the way the windows place things:
// every picture at its place, labels with sample texts in the skin's fonts
// and colours, the sliders, the spectrum and the tabbed panel drawn roughly.
// It reads the skin through the core, so a place the core misreads shows.

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

#include "core/ui/colors.h"
#include "core/ui/skin_apply.h"
#include "core/ui/skin_button.h"
#include "skinart.h"

namespace quira::skinart {
namespace {

// A skin colour the way the windows show it (system colours and "no
// colour" included); `fallback` stands for a key the skin leaves out.
QColor fromBgr(std::optional<SkinColor> value, const QColor& fallback) {
    // A present value goes through colorFromBgr; only a key the skin leaves out falls back.
    return value ? colorFromBgr(*value) : fallback;
}

// A place without a visible key counts as shown.
bool shown(const std::optional<bool>& visible) { return visible.value_or(true); }

// Missing left, top, width or height count as 0, so a box with no size gives an empty rectangle at
// its offset.
QRectF boxRect(const SkinBox& b, QPointF origin) {
    return {origin.x() + b.left.value_or(0), origin.y() + b.top.value_or(0),
            double(b.width.value_or(0)), double(b.height.value_or(0))};
}

// Pictures are drawn at their own size, offset by the place from the face's origin; a hidden place
// draws nothing.
void drawPicture(QPainter& p, const SkinPlace& place, const SkinPictures& pictures,
                 SkinPictureId id, QPointF origin) {
    if (!shown(place.visible)) {
        return;
    }
    p.drawImage(QPointF(origin.x() + place.left.value_or(0), origin.y() + place.top.value_or(0)),
                pictures.image(id));
}

// Family falls back to DejaVu Sans and size to 8 points; boldness comes from the caller, since
// only some labels have a bold key. Text sits left-aligned and vertically centred in the box.
void drawLabel(QPainter& p, const SkinText& t, const QString& text, bool bold, QPointF origin) {
    if (!shown(t.visible)) {
        return;
    }
    QFont font(t.font.value_or(QStringLiteral("DejaVu Sans")));
    font.setPointSize(t.size.value_or(8));
    font.setBold(bold);
    p.setFont(font);
    p.setPen(fromBgr(t.color, Qt::black));
    p.drawText(boxRect(t, origin), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Unlike a label, a text line fills its box with its background colour (white when missing) and
// keeps 3 units clear on each side.
void drawTextLine(QPainter& p, const SkinTextLine& t, const QString& text, QPointF origin) {
    if (!shown(t.visible)) {
        return;
    }
    const QRectF r = boxRect(t, origin);
    p.fillRect(r, fromBgr(t.fon, Qt::white));
    QFont font(t.name.value_or(QStringLiteral("DejaVu Sans")));
    font.setPointSize(t.size.value_or(8));
    p.setFont(font);
    p.setPen(fromBgr(t.color, Qt::black));
    p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Roughly how the slider paints: the inset track, the fill up to the picker,
// the picker across the whole height.
void drawSlider(QPainter& p, const QRectF& r, const SkinSliderLook& s, double fraction,
                bool vertical = false) {
    // The picker offset insets the track on all four sides, and both radii are halved: the track
    // and fill use the first, the picker the second.
    const double off = s.pickerOffset.value_or(0);
    const double pw = s.pickerWidth.value_or(40);
    const double r1 = s.borderRadius.value_or(10) / 2.0;
    const double r2 = s.borderRadius2.value_or(10) / 2.0;
    const QRectF track = r.adjusted(off, off, -off, -off);
    QPainterPath tp;
    tp.addRoundedRect(track, r1, r1);
    p.fillPath(tp, fromBgr(s.color, QColor(0x8E, 0x8E, 0x8E)));
    p.strokePath(tp, QPen(fromBgr(s.penBorder1, Qt::black), 1));
    QRectF picker;
    QRectF fill;
    if (vertical) {
        // Vertical sliders count up from the bottom. With height 109 and picker width 40 the
        // picker travels 69 units, so fraction 0.3 lifts it about 20.7; the fill runs from the
        // picker's centre down to the track's bottom.
        const double n = fraction * (r.height() - pw);
        picker = QRectF(r.left(), r.bottom() - n - pw, r.width(), pw);
        fill = QRectF(track.left(), picker.center().y(), track.width(), track.bottom() - picker.center().y());
    } else {
        // Horizontal sliders fill from the track's left edge to the picker's centre, the picker
        // moving over the width minus its own width.
        const double n = fraction * (r.width() - pw);
        picker = QRectF(r.left() + n, r.top(), pw, r.height());
        fill = QRectF(track.left(), track.top(), picker.center().x() - track.left(), track.height());
    }
    QPainterPath fp;
    fp.addRoundedRect(fill, r1, r1);
    // Intersecting with the track keeps the fill's rounded ends inside the track's outline.
    p.fillPath(fp.intersected(tp), fromBgr(s.colorFill, QColor(0x95, 0xCD, 0xF8)));
    QPainterPath pp;
    pp.addRoundedRect(picker, r2, r2);
    p.fillPath(pp, fromBgr(s.colorPicker, QColor(0xFF, 0xBC, 0)));
    p.strokePath(pp, QPen(fromBgr(s.penBorder2, Qt::black), 1));
}

// Copies the look part of a slider so drawSlider takes one type; the EQ bands pass trackBar as it
// is.
SkinSliderLook lookOf(const SkinSlider& s) { return static_cast<const SkinSliderLook&>(s); }

void drawSpectrum(QPainter& p, const SkinSpectrum& s, QPointF origin) {
    if (!shown(s.visible)) {
        return;
    }
    const QRectF r = boxRect(s, origin);
    p.fillRect(r, fromBgr(s.fon, Qt::black));
    // Forty bars follow a fixed curve, so each preview of a skin looks the same: the level stays
    // between 0.15 and 0.9 of the height less 6, and bar 0 sits at 0.15 since sin 0 is 0.
    const int bars = 40;
    const double w = r.width() / bars;
    QLinearGradient g(0, r.bottom(), 0, r.top());
    g.setColorAt(0, fromBgr(s.color, Qt::white));
    g.setColorAt(1, fromBgr(s.color2, Qt::white));
    for (int i = 0; i < bars; ++i) {
        const double level = 0.15 + 0.75 * std::abs(std::sin(i * 0.37) * std::cos(i * 0.11 + 0.6));
        const double h = level * (r.height() - 6);
        // Each bar keeps a 1-unit gap on both sides and takes the gradient from color at the
        // bottom to color2 at the top; a 2-unit peak mark sits 4 units above it unless pick is
        // false.
        p.fillRect(QRectF(r.left() + i * w + 1, r.bottom() - h, w - 2, h), g);
        if (s.pick.value_or(true)) {
            p.fillRect(QRectF(r.left() + i * w + 1, r.bottom() - h - 4, w - 2, 2),
                       fromBgr(s.pickColor, Qt::white));
        }
    }
}

void drawPanel(QPainter& p, const SkinLayout& l, QPointF origin, double width) {
    const SkinPanel& panel = l.panel;
    // The width comes from the caller and the height defaults to 100; the text colour borrows the
    // artist label's and the accent the position slider's fill.
    const QRectF r(origin.x() + panel.left.value_or(0), origin.y() + panel.top.value_or(0), width,
                   panel.height.value_or(100));
    const QColor text = fromBgr(l.labelIspoln.color, Qt::black);
    const QColor accent = fromBgr(l.position.colorFill, Qt::blue);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    p.setFont(font);
    const QStringList tabs = {QStringLiteral("PL"), QStringLiteral("EQ"), QStringLiteral("Звукозапись"),
                              QStringLiteral("Timer"), QStringLiteral("Закладки"), QStringLiteral("Журнал")};
    double x = r.left() + 8;
    for (int i = 0; i < tabs.size(); ++i) {
        // Each tab is its text's width plus 16, laid left to right from 8 units in; the first is
        // drawn as selected, in the accent with a 2-unit underline.
        const double w = p.fontMetrics().horizontalAdvance(tabs[i]) + 16;
        p.setPen(i == 0 ? accent : text);
        p.drawText(QRectF(x, r.top() + 2, w, 20), Qt::AlignCenter, tabs[i]);
        if (i == 0) {
            p.fillRect(QRectF(x + 4, r.top() + 21, w - 8, 2), accent);
        }
        x += w;
    }
    const QStringList lines = {
        QStringLiteral("1. Ночные огни — Тихий город"), QStringLiteral("2. Aurora Fields — Low Tide"),
        QStringLiteral("3. Кварта — Осень в стекле"), QStringLiteral("4. Northbound — Lanterns"),
        QStringLiteral("5. Саундтрек — Вступление"), QStringLiteral("6. Maren Holt — Paper Boats"),
        QStringLiteral("7. Дом у реки — Утро")};
    double y = r.top() + 30;
    // Lines come 20 units apart from 30 below the top and stop once one would reach the bottom 24
    // units; the second shows a selection in the accent at alpha 60.
    for (int i = 0; i < lines.size() && y + 18 < r.bottom() - 24; ++i) {
        if (i == 1) {
            QColor sel = accent;
            sel.setAlpha(60);
            p.fillRect(QRectF(r.left() + 6, y, width - 12, 18), sel);
        }
        p.setPen(text);
        p.drawText(QRectF(r.left() + 12, y, width - 24, 18), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        y += 20;
    }
}

// The origin moved by a place's offset, with missing coordinates as 0.
QPointF at(QPointF origin, const SkinPlace& place) {
    return origin + QPointF(place.left.value_or(0), place.top.value_or(0));
}

// Fon goes first as the whole background. Each other picture with a place follows, except the
// compact-face ones, which drawCompactFace draws, and the pause and stop status pictures; labels,
// sliders and the panel then cover them in call order.
void drawMainFace(QPainter& p, const SkinState& s, QPointF o) {
    const SkinLayout& l = s.layout;
    const SkinPictures& pics = s.pictures;
    p.drawImage(o, pics.image(SkinPictureId::Fon));
    for (std::size_t i = 0; i < kSkinPictureCount; ++i) {
        const auto id = static_cast<SkinPictureId>(i);
        const bool compact = id == SkinPictureId::MinimizeLeftBtn ||
                             id == SkinPictureId::MinimizePlayBtn ||
                             id == SkinPictureId::MinimizeRightBtn ||
                             id == SkinPictureId::MiniSoundOff;
        const SkinPlace* place = skinPictureSection(l, id);
        // The status picture shows the playing state only.
        if (place && !compact && id != SkinPictureId::StatusPause && id != SkinPictureId::StatusStop) {
            drawPicture(p, *place, pics, id, o);
        }
    }
    // The repeat toggle as it looks while on.
    if (shown(l.replay.visible)) {
        // Replay is drawn again in its Down picture over the normal one, showing the toggle on.
        p.drawImage(at(o, l.replay), pics.image(SkinPictureId::Replay, SkinPictureState::Down));
    }
    if (shown(l.albumPic.visible)) {
        const QRectF r = boxRect(l.albumPic, o);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, fromBgr(l.position.colorFill, Qt::gray));
        g.setColorAt(1, fromBgr(l.spectrum.color2, Qt::darkGray));
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        p.fillPath(path, g);
    }
    drawSpectrum(p, l.spectrum, o);
    drawLabel(p, l.labelIspoln, QStringLiteral("Ночные огни"), false, o);
    drawLabel(p, l.labelTitle, QStringLiteral("Тихий город (Night Version)"), false, o);
    drawLabel(p, l.labelAlbum, QStringLiteral("Огни над рекой"), false, o);
    drawLabel(p, l.labelYear, QStringLiteral("2024"), false, o);
    drawLabel(p, l.labelSize, QStringLiteral("8,42 МБ"), false, o);
    drawLabel(p, l.labelBitrate, QStringLiteral("320 kbps"), l.labelBitrate.bold.value_or(false), o);
    drawLabel(p, l.labelkHz, QStringLiteral("44100 Hz"), l.labelkHz.bold.value_or(false), o);
    drawLabel(p, l.labelStereo, QStringLiteral("Stereo"), l.labelStereo.bold.value_or(false), o);
    drawLabel(p, l.labelTime, QStringLiteral("01:42"), l.labelTime.bold.value_or(false), o);
    drawLabel(p, l.length, QStringLiteral("04:05"), false, o);
    drawLabel(p, l.labelCount, QStringLiteral("Треков: 128"), false, o);
    drawTextLine(p, l.marque, QStringLiteral("Ночные огни — Тихий город (Night Version)"), o);
    drawTextLine(p, l.searchEdit, QStringLiteral("Поиск…"), o);
    if (shown(l.position.visible)) {
        drawSlider(p, boxRect(l.position, o), lookOf(l.position), 0.42);
    }
    if (shown(l.volume.visible)) {
        drawSlider(p, boxRect(l.volume, o), lookOf(l.volume), 0.75);
    }
    drawPanel(p, l, o, 376);
    // Three equalizer bands as the EQ page would show them, to judge TrackBar.
    for (int i = 0; i < 3; ++i) {
        // Three 9-by-109 bands, 24 units apart, at fractions 0.3, 0.5 and 0.7.
        drawSlider(p, QRectF(o.x() + 300 + i * 24, o.y() + 420, 9, 109), l.trackBar, 0.3 + 0.2 * i, true);
    }
}

void drawCompactFace(QPainter& p, const SkinState& s, QPointF o) {
    const SkinLayout& l = s.layout;
    const SkinPictures& pics = s.pictures;
    // Background, the four buttons at their places, then the compact labels, text line and sliders
    // over them.
    p.drawImage(o, pics.image(SkinPictureId::MiniFon));
    for (const SkinPictureId id : {SkinPictureId::MinimizeLeftBtn, SkinPictureId::MinimizePlayBtn,
                                   SkinPictureId::MinimizeRightBtn, SkinPictureId::MiniSoundOff}) {
        drawPicture(p, *skinPictureSection(l, id), pics, id, o);
    }
    if (shown(l.minimizeImage.visible)) {
        // The album picture's spot is a rounded block in the compact position slider's fill
        // colour.
        QPainterPath path;
        path.addRoundedRect(boxRect(l.minimizeImage, o), 5, 5);
        p.fillPath(path, fromBgr(l.minPosition.colorFill, Qt::gray));
    }
    drawLabel(p, l.minimizeLabelIspoln, QStringLiteral("Ночные огни"), false, o);
    drawLabel(p, l.minimizeLabelTitle, QStringLiteral("Тихий город"), false, o);
    drawLabel(p, l.minimizeLabelAlbum, QStringLiteral("Огни над рекой"), false, o);
    drawLabel(p, l.miniLabelTime, QStringLiteral("01:42"), false, o);
    drawLabel(p, l.miniLength, QStringLiteral("04:05"), false, o);
    drawTextLine(p, l.minMarque, QStringLiteral("Ночные огни — Тихий город"), o);
    if (shown(l.minPosition.visible)) {
        drawSlider(p, boxRect(l.minPosition, o), lookOf(l.minPosition), 0.42);
    }
    if (shown(l.minVolume.visible)) {
        drawSlider(p, boxRect(l.minVolume, o), lookOf(l.minVolume), 0.75);
    }
}

void drawInfoPanel(QPainter& p, const SkinState& s, QPointF o) {
    const SkinInfoBar& bar = s.layout.infoBar;
    // A fixed 360 by 88 block in the bar's colour, its picture at the bar's image offset and two
    // sample lines at fixed spots, the second bold.
    const QRectF r(o, QSizeF(360, 88));
    p.fillRect(r, fromBgr(bar.color, Qt::white));
    if (bar.imageVisible.value_or(true)) {
        p.drawImage(o + QPointF(bar.imageLeft.value_or(0), bar.imageTop.value_or(0)),
                    s.pictures.image(SkinPictureId::InfoImg));
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    p.setFont(font);
    p.setPen(fromBgr(bar.colorIspoln, Qt::black));
    p.drawText(QRectF(o.x() + 90, o.y() + 18, 260, 20), Qt::AlignLeft, QStringLiteral("Ночные огни"));
    font.setBold(true);
    p.setFont(font);
    p.setPen(fromBgr(bar.colorTitle, Qt::black));
    p.drawText(QRectF(o.x() + 90, o.y() + 42, 260, 20), Qt::AlignLeft, QStringLiteral("Тихий город"));
}

}  // namespace

bool renderPreview(const QString& programFolder, const QString& item, int scale,
                   const QString& outputPath) {
    SkinState state;
    // applySkin fills state from the folder and layout file at the given scale; a missing layout
    // or an error is reported on stderr and nothing is written.
    const SkinApplyResult result = applySkin(programFolder, item, scale, state);
    if (!result.layoutFileFound || result.error) {
        std::fprintf(stderr, "quira-skinart: %s\n",
                     qPrintable(result.error ? result.error->message()
                                             : QStringLiteral("no layout file %1").arg(item)));
        return false;
    }
    const QSizeF fon = state.pictures.image(SkinPictureId::Fon).deviceIndependentSize();
    const QSizeF mini = state.pictures.image(SkinPictureId::MiniFon).deviceIndependentSize();
    // Main face at 24,24; to its right a column with the compact face above the information panel.
    // With a 400 by 560 Fon and a 300 by 100 MiniFon the canvas is 400+24+360+24 = 808 wide and
    // max(560, 264)+48 = 608 tall.
    const QSizeF size(fon.width() + 24 + std::max(mini.width(), 360.0) + 24,
                      std::max(fon.height(), mini.height() + 140 + 24) + 48);
    // The canvas is scale times the logical size and the painter is scaled to match, so all
    // drawing uses logical units; deviceIndependentSize keeps 2x pictures measured in logical
    // units too.
    QImage canvas((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    drawMainFace(p, state, QPointF(24, 24));
    drawCompactFace(p, state, QPointF(fon.width() + 48, 24));
    drawInfoPanel(p, state, QPointF(fon.width() + 48, 24 + mini.height() + 24));
    p.end();
    if (!canvas.save(outputPath, "PNG")) {
        std::fprintf(stderr, "quira-skinart: cannot write %s\n", qPrintable(outputPath));
        return false;
    }
    return true;
}

}  // namespace quira::skinart
