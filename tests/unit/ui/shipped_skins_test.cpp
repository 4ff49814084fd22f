// The skins the build assembles in bin/skins: complete, drawn at 1x and 2x,
// and laid out inside their own backgrounds.

#include <QFile>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "core/ui/skin_apply.h"
#include "core/ui/skin_button.h"
#include "support/test_support.h"

namespace quira {
namespace {

// Every test here reads the skins the build placed next to the test binary, so the checks run
// against the shipped files rather than ones a test writes.
QString programFolder() { return test::binFolder(); }

// Mean luminance 0..1 and whether the picture is more than one flat colour.
struct Tone {
    // The mean over all pixels of the luma 0.299 R + 0.587 G + 0.114 B, with each channel scaled
    // to 0..1, so black gives 0 and white 1.
    double luminance = 0;
    // Starts true and stays true only while every pixel equals the top-left one.
    bool flat = true;
};
Tone toneOf(const QImage& image) {
    Tone tone;
    // Converting to one 32-bit RGB format lets pixel() and qRed/qGreen/qBlue read paletted,
    // greyscale or alpha pictures the same way.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            // A pure red pixel adds 0.299; a mid grey (128,128,128) adds about 0.502.
            sum += (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) / 255.0;
            tone.flat = tone.flat && p == first;
        }
    }
    // For the 400 by 600 face background the sum is divided by 240000.
    tone.luminance = sum / (rgb.width() * rgb.height());
    return tone;
}

TEST(ShippedSkinsTest, TheDarkSkinIsListedFirstAndBothAreComplete) {
    const QStringList skins = listSkins(programFolder());
    // The order is the one listSkins returns, which puts the dark skin first by name; any extra or
    // renamed .skn file in the build breaks this.
    ASSERT_EQ(skins, (QStringList{QStringLiteral("Graphite.skn"), QStringLiteral("Ivory.skn")}));

    for (const QString& item : skins) {
        SCOPED_TRACE(item.toStdString());
        const QString path = skinsFolder(programFolder()) + item;
        // The layout file is read as raw INI first, so section presence is checked apart from what
        // SkinLayout makes of the values.
        const IniDocument doc = IniDocument::fromBytes(test::readFileBytes(path));
        // Every section the windows take from a skin is given.
        SkinLayout::sections([&](QStringView name, auto) {
            EXPECT_TRUE(doc.hasSection(name)) << name.toString().toStdString();
        });
        const SkinLayout layout = SkinLayout::fromDocument(doc);
        // Name gives the picture folder and Skin the dialog theme; both must be set, and the
        // dereference below relies on Skin.
        ASSERT_TRUE(layout.other.name);
        ASSERT_TRUE(layout.other.skin);
        // The theme is looked up by name in the program folder and must resolve to an existing
        // style sheet.
        EXPECT_TRUE(dialogThemeStyleSheetPath(programFolder(), *layout.other.skin))
            << "no dialog theme for " << layout.other.skin->toStdString();
        // Orient is read only when written in exact case, so a wrongly cased value shows up here
        // as absent.
        EXPECT_TRUE(layout.panel.orient);
    }
    const auto dark = toneOf(QImage(skinsFolder(programFolder()) + QStringLiteral("graphite/normal/fon.PNG")));
    const auto light = toneOf(QImage(skinsFolder(programFolder()) + QStringLiteral("ivory/normal/fon.PNG")));
    // The thresholds keep the two skins apart: the dark background must average below a quarter of
    // white, the light one above three quarters.
    EXPECT_LT(dark.luminance, 0.25);
    EXPECT_GT(light.luminance, 0.75);
}

TEST(ShippedSkinsTest, EveryPictureExistsAtBothSizes) {
    for (const QString& item : listSkins(programFolder())) {
        SCOPED_TRACE(item.toStdString());
        SkinState one;
        // Each ratio gets a fresh SkinState, so nothing loaded at 1x can satisfy a check at 2x.
        const SkinApplyResult r1 = applySkin(programFolder(), item, 1.0, one);
        ASSERT_FALSE(r1.error) << r1.error->message().toStdString();
        SkinState two;
        const SkinApplyResult r2 = applySkin(programFolder(), item, 2.0, two);
        ASSERT_FALSE(r2.error) << r2.error->message().toStdString();

        // Every picture and state the apply loads is checked, so a missing twin of any one of them
        // fails here.
        for (const SkinPictureRef& ref : skinPictureLoadOrder()) {
            const QImage& plain = one.pictures.image(ref.id, ref.state);
            const QImage& twin = two.pictures.image(ref.id, ref.state);
            const QString name = skinPictureStateFolder(ref.state) + u'/' +
                                 skinPictureFileName(ref.id, ref.state);
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(plain.devicePixelRatio(), 1.0);
            EXPECT_EQ(twin.devicePixelRatio(), 2.0);  // the @2x file, not the fallback
            // A twin must be exactly double: a 6 by 4 picture needs a 12 by 8 twin.
            EXPECT_EQ(twin.size(), plain.size() * 2);
            // A single-colour picture would be a placeholder rather than a drawn one.
            EXPECT_FALSE(toneOf(plain).flat);
            // A button keeps its size through its three states.
            EXPECT_EQ(plain.size(), one.pictures.image(ref.id).size());
        }
    }
}

