// TForm1: building the face, the tabbed panel and the menus.

#include "app/shell/main_window.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "app/playlist/playlist_list_model.h"
#include "app/shell/default_cover.h"
#include "app/shell/dialog_theme.h"
#include "app/shell/secondary_windows.h"
#include "app/shell/skin_widgets.h"
#include "app/ui/MediaTrackBar.h"
#include "app/ui/TextMarquee.h"
#include "core/playlist/m3uLite.h"

namespace quira {
namespace {

// The face as designed, before any skin: the window and panel sizes the
// shipped skins are drawn for.
constexpr int kDesignWidth = 400;
// The window's height at design size; the constructor opens the window at 400 by 600 before any
// skin is applied.
constexpr int kDesignHeight = 600;
// The tabbed panel's width at design size, 28 pixels narrower than the window so it sits inside
// the face with a 14-pixel margin at its left.
constexpr int kPanelWidth = 372;
// Centre frequencies of the ten equalizer bands, in Hz.
constexpr std::array<int, 10> kBandHz = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

// One row per skinned button: its picture id, the skin section that places it, its control name,
// the text-table key of its tooltip, and whether a click leaves it on or off.
struct ButtonEntry {
    SkinPictureId id;
    const char* section;
    const char* name;  // the control's name, also the object name
    int hintKey;       // 0: no hint of its own
    bool toggle;
};

// Rows with toggle set (Replay, Random, FixBtn, SoundOffing) become on/off buttons; buildButtons
// keys each button by id in m_buttons and by its lower-cased section in m_sections.
constexpr ButtonEntry kButtons[] = {
    {SkinPictureId::Forward, "Forward", "Image3", 275, false},
    {SkinPictureId::PlayPause, "PlayPause", "Image4", 272, false},
    {SkinPictureId::Back, "Back", "Image5", 276, false},
    {SkinPictureId::PauseBtn, "PauseBtn", "pause", 273, false},
    {SkinPictureId::StopBtn, "StopBtn", "Image73", 274, false},
    {SkinPictureId::Replay, "Replay", "Image19", 283, true},
    {SkinPictureId::Random, "Random", "Image21", 284, true},
    {SkinPictureId::Menu, "Menu", "Image20", 269, false},
    {SkinPictureId::SearchBtn, "SearchBtn", "SearchBtn", 0, false},
    {SkinPictureId::AddBtn, "AddBtn", "Image46", 277, false},
    {SkinPictureId::DelBtn, "DelBtn", "Image47", 278, false},
    {SkinPictureId::SomeBtn, "SomeBtn", "Image48", 279, false},
    {SkinPictureId::SortBtn, "SortBtn", "Image49", 281, false},
    {SkinPictureId::PlayListBtn, "PlayListBtn", "Image50", 280, false},
    {SkinPictureId::MinimizeBtn, "MinimizeBtn", "Image51", 268, false},
    {SkinPictureId::FixBtn, "FixBtn", "Image52", 267, true},
    {SkinPictureId::CloseBtn, "CloseBtn", "Image53", 266, false},
    {SkinPictureId::SoundOffing, "SoundOffing", "SoundOffing", 264, true},
    {SkinPictureId::PLBtn, "PLBtn", "Image72", 271, false},
    {SkinPictureId::EQBtn, "EQBtn", "Image74", 270, false},
};

// One row per face label: the skin section that places it, its control name, its place at design
// size, and its starting text.
struct LabelEntry {
    const char* section;
    const char* name;
    QRect design;
    const char* text;
};

// Label5 and Label12 start as "00:00"; every other label starts empty until a track fills it.
const LabelEntry kLabels[] = {
    {"LabelIspoln", "Label1", {138, 54, 216, 18}, ""},
    {"LabelTitle", "Label2", {138, 72, 242, 24}, ""},
    {"LabelAlbum", "Label3", {138, 96, 242, 18}, ""},
    {"LabelYear", "Label4", {138, 116, 44, 16}, ""},
    {"LabelTime", "Label5", {14, 254, 60, 16}, "00:00"},
    {"LabelCount", "Label6", {188, 341, 196, 18}, ""},
    {"LabelSize", "Label7", {186, 116, 96, 16}, ""},
    {"LabelBitrate", "Label8", {138, 143, 72, 16}, ""},
    {"LabelkHz", "Label9", {212, 143, 74, 16}, ""},
    {"LabelStereo", "Label11", {290, 143, 80, 16}, ""},
    {"Length", "Label12", {340, 254, 48, 16}, "00:00"},
};

// Section keys are stored and looked up in lower case, so "LabelCount" and "labelcount" reach the
// same widget; sectionWidget lower-cases its argument the same way.
QString sectionKey(const char* text) {
    return QString::fromLatin1(text).toLower();
}

}  // namespace

// The playlist and bookmark lists are held by reference, so they must outlive the window.
TForm1::TForm1(TM3UList& m3u, TM3UList& fav, QString programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_m3u(m3u),
      m_fav(fav),
      m_programFolder(std::move(programFolder)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quira"));
    // The design size holds until FormCreate applies the first skin.
    resize(kDesignWidth, kDesignHeight);
    // The dialog theme reaches the other windows through the router; the
    // face itself carries no style sheet (see dialog_theme.h).
    m_themeRouter = new DialogThemeRouter(this);
    // Order matters: buildButtons binds text 106 onto the search field made in buildFace,
    // buildMenus hangs menus on the buttons, and connectControls needs the buttons and sliders, so
    // each step needs the ones before it.
    buildFace();
    buildButtons();
    buildPanel();
    buildMenus();
    connectControls();
    // Each bound setter already received its text when bound; this pass also reaches the secondary
    // windows if any are set and emits textsApplied.
    applyTexts();
    // Hooked last, because playlistChanged uses the playlist model and the count label made above.
    m_m3u.OnUpdateComplete = [this](TM3UList&) { playlistChanged(); };
    m_fav.OnUpdateComplete = [this](TM3UList&) { bookmarksChanged(); };
}

TForm1::~TForm1() = default;

void TForm1::buildFace() {
    m_albumPic = new TSkinPicture(this);
    m_albumPic->setObjectName(QStringLiteral("Image1"));
    m_albumPic->setGeometry(22, 54, 104, 104);
    // The cover starts as the default picture, the same one showCover falls back to for a null
    // image.
    m_albumPic->setImage(DefaultCoverPicture(), true);
    m_sections[QStringLiteral("albumpic")] = m_albumPic;

    m_statusImg = new TSkinPicture(this);
    m_statusImg->setObjectName(QStringLiteral("Image2"));
    m_statusImg->move(362, 56);
    m_sections[QStringLiteral("statusimg")] = m_statusImg;
    // Dragging the status picture, spectrum, labels or marquee moves the whole borderless window
    // (see eventFilter).
    makeDraggable(m_statusImg);

    m_spectrum = new QWidget(this);
    m_spectrum->setObjectName(QStringLiteral("Panel2"));
    m_spectrum->setGeometry(15, 179, 370, 50);
    m_spectrum->setAutoFillBackground(true);
    m_sections[QStringLiteral("spectrum")] = m_spectrum;
    makeDraggable(m_spectrum);

    m_sfxVis = new QWidget(this);
    m_sfxVis->setObjectName(QStringLiteral("Panel3"));
    // Same place as the spectrum panel, so once shown it covers the spectrum.
    m_sfxVis->setGeometry(15, 179, 370, 50);
    m_sfxVis->hide();  // the visualisation plug-in host shows it
    m_sections[QStringLiteral("sfxvis")] = m_sfxVis;

    for (const LabelEntry& entry : kLabels) {
        auto* label = new QLabel(QString::fromUtf8(entry.text), this);
        label->setObjectName(QString::fromLatin1(entry.name));
        label->setGeometry(entry.design);
        label->setTextFormat(Qt::PlainText);
        // Each label is reachable both as a label (for text and alignment) and as a section widget
        // (for the skin's placement).
        m_labels[sectionKey(entry.section)] = label;
        m_sections[sectionKey(entry.section)] = label;
        makeDraggable(label);
    }
    // Both keys exist because kLabels has the sections "Length" and "LabelCount"; operator[] would
    // otherwise insert a null entry.
    m_labels[QStringLiteral("length")]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labels[QStringLiteral("labelcount")]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_marque = new TTextMarquee(this);
    m_marque->setObjectName(QStringLiteral("TextMarquee1"));
    m_marque->setGeometry(44, 10, 252, 16);
    m_marque->setText(QStringLiteral("Quira Player"));
    m_marque->setPen(QPen(Qt::NoPen));  // the skin's background frames the line
    m_sections[QStringLiteral("marque")] = m_marque;
    makeDraggable(m_marque);

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("sEdit1"));
    m_searchEdit->setGeometry(18, 571, 140, 20);
    m_searchEdit->setFrame(false);
    m_sections[QStringLiteral("searchedit")] = m_searchEdit;

    m_position = new TMediaTrackBar(this);
    m_position->setObjectName(QStringLiteral("MediaTrackBar1"));
    m_position->setGeometry(12, 238, 376, 14);
    // With no track the range is empty; the position slider drives seek through positionChanged.
    m_position->setMax(0);
    m_sections[QStringLiteral("position")] = m_position;

    m_volume = new TMediaTrackBar(this);
    m_volume->setObjectName(QStringLiteral("MediaTrackBar2"));
    m_volume->setGeometry(42, 344, 130, 14);
    m_volume->setMax(100);
    // Full volume is only the start; FormShow puts the saved volume here.
    m_volume->setPosition(100);
    m_sections[QStringLiteral("volume")] = m_volume;

    m_balance = new TMediaTrackBar(this);
    m_balance->setObjectName(QStringLiteral("MediaTrackBar3"));
    m_balance->setGeometry(190, 344, 80, 14);
    // The range -10..10 is multiplied by 10 in balanceChanged to give the engine's -100..100; a
    // position of -3 sends -30.
    m_balance->setMin(-10);
    m_balance->setMax(10);
    m_balance->setPosition(0);
    m_sections[QStringLiteral("balance")] = m_balance;
}

void TForm1::buildButtons() {
    for (const ButtonEntry& entry : kButtons) {
        auto* button = new TSkinButton(entry.id, entry.toggle, this);
        button->setObjectName(QString::fromLatin1(entry.name));
        m_buttons[entry.id] = button;
        m_sections[sectionKey(entry.section)] = button;
        // A hint key of 0 means the button gets no tooltip from the text table.
        if (entry.hintKey != 0) {
            bindText(entry.hintKey, [button](const QString& text) { button->setToolTip(text); });
        }
    }
    // The search button's hint is the search field's text without "...".
    TSkinButton* search = m_buttons[SkinPictureId::SearchBtn];
    bindText(106, [this, search](const QString& text) {
        m_searchEdit->setPlaceholderText(text);
        search->setToolTip(searchButtonHint(text));
    });
}

void TForm1::buildPanel() {
    m_panel = new QTabWidget(this);
    m_panel->setObjectName(QStringLiteral("sPageControl1"));
    // The panel sits below the volume row, 14 pixels in from the left, like the design face.
    m_panel->setGeometry(14, 380, kPanelWidth, 178);
    m_panel->setDocumentMode(true);
    // Seven pages share the face's width: compact tabs, no scroll arrows.
    m_panel->tabBar()->setStyleSheet(compactTabsRule());
    m_panel->tabBar()->setUsesScrollButtons(false);
    m_panel->tabBar()->setExpanding(false);
    m_panel->tabBar()->setDrawBase(false);
    m_sections[QStringLiteral("panel")] = m_panel;

    auto makeList = [](QWidget* page, const char* name) {
        auto* view = new QListView(page);
        view->setObjectName(QString::fromLatin1(name));
        view->setUniformItemSizes(true);  // rows are measured once, not per entry
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setLayoutMode(QListView::SinglePass);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setTextElideMode(Qt::ElideRight);
        return view;
    };

    // Pages are added in order 0..6, so each tab index equals its PanelPage value and the casts
    // below find the right page; addTab takes ownership of the parentless page.
    for (int index = 0; index < kPanelPageCount; ++index) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("sTabSheet%1").arg(index + 1));
        page->setAutoFillBackground(true);  // in the theme's colour, over the skin's picture
        m_panel->addTab(page, QString());
    }
    QWidget* pl = m_panel->widget(static_cast<int>(PanelPage::PL));
    m_playlistView = makeList(pl, "ListBox1");
    m_playlistModel = new PlaylistListModel(m_m3u, DisplayKind::Playlist, this);
    m_playlistView->setModel(m_playlistModel);
    // Only the playlist allows several rows at once; the other lists keep the default selection
    // mode.
    m_playlistView->setSelectionMode(QAbstractItemView::ExtendedSelection);

    buildEqualizerPage(m_panel->widget(static_cast<int>(PanelPage::EQ)));

    QWidget* bookmarks = m_panel->widget(static_cast<int>(PanelPage::Bookmarks));
    m_bookmarksView = makeList(bookmarks, "ListBox2");
    m_bookmarksModel = new PlaylistListModel(m_fav, DisplayKind::Bookmarks, this);
    m_bookmarksView->setModel(m_bookmarksModel);
    auto* bookmarksLayout = new QVBoxLayout(bookmarks);
    bookmarksLayout->setContentsMargins(0, 0, 0, 0);
    bookmarksLayout->addWidget(m_bookmarksView);

    QWidget* journal = m_panel->widget(static_cast<int>(PanelPage::Journal));
    m_journalView = makeList(journal, "ListBox3");
    // attachSession casts this model back to QStringListModel to load the journal lines, so it
    // must stay a QStringListModel.
    m_journalView->setModel(new QStringListModel(this));
    auto* journalLayout = new QVBoxLayout(journal);
    journalLayout->setContentsMargins(0, 0, 0, 0);
    journalLayout->addWidget(m_journalView);

    // Page captions: "PL", "EQ" and "Timer" are the same in every language.
    m_panel->setTabText(static_cast<int>(PanelPage::PL), QStringLiteral("PL"));
    m_panel->setTabText(static_cast<int>(PanelPage::EQ), QStringLiteral("EQ"));
    m_panel->setTabText(static_cast<int>(PanelPage::Timer), QStringLiteral("Timer"));
    m_panel->setTabText(static_cast<int>(PanelPage::HiddenSettings), QStringLiteral("Settings"));
    // The settings page keeps its index so the PanelPage values stay valid, but its tab is never
    // shown.
    m_panel->setTabVisible(static_cast<int>(PanelPage::HiddenSettings), false);
    // Switching pages lets the theme's list rules reach a list when its page is first shown.
    connect(m_panel, &QTabWidget::currentChanged, this, [this] { updateListSheets(); });
    // Only these three captions follow the language; they are rebound on every applyTexts.
    bindText(86, [this](const QString& text) { m_panel->setTabText(static_cast<int>(PanelPage::Record), text); });
    bindText(87, [this](const QString& text) { m_panel->setTabText(static_cast<int>(PanelPage::Bookmarks), text); });
    bindText(88, [this](const QString& text) { m_panel->setTabText(static_cast<int>(PanelPage::Journal), text); });
}

