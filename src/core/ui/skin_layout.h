#pragma once
// The skin layout file (*.skn) as data: every section and key the main window,
// the compact window and the information panel take from a skin.
//
// Contract:
// - Pure codec over IniDocument (core/common/ini.h): no file access, no
//   globals; any thread. Section and key names compare without regard to case,
//   integers are decimal or "$"/"0x" hexadecimal, booleans are integers.
// - Every value is optional. A key that is absent, or whose value does not
//   parse, stays std::nullopt, and "absent keeps the current value": a window
//   keeps one SkinLayout as the current state of its elements (seeded from its
//   built-in design) and merges each newly parsed skin onto it with
//   applyOnto(), then shows the merged values. Nothing is ever reset by a
//   skin that does not mention it.
// - One exception, kept on purpose: `Bold` of the labels that read it is
//   always set by a parse (absent or unparsable reads as false), because a
//   skin that does not ask for bold text must not inherit it from the last one.
// - Colours are kept as the file gives them: signed 32-bit 0x00BBGGRR values
//   (red in the low byte; negative values name system colours). Converting
//   them is the views' business.
// - `Orient` is compared with case: only "Top", "Left", "Right" and "Down"
//   move the tabs; any other text counts as absent.
// - How a window applies the sections that act on several controls:
//   `Position`'s PickerOffset/PickerWidth also go to the face balance slider;
//   `TrackBar` goes to every equalizer band, the equalizer balance and the
//   spectrum settings sliders; `Spectrum`'s `Pick` is applied last, after the
//   pictures have loaded (see skin_apply.h).

#include <QString>

#include <cstdint>
#include <optional>

#include "core/common/ini.h"

namespace quira {

// 0x00BBGGRR, as stored in the file.
using SkinColor = std::int32_t;

// Place: Top, Left, Visible.
struct SkinPlace {
    std::optional<bool> visible;
    std::optional<int> top;
    std::optional<int> left;

    bool operator==(const SkinPlace&) const = default;

    template <class V>
    static void keys(V&& v) {
        v(u"Visible", &SkinPlace::visible);
        v(u"Top", &SkinPlace::top);
        v(u"Left", &SkinPlace::left);
    }
};

// Box: Visible, Width, Height, Top, Left.
struct SkinBox {
    std::optional<bool> visible;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> top;
    std::optional<int> left;

    bool operator==(const SkinBox&) const = default;

    template <class V>
    static void keys(V&& v) {
        v(u"Visible", &SkinBox::visible);
        v(u"Width", &SkinBox::width);
        v(u"Height", &SkinBox::height);
        v(u"Top", &SkinBox::top);
        v(u"Left", &SkinBox::left);
    }
};

// Text: Box, font size in points, text colour, font face.
struct SkinText : SkinBox {
    std::optional<int> size;
    std::optional<SkinColor> color;
    std::optional<QString> font;  // key "Font"

    bool operator==(const SkinText&) const = default;

    template <class V>
    static void keys(V&& v) {
        SkinBox::keys(v);
        v(u"Size", &SkinText::size);
        v(u"Color", &SkinText::color);
        v(u"Font", &SkinText::font);
    }
};

// Text plus `Bold` (never absent after a parse, see the contract above).
struct SkinBoldText : SkinText {
    std::optional<bool> bold;

    bool operator==(const SkinBoldText&) const = default;

    template <class V>
    static void keys(V&& v) {
        SkinText::keys(v);
        v(u"Bold", &SkinBoldText::bold);
    }
};

// A text line with its own background: the search field and the scrolling
// title lines. Box, Size, Color (text), Fon (background), Name (font face).
struct SkinTextLine : SkinBox {
    std::optional<int> size;
    std::optional<SkinColor> color;
    std::optional<SkinColor> fon;
    std::optional<QString> name;

    bool operator==(const SkinTextLine&) const = default;

    template <class V>
    static void keys(V&& v) {
        SkinBox::keys(v);
        v(u"Size", &SkinTextLine::size);
        v(u"Color", &SkinTextLine::color);
        v(u"Fon", &SkinTextLine::fon);
        v(u"Name", &SkinTextLine::name);
    }
};

// The slider keys; each sets the MediaTrackBar property of the same name
// (PenBorder1/PenBorder2: the colours of the track and picker outlines).
struct SkinSliderLook {
    std::optional<SkinColor> color;
    std::optional<SkinColor> colorFill;
    std::optional<SkinColor> colorHover;
    std::optional<SkinColor> colorPicker;
    std::optional<int> pickerOffset;
    std::optional<int> pickerWidth;
    std::optional<int> borderRadius;
    std::optional<int> borderRadius2;
    std::optional<SkinColor> penBorder1;
    std::optional<SkinColor> penBorder2;