// Every placed element lies inside the background of its window, and the
// playlist heights fit the main background.
TEST(ShippedSkinsTest, ElementsLieInsideTheirWindows) {
    for (const QString& item : listSkins(programFolder())) {
        SCOPED_TRACE(item.toStdString());
        SkinState state;
        ASSERT_FALSE(applySkin(programFolder(), item, 1.0, state).error);
        const SkinLayout& l = state.layout;
        // Both rectangles start at 0,0 with the background's size, so containment means lying
        // within that window's picture.
        const QRect face(QPoint(0, 0), state.pictures.image(SkinPictureId::Fon).size());
        const QRect compact(QPoint(0, 0), state.pictures.image(SkinPictureId::MiniFon).size());
        EXPECT_EQ(face.size(), QSize(400, 600));
        // The open playlist height equals the face height, and the closed height must fall
        // strictly inside the face.
        EXPECT_EQ(l.plBtn.open, face.height());
        ASSERT_TRUE(l.plBtn.offen);
        EXPECT_GT(*l.plBtn.offen, 0);
        EXPECT_LT(*l.plBtn.offen, face.height());

        // A missing left or top becomes -1 and a missing size 0, so an absent key makes the
        // rectangle fail either isEmpty or contains below.
        const auto boxOf = [](const SkinBox& b) {
            return QRect(b.left.value_or(-1), b.top.value_or(-1), b.width.value_or(0), b.height.value_or(0));
        };
        const auto placeOf = [&](const SkinPlace& p, SkinPictureId id) {
            // A picture's extent is its position plus the loaded picture's own size, not a size
            // taken from the layout.
            return QRect(QPoint(p.left.value_or(-1), p.top.value_or(-1)), state.pictures.image(id).size());
        };
        // Every picture with a place: the compact window's buttons on its own
        // background, the others on the face.
        for (std::size_t i = 0; i < kSkinPictureCount; ++i) {
            const auto id = static_cast<SkinPictureId>(i);
            const SkinPlace* place = skinPictureSection(l, id);
            // Pictures without a section, such as the backgrounds, have no place to check.
            if (!place) {
                continue;
            }
            // These four are drawn on the compact window; every other picture with a place goes on
            // the face.
            const bool onCompactWindow =
                id == SkinPictureId::MinimizeLeftBtn || id == SkinPictureId::MinimizePlayBtn ||
                id == SkinPictureId::MinimizeRightBtn || id == SkinPictureId::MiniSoundOff;
            const QRect rect = placeOf(*place, id);
            EXPECT_TRUE((onCompactWindow ? compact : face).contains(rect))
                << skinPictureFileName(id, SkinPictureState::Normal).toStdString();
        }
        // The panel has no width to check, so it is taken as one pixel wide and only its left
        // edge, top and height are tested.
        const std::vector<std::pair<const char*, QRect>> onFace = {
            {"AlbumPic", boxOf(l.albumPic)},
            {"Spectrum", boxOf(l.spectrum)},
            {"SFXVis", boxOf(l.sfxVis)},
            {"LabelIspoln", boxOf(l.labelIspoln)},
            {"LabelTitle", boxOf(l.labelTitle)},
            {"LabelAlbum", boxOf(l.labelAlbum)},
            {"LabelYear", boxOf(l.labelYear)},
            {"LabelTime", boxOf(l.labelTime)},
            {"LabelCount", boxOf(l.labelCount)},
            {"LabelSize", boxOf(l.labelSize)},
            {"LabelBitrate", boxOf(l.labelBitrate)},
            {"LabelkHz", boxOf(l.labelkHz)},
            {"LabelStereo", boxOf(l.labelStereo)},
            {"Length", boxOf(l.length)},
            {"SearchEdit", boxOf(l.searchEdit)},
            {"Marque", boxOf(l.marque)},
            {"Volume", boxOf(l.volume)},
            {"Position", boxOf(l.position)},
            {"Balance", boxOf(l.balance)},
            {"Panel", QRect(l.panel.left.value_or(-1), l.panel.top.value_or(-1), 1, l.panel.height.value_or(0))},
        };
        for (const auto& [name, rect] : onFace) {
            EXPECT_FALSE(rect.isEmpty()) << name;
            // QRect::contains with a rectangle requires it to lie wholly inside, edges included.
            EXPECT_TRUE(face.contains(rect)) << name;
        }
        // With the playlist closed the face still shows every control above the panel.
        EXPECT_LE(boxOf(l.volume).bottom(), *l.plBtn.offen);
        // The panel must start at or below the closed height.
        EXPECT_GE(*l.panel.top, *l.plBtn.offen);

        const std::vector<std::pair<const char*, QRect>> onCompact = {
            {"MinimizeImage", boxOf(l.minimizeImage)},
            {"MinMarque", boxOf(l.minMarque)},
            {"MinVolume", boxOf(l.minVolume)},
            {"MinPosition", boxOf(l.minPosition)},
            {"MinimizeLabelIspoln", boxOf(l.minimizeLabelIspoln)},
            {"MinimizeLabelTitle", boxOf(l.minimizeLabelTitle)},
            {"MinimizeLabelAlbum", boxOf(l.minimizeLabelAlbum)},
            {"MiniLabelTime", boxOf(l.miniLabelTime)},
            {"MiniLength", boxOf(l.miniLength)},
        };
        for (const auto& [name, rect] : onCompact) {
            EXPECT_FALSE(rect.isEmpty()) << name;
            EXPECT_TRUE(compact.contains(rect)) << name;
        }
    }
}

}  // namespace
}  // namespace quira