void TForm1::buildEqualizerPage(QWidget* page) {
    // Ten vertical band sliders with their frequencies below, the balance
    // slider across the bottom.
    constexpr int kBandLeft = 25, kBandStep = 34, kBandTop = 6, kBandWidth = 16, kBandHeight = 96;
    // Band n's slider sits at x = 25 + 34n; band 3 is at 127, so its 16-pixel slider is centred at
    // 135.
    for (int band = 0; band < 10; ++band) {
        auto* slider = new TMediaTrackBar(page);
        slider->setObjectName(QStringLiteral("TrackBar%1").arg(band + 1));
        slider->setOrientationHorizontal(false);
        slider->setMin(-15);
        slider->setMax(15);
        slider->setPosition(0);
        slider->setGeometry(kBandLeft + band * kBandStep, kBandTop, kBandWidth, kBandHeight);
        m_bands[static_cast<std::size_t>(band)] = slider;

        const int hz = kBandHz[static_cast<std::size_t>(band)];
        // Bands from 1000 Hz up are written in kilohertz: 1000 gives "1k", 16000 gives "16k", 500
        // stays "500". All of them are whole thousands, so the division loses nothing.
        auto* label = new QLabel(hz >= 1000 ? QStringLiteral("%1k").arg(hz / 1000) : QString::number(hz), page);
        label->setObjectName(QStringLiteral("LabelHz%1").arg(band + 1));
        label->setAlignment(Qt::AlignCenter);
        // The 34-pixel label starts 9 pixels left of its slider so both share a centre: for band
        // 3, 118 + 17 = 135.
        label->setGeometry(kBandLeft + band * kBandStep - 9, kBandTop + kBandHeight + 2, 34, 14);
        QFont small = label->font();
        small.setPointSize(7);
        label->setFont(small);
        m_bandLabels[static_cast<std::size_t>(band)] = label;
    }
    m_eqBalance = new TMediaTrackBar(page);
    m_eqBalance->setObjectName(QStringLiteral("TrackBar11"));
    m_eqBalance->setMin(-10);
    m_eqBalance->setMax(10);
    m_eqBalance->setPosition(0);
    // The balance slider runs 322 pixels from the first band's left edge (25) to the last band's
    // right edge (25 + 306 + 16 = 347), below the frequency labels.
    m_eqBalance->setGeometry(kBandLeft, kBandTop + kBandHeight + 20, 9 * kBandStep + kBandWidth, 12);
}