    bool operator==(const SkinSliderLook&) const = default;

    template <class V>
    static void keys(V&& v) {
        v(u"Color", &SkinSliderLook::color);
        v(u"ColorFill", &SkinSliderLook::colorFill);
        v(u"ColorHover", &SkinSliderLook::colorHover);
        v(u"ColorPicker", &SkinSliderLook::colorPicker);
        v(u"PickerOffset", &SkinSliderLook::pickerOffset);
        v(u"PickerWidth", &SkinSliderLook::pickerWidth);
        v(u"BorderRadius", &SkinSliderLook::borderRadius);
        v(u"BorderRadius2", &SkinSliderLook::borderRadius2);
        v(u"PenBorder1", &SkinSliderLook::penBorder1);
        v(u"PenBorder2", &SkinSliderLook::penBorder2);
    }
};

// A placed slider: Box plus the slider keys.
struct SkinSlider : SkinBox, SkinSliderLook {
    bool operator==(const SkinSlider&) const = default;

    template <class V>
    static void keys(V&& v) {
        SkinBox::keys(v);
        SkinSliderLook::keys(v);
    }
};

// The face balance slider: Box and four colours only (its picker geometry
// follows `Position`, its radii and pens are not skinned).
struct SkinBalanceSlider : SkinBox {
    std::optional<SkinColor> color;
    std::optional<SkinColor> colorFill;
    std::optional<SkinColor> colorHover;
    std::optional<SkinColor> colorPicker;

    bool operator==(const SkinBalanceSlider&) const = default;

    template <class V>
    static void keys(V&& v) {
        SkinBox::keys(v);
        v(u"Color", &SkinBalanceSlider::color);
        v(u"ColorFill", &SkinBalanceSlider::colorFill);
        v(u"ColorHover", &SkinBalanceSlider::colorHover);
        v(u"ColorPicker", &SkinBalanceSlider::colorPicker);
    }
};

// `Other`: the skin as a whole.
struct SkinOther {
    std::optional<QString> skin;  // dialog theme name (skin_files.h)
    std::optional<QString> info;  // free text for the about window
    std::optional<SkinColor> fon; // main window background colour
    std::optional<QString> name;  // picture folder, `SkinPictureFolder`

    bool operator==(const SkinOther&) const = default;

    template <class V>
    static void keys(V&& v) {
        v(u"Skin", &SkinOther::skin);
        v(u"Info", &SkinOther::info);
        v(u"Fon", &SkinOther::fon);
        v(u"Name", &SkinOther::name);
    }
};

// `PLBtn`: Place plus the two window heights of the playlist show/hide button.
struct SkinPlaylistButton : SkinPlace {
    std::optional<int> open;   // `OpenHeight`
    std::optional<int> offen;  // `ClosedHeight`

    bool operator==(const SkinPlaylistButton&) const = default;

    template <class V>
    static void keys(V&& v) {
        SkinPlace::keys(v);
        v(u"Open", &SkinPlaylistButton::open);
        v(u"Offen", &SkinPlaylistButton::offen);
    }
};

// The side the tabbed panel shows its tabs on.
enum class SkinTabSide { Top, Left, Right, Down };

// "Top", "Left", "Right", "Down" exactly (compared with case); else nothing.
std::optional<SkinTabSide> parseSkinTabSide(QStringView text);
QString skinTabSideText(SkinTabSide side);

// `Panel`: the tabbed panel. No width: the panel keeps its designed width.
struct SkinPanel {
    std::optional<int> left;
    std::optional<int> top;
    std::optional<int> height;
    std::optional<SkinTabSide> orient;

    bool operator==(const SkinPanel&) const = default;

    template <class V>
    static void keys(V&& v) {
        v(u"Left", &SkinPanel::left);
        v(u"Top", &SkinPanel::top);
        v(u"Height", &SkinPanel::height);
        v(u"Orient", &SkinPanel::orient);
    }
};

// `Spectrum`: the analyser panel. Fon is the panel colour and the analyser's
// BkgColor, Color its PenColor, Color2 PenColor2, PickColor PeakColor, Pick
// PeakShow (also mirrored in the settings window's peak check box).
struct SkinSpectrum : SkinBox {
    std::optional<SkinColor> fon;
    std::optional<SkinColor> color;
    std::optional<SkinColor> color2;
    std::optional<SkinColor> pickColor;
    std::optional<bool> pick;

    bool operator==(const SkinSpectrum&) const = default;

    template <class V>
    static void keys(V&& v) {
        SkinBox::keys(v);
        v(u"Fon", &SkinSpectrum::fon);
        v(u"Color", &SkinSpectrum::color);
        v(u"Color2", &SkinSpectrum::color2);
        v(u"PickColor", &SkinSpectrum::pickColor);
        v(u"Pick", &SkinSpectrum::pick);
    }
};

// `InfoBar`: the information panel.
struct SkinInfoBar {
    std::optional<SkinColor> color;        // panel background
    std::optional<SkinColor> colorIspoln;  // artist text
    std::optional<SkinColor> colorTitle;   // title text
    std::optional<int> imageTop;
    std::optional<int> imageLeft;
    std::optional<bool> imageVisible;

    bool operator==(const SkinInfoBar&) const = default;

    template <class V>
    static void keys(V&& v) {
        v(u"Color", &SkinInfoBar::color);
        v(u"ColorIspoln", &SkinInfoBar::colorIspoln);
        v(u"ColorTitle", &SkinInfoBar::colorTitle);
        v(u"ImageTop", &SkinInfoBar::imageTop);
        v(u"ImageLeft", &SkinInfoBar::imageLeft);
        v(u"ImageVisible", &SkinInfoBar::imageVisible);
    }
};

// Every section of a layout file. Members are named after their sections.
struct SkinLayout {
    // The skin as a whole.
    SkinOther other;

    // Main window.
    SkinPlace forward;      // previous-track button ("left.PNG")
    SkinPlace playPause;
    SkinPlace back;         // next-track button ("right.PNG")
    SkinPlace pauseBtn;
    SkinPlace stopBtn;
    SkinPlace replay;
    SkinPlace random;
    SkinPlace menu;
    SkinPlace searchBtn;
    SkinPlace addBtn;
    SkinPlace delBtn;
    SkinPlace someBtn;
    SkinPlace sortBtn;
    SkinPlace playListBtn;
    SkinPlace minimizeBtn;
    SkinPlace fixBtn;
    SkinPlace closeBtn;
    SkinPlace soundOffing;
    SkinPlaylistButton plBtn;
    SkinPlace eqBtn;
    SkinPlace statusImg;
    SkinBox albumPic;
    SkinPanel panel;
    SkinBox sfxVis;
    SkinSpectrum spectrum;
    SkinText labelIspoln;
    SkinText labelTitle;
    SkinText labelAlbum;
    SkinText labelYear;
    SkinBoldText labelTime;
    SkinText labelCount;
    SkinText labelSize;
    SkinBoldText labelBitrate;
    SkinBoldText labelkHz;
    SkinBoldText labelStereo;
    SkinText length;
    SkinTextLine searchEdit;
    SkinTextLine marque;
    SkinSlider volume;
    SkinSlider position;
    SkinBalanceSlider balance;
    SkinSliderLook trackBar;

    // Compact window.
    SkinTextLine minMarque;
    SkinSlider minVolume;
    SkinSlider minPosition;
    SkinPlace minimizeLeftBtn;
    SkinPlace minimizePlayBtn;
    SkinPlace minimizeRightBtn;
    SkinPlace minimizeSoundOff;
    SkinBox minimizeImage;  // Place plus Height and Width
    SkinText minimizeLabelIspoln;
    SkinText minimizeLabelTitle;
    SkinText minimizeLabelAlbum;
    SkinText miniLabelTime;
    SkinText miniLength;

    // Information panel.
    SkinInfoBar infoBar;

    // Reads every section; unknown sections and keys are ignored.
    static SkinLayout fromDocument(const IniDocument& document);
    // Decodes the file's bytes (by byte-order mark, else UTF-8 or the legacy
    // code page) and reads them. Garbage yields whatever parses.
    static SkinLayout fromBytes(QByteArrayView bytes);

    // Writes the present values as a layout file (absent keys are left out),
    // so that fromDocument(toDocument()) gives the same layout.
    IniDocument toDocument() const;