void TForm1::bindText(int key, std::function<void(const QString&)> setter) {
    // The setter runs at once with the current text and is then kept, so it runs again on every
    // applyTexts for the window's life; anything it captures must live as long.
    setter(m_texts.text(key));
    m_textTargets.emplace_back(key, std::move(setter));
}

void TForm1::applyTexts() {
    for (const auto& [key, setter] : m_textTargets) {
        setter(m_texts.text(key));
    }
    // m_windows stays null until setWindows, so during construction only the window's own texts
    // are set.
    if (m_windows) {
        m_windows->applyTexts(m_texts);
    }
    emit textsApplied();
}

void TForm1::showCover(const QImage& cover) {
    // A null image falls back to the default cover picture.
    if (cover.isNull()) {
        m_albumPic->setImage(DefaultCoverPicture(), true);
        return;
    }
    // Scaled once here rather than on every repaint of the face.
    const qreal ratio = devicePixelRatioF();
    // Scaled to device pixels: a 104×104 picture at ratio 2 becomes 208×208, marked with ratio 2
    // so it still draws at 104 logical pixels; non-square covers are stretched to fill.
    QImage scaled = cover.scaled(m_albumPic->size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    m_albumPic->setImage(scaled, true);
}

QMenu* TForm1::makeMenu(TSkinButton* owner, const std::vector<std::pair<const char*, int>>& items) {
    auto* menu = new QMenu(this);
    for (const auto& [name, key] : items) {
        // A null name stands for a separator; its key is ignored.
        if (!name) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        bindText(key, [action](const QString& text) { action->setText(text); });
    }
    // Without an owner, no button opens the menu; the caller attaches it elsewhere, as with the
    // utilities submenu.
    if (owner) {
        connect(owner, &TSkinButton::clicked, this, [owner, menu] {
            // The menu opens where the pointer is, not under the button.
            menu->popup(QCursor::pos());
        });
    }
    return menu;
}

void TForm1::buildMenus() {
    QMenu* mainMenu = makeMenu(m_buttons[SkinPictureId::Menu],
                               {{"N35", 65}, {"N43", 66}, {"N9", 67}, {nullptr, 0}});
    mainMenu->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu* utilities = makeMenu(nullptr, {{"N49", 69}, {"N11", 64}});
    utilities->menuAction()->setObjectName(QStringLiteral("N37"));
    // The submenu's title follows text 68; its items are N49 and N11.
    bindText(68, [utilities](const QString& text) { utilities->setTitle(text); });
    mainMenu->addMenu(utilities);
    mainMenu->addSeparator();
    for (const auto& [name, key] : {std::pair{"N41", 70}, std::pair{"N42", 71}}) {
        QAction* item = mainMenu->addAction(QString());
        item->setObjectName(QString::fromLatin1(name));
        bindText(key, [item](const QString& text) { item->setText(text); });
    }
    makeMenu(m_buttons[SkinPictureId::AddBtn],
             {{"N13", 50}, {"N25", 51}, {"N14", 52}, {"N15", 53}, {nullptr, 0}, {"N17", 54}});
    makeMenu(m_buttons[SkinPictureId::DelBtn],
             {{"N18", 60}, {"N19", 61}, {"N26", 62}, {"N53", 63}, {nullptr, 0}, {"N20", 59}});
    makeMenu(m_buttons[SkinPictureId::SomeBtn],
             {{"N65", 28}, {"N85", 30}, {"N75", 29}, {"N22", 55}, {"N23", 56}, {"N96", 31}, {"N27", 33}});
    makeMenu(m_buttons[SkinPictureId::SortBtn], {{"N29", 47}, {"N30", 48}, {"N31", 49}});
    makeMenu(m_buttons[SkinPictureId::PlayListBtn],
             {{"N45", 21}, {"N32", 22}, {"N33", 23}, {"N34", 24}, {nullptr, 0}, {"HTML1", 25}, {"XT1", 26}});

    // Actions are found by object name among all the window's children, so action names must stay
    // unique across the menus.
    auto action = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    connect(action("N42"), &QAction::triggered, this, &QWidget::close);
    connect(action("N9"), &QAction::triggered, this, &QWidget::showMinimized);
    connect(action("N43"), &QAction::triggered, this, [this] { showWindow(WindowId::Form8); });
    connect(action("N35"), &QAction::triggered, this, [this] {
        // The about window is modal: the player waits until it is closed.
        if (QWidget* about = m_windows ? m_windows->window(WindowId::Form9) : nullptr) {
            about->setWindowModality(Qt::ApplicationModal);
        }
        showWindow(WindowId::Form9);
    });
    connect(action("N49"), &QAction::triggered, this, [this] { showWindow(WindowId::Form7); });
    connect(action("N26"), &QAction::triggered, this, [this] { showWindow(WindowId::Form33); });
}

void TForm1::makeDraggable(QWidget* widget) {
    widget->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets inside this window move it; anything else goes to the default filter.
    if (!widget || widget->window() != this) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            // The pointer's offset from the window's top-left: window at (100,100), press at
            // (130,110) gives (30,10).
            m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
            // The window follows the pointer and keeps that offset: pointer at (200,50) puts the
            // window at (170,40). The move is consumed so the child never sees it.
            move(mouse->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // Any released button ends the drag, and the press itself is not consumed.
        m_dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::paintEvent(QPaintEvent*) {
    if (!m_firstPaintDone) {
        m_firstPaintDone = true;
        // The start-up benchmark reads when the face was first drawn.
        if (qEnvironmentVariableIsSet("QUIRA_TRACE_FIRST_PAINT")) {
            fprintf(stderr, "quira: first paint at %lld ms\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        }
    }
    QPainter painter(this);
    // The palette colour fills whatever the skin's background picture does not cover; the picture
    // is drawn unscaled at the top-left.
    painter.fillRect(rect(), palette().window());
    const QImage& fon = m_skin.pictures.image(SkinPictureId::Fon);
    if (!fon.isNull()) {
        painter.drawImage(QPointF(0, 0), fon);
    }
}

TSkinButton* TForm1::button(SkinPictureId id) const {
    // find, not operator[], so an unknown id returns nullptr instead of adding an empty entry.
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QWidget* TForm1::sectionWidget(QStringView section) const {
    // The section name is lower-cased to match the keys stored by sectionKey; an unknown section
    // returns nullptr.
    const auto it = m_sections.find(section.toString().toLower());
    return it == m_sections.end() ? nullptr : it->second;
}

}  // namespace quira