    // Copies every present value of this layout over `current`; values this
    // layout lacks stay as they are in `current`.
    void applyOnto(SkinLayout& current) const;

    bool operator==(const SkinLayout&) const = default;

    // Calls v(sectionName, memberPointer) for every section, in the order a
    // window applies them.
    template <class V>
    static void sections(V&& v);
};

// The face balance slider's look as a window applies it: its own four
// colours with the picker offset and width of `Position`; its radii and pens
// stay absent (not skinned).
SkinSliderLook skinBalanceLook(const SkinLayout& layout);

template <class V>
void SkinLayout::sections(V&& v) {
    v(u"Other", &SkinLayout::other);
    v(u"Forward", &SkinLayout::forward);
    v(u"PlayPause", &SkinLayout::playPause);
    v(u"Back", &SkinLayout::back);
    v(u"PauseBtn", &SkinLayout::pauseBtn);
    v(u"StopBtn", &SkinLayout::stopBtn);
    v(u"Replay", &SkinLayout::replay);
    v(u"Random", &SkinLayout::random);
    v(u"Menu", &SkinLayout::menu);
    v(u"SearchBtn", &SkinLayout::searchBtn);
    v(u"AddBtn", &SkinLayout::addBtn);
    v(u"DelBtn", &SkinLayout::delBtn);
    v(u"SomeBtn", &SkinLayout::someBtn);
    v(u"SortBtn", &SkinLayout::sortBtn);
    v(u"PlayListBtn", &SkinLayout::playListBtn);
    v(u"MinimizeBtn", &SkinLayout::minimizeBtn);
    v(u"FixBtn", &SkinLayout::fixBtn);
    v(u"CloseBtn", &SkinLayout::closeBtn);
    v(u"SoundOffing", &SkinLayout::soundOffing);
    v(u"PLBtn", &SkinLayout::plBtn);
    v(u"EQBtn", &SkinLayout::eqBtn);
    v(u"StatusImg", &SkinLayout::statusImg);
    v(u"AlbumPic", &SkinLayout::albumPic);
    v(u"Panel", &SkinLayout::panel);
    v(u"SFXVis", &SkinLayout::sfxVis);
    v(u"Spectrum", &SkinLayout::spectrum);
    v(u"LabelIspoln", &SkinLayout::labelIspoln);
    v(u"LabelTitle", &SkinLayout::labelTitle);
    v(u"LabelAlbum", &SkinLayout::labelAlbum);
    v(u"LabelYear", &SkinLayout::labelYear);
    v(u"LabelTime", &SkinLayout::labelTime);
    v(u"LabelCount", &SkinLayout::labelCount);
    v(u"LabelSize", &SkinLayout::labelSize);
    v(u"LabelBitrate", &SkinLayout::labelBitrate);
    v(u"LabelkHz", &SkinLayout::labelkHz);
    v(u"LabelStereo", &SkinLayout::labelStereo);
    v(u"Length", &SkinLayout::length);
    v(u"SearchEdit", &SkinLayout::searchEdit);
    v(u"Marque", &SkinLayout::marque);
    v(u"Volume", &SkinLayout::volume);
    v(u"Position", &SkinLayout::position);
    v(u"Balance", &SkinLayout::balance);
    v(u"TrackBar", &SkinLayout::trackBar);
    v(u"MinMarque", &SkinLayout::minMarque);
    v(u"MinVolume", &SkinLayout::minVolume);
    v(u"MinPosition", &SkinLayout::minPosition);
    v(u"MinimizeLeftBtn", &SkinLayout::minimizeLeftBtn);
    v(u"MinimizePlayBtn", &SkinLayout::minimizePlayBtn);
    v(u"MinimizeRightBtn", &SkinLayout::minimizeRightBtn);
    v(u"MinimizeSoundOff", &SkinLayout::minimizeSoundOff);
    v(u"MinimizeImage", &SkinLayout::minimizeImage);
    v(u"MinimizeLabelIspoln", &SkinLayout::minimizeLabelIspoln);
    v(u"MinimizeLabelTitle", &SkinLayout::minimizeLabelTitle);
    v(u"MinimizeLabelAlbum", &SkinLayout::minimizeLabelAlbum);
    v(u"MiniLabelTime", &SkinLayout::miniLabelTime);
    v(u"MiniLength", &SkinLayout::miniLength);
    v(u"InfoBar", &SkinLayout::infoBar);
}

}  // namespace quira
