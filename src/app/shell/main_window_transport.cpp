#include "app/shell/main_window_transport.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStringListModel>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "app/playlist/playlist_list_model.h"
#include "app/shell/default_cover.h"
#include "app/shell/engine_binding.h"
#include "app/shell/info_panel.h"
#include "app/shell/main_window.h"
#include "app/shell/secondary_windows.h"
#include "app/shell/shell_session.h"
#include "app/shell/skin_widgets.h"
#include "app/ui/MediaTrackBar.h"
#include "app/ui/TextMarquee.h"
#include "core/engine/bass_deck_fx.h"
#include "core/shell/now_playing.h"
#include "core/shell/shortcuts.h"
#include "core/shell/transport.h"
#include "core/shell/transport_deck.h"
#include "core/tags/bass_deck_tag.h"

namespace quira {

namespace {

QLabel* faceLabel(const TForm1& form, QStringView section) {
    return qobject_cast<QLabel*>(form.sectionWidget(section));
}

void setLabel(const TForm1& form, QStringView section, const QString& text) {
    if (QLabel* label = faceLabel(form, section)) {
        label->setText(text);
    }
}

// The information panel's design colours, 0x00BBGGRR.
constexpr int kInfoPanelBackground = 69 | 69 << 8 | 69 << 16;
constexpr int kInfoPanelArtist = 27 | 122 << 8 | 150 << 16;
constexpr int kInfoPanelTitle = 193 | 193 << 8 | 193 << 16;

// The menu item a shortcut runs, for the commands that live in menus the
// playlist side does not own. The playlist's own menu items (add, save,
// clear, sort, open folder) carry their keys themselves: a second action on
// the same key would make Qt drop both as ambiguous.
const char* menuActionFor(ShortcutCommand command) {
    switch (command) {
    case ShortcutCommand::TagEditor: return "N2";
    case ShortcutCommand::Settings: return "N43";
    default: return nullptr;
    }
}

}  // namespace

struct MainWindowTransport::Parts {
    Parts(TBassDeckFX& deck, TM3UList& m3u, TM3UList& fav)
        : engine(deck, &deck),
          playlist(m3u, M3UPlayableList::Kind::Playlist),
          bookmarks(fav, M3UPlayableList::Kind::Bookmarks),
          transport(Transport::Inputs{&engine, &playlist, &bookmarks, {}, {}, {}, {}}),
          nowPlaying(NowPlaying::Inputs{
              &engine,
              &tags,
              [this]() -> PlayableList* {
                  return transport.PlayFromBookmarks() ? static_cast<PlayableList*>(&bookmarks)
                                                       : static_cast<PlayableList*>(&playlist);
              },
              [this] { return playlist.count(); },
              [this] { return playlist.selectedIndex(); },
              {},
              nullptr,
              {},
              {}}) {}

    DeckEngine engine;
    M3UPlayableList playlist;
    M3UPlayableList bookmarks;
    Transport transport;
    TBassTag tags;
    NowPlaying nowPlaying;
};

MainWindowTransport::MainWindowTransport(TForm1& form, TBassDeckFX& deck, TM3UList& m3u, TM3UList& fav)
    : m_form(form),
      m_deck(deck),
      m_p(std::make_unique<Parts>(deck, m3u, fav)),
      m_trace(qEnvironmentVariableIsSet("QUIRA_TRACE_NOW_PLAYING")) {
    // The transport's position in each list is its view's selection.
    m_p->playlist.bindSelection([this] { return SelectedRow(m_form.playlistView()); },
                                [this](int row) { SelectRow(m_form.playlistView(), row); });
    m_p->bookmarks.bindSelection([this] { return SelectedRow(m_form.bookmarksView()); },
                                 [this](int row) { SelectRow(m_form.bookmarksView(), row); });

    // The window's text table, whatever language it holds now. A text the
    // table leaves empty (the line's closing text) keeps the built-in one.
    m_p->nowPlaying.setText([this](int key) {
        const QString text = m_form.texts().text(key);
        return text.isEmpty() ? NowPlayingBuiltInText(key) : text;
    });
    connect(&m_form, &TForm1::textsApplied, this, [this] {
        // The buttons' hints went back to their plain texts: they are the
        // old texts the refresh keeps at the list's ends.
        takeButtonHints();
        m_p->nowPlaying.applyTexts();
    });

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &MainWindowTransport::Timer1Timer);
    m_post = new QTimer(this);
    m_post->setObjectName(QStringLiteral("post"));
    m_post->setInterval(200);
    connect(m_post, &QTimer::timeout, this, &MainWindowTransport::postTimer);
    m_post->start();

    NowPlaying& np = m_p->nowPlaying;
    np.OnShowPanel = [this] {
        if (m_trace) {
            fprintf(stderr, "quira: information panel: %s\n", qPrintable(m_p->nowPlaying.panelTitle));
        }
        if (auto* panel = infoPanel()) {
            panel->setTrack(m_p->nowPlaying);
            panel->showPanel(false);
        }
    };
    np.OnAutoEqualizer = [this] {
        if (m_autoEqualizer) {
            m_autoEqualizer();
        }
    };
    np.OnJournalChanged = [this] { journalChanged(); };
    np.OnRefreshed = [this] { showNowPlaying(); };

    connect(&m_form, &TForm1::skinApplied, this, [this] {
        if (m_coveredPanel != nullptr) {
            if (auto* panel = infoPanel()) {
                skinPanel(*panel);
            }
        }
    });

    connectFace();
    installShortcuts();
    ConnectDeckEvents(m_deck, m_p->transport, [this] { BassReady(); }, [this] { BassTitle(); });
}

MainWindowTransport::~MainWindowTransport() {
    // The deck outlives us: its events must not reach a dead transport.
    m_deck.OnEndPlay = nullptr;
    m_deck.OnReady = nullptr;
    m_deck.OnTitleChange = nullptr;
    // The window's sliders go back to the engine itself rather than to a
    // transport that is gone.
    m_form.setEngineHooks(engineHooksFor(m_deck));
}

FirstShowResult MainWindowTransport::attachSession(ShellSession& session) {
    Lifecycle& lifecycle = session.lifecycle();
    m_p->nowPlaying.setOptions([&lifecycle] {
        const Settings& s = lifecycle.settings();
        NowPlayingOptions options;
        options.showBar = s.showBar;
        options.barTime = s.barTime;
        options.autoEQ = s.autoEQ;
        options.history = s.history;
        return options;
    });
    m_journal = &lifecycle.journal().lines();
    m_p->nowPlaying.setJournal(m_journal);
    FirstShowResult shown = m_form.attachSession(session);
    // Until a title shows, the current entry is the one the start selected.
    m_p->transport.setCurrentEntryIndex(std::max(0, m_p->playlist.selectedIndex()));
    return shown;
}

void MainWindowTransport::connectFace() {
    Transport& t = m_p->transport;
    const auto onSignal = [this](SkinPictureId id, auto signal, auto handler) {
        if (TSkinButton* b = m_form.button(id)) {
            connect(b, signal, this, handler);
        }
    };
    const auto onClick = [&onSignal](SkinPictureId id, auto handler) {
        onSignal(id, &TSkinButton::clicked, handler);
    };
    onClick(SkinPictureId::PlayPause, [&t] { t.Image4Click(); });
    onClick(SkinPictureId::PauseBtn, [&t] { t.pauseClick(); });
    onClick(SkinPictureId::StopBtn, [&t] { t.Image73Click(); });
    onClick(SkinPictureId::Forward, [&t] { t.Image3Click(); });  // "left": previous
    onClick(SkinPictureId::Back, [&t] { t.Image5Click(); });     // "right": next
    // A double click on previous or next runs the command a second time.
    onSignal(SkinPictureId::Forward, &TSkinButton::doubleClicked, [&t] { t.Image3Click(); });
    onSignal(SkinPictureId::Back, &TSkinButton::doubleClicked, [&t] { t.Image5Click(); });
    onClick(SkinPictureId::Replay, [&t] { t.Image19Click(); });
    onClick(SkinPictureId::Random, [&t] { t.Image21Click(); });
    onClick(SkinPictureId::SoundOffing, [&t] { t.Image81Click(); });
    connect(m_form.playlistView(), &QAbstractItemView::doubleClicked, this,
            [&t](const QModelIndex&) { t.ListBox1DblClick(); });
    // A double click on the scrolling line brings the information panel up
    // again with what plays now.
    connect(m_form.marquee(), &TTextMarquee::OnDblClick, this, [this] {
        if (auto* panel = infoPanel()) {
            panel->setTrack(m_p->nowPlaying);
            panel->showPanel(false);
        }
    });
    if (QLabel* time = faceLabel(m_form, u"LabelTime")) {
        time->installEventFilter(this);
    }
    buildCoverMenu();

    // The volume, position and balance sliders act through the transport;
    // the equalizer bands stay bound to the engine directly. The window
    // keeps its two balance sliders in step before it calls here.
    EngineHooks hooks = engineHooksFor(m_deck);
    hooks.setVolume = [&t](int volume) { t.MediaTrackBar5Change2(volume); };
    hooks.seek = [&t](int seconds) { t.MediaTrackBar1Change2(seconds); };
    hooks.setBalance = [&t](int balance) { t.MediaTrackBar2Change2(balance / 10); };
    m_form.setEngineHooks(std::move(hooks));
    t.OnVolumeChanged = [this](int volume) { m_form.volumeSlider()->setPosition(volume); };
    t.OnRangesSet = [this](int maxSeconds) { m_form.positionSlider()->setMax(maxSeconds); };
    t.OnBalanceChanged = [this](int balance) {
        m_form.balanceSlider()->setPosition(balance);
        m_form.eqBalanceSlider()->setPosition(balance);
    };
}

void MainWindowTransport::installShortcuts() {
    Transport& t = m_p->transport;
    for (const Shortcut& row : MainWindowShortcuts()) {
        std::function<void()> run;
        switch (row.command) {
        case ShortcutCommand::PlayKey:
            run = [this, &t] {
                t.N125Click(m_form.panel()->currentIndex() == static_cast<int>(PanelPage::Bookmarks));
            };
            break;
        case ShortcutCommand::Previous: run = [&t] { t.Image3Click(); }; break;
        case ShortcutCommand::Next: run = [&t] { t.Image5Click(); }; break;
        case ShortcutCommand::Mute: run = [&t] { t.Image81Click(); }; break;
        case ShortcutCommand::Repeat: run = [&t] { t.Image19Click(); }; break;
        case ShortcutCommand::OrderMode: run = [&t] { t.Image21Click(); }; break;
        case ShortcutCommand::Louder: run = [&t] { t.N135Click(); }; break;
        case ShortcutCommand::Quieter: run = [&t] { t.N138Click(); }; break;
        case ShortcutCommand::AlwaysOnTop:
            run = [this] {
                if (TSkinButton* fix = m_form.button(SkinPictureId::FixBtn)) {
                    emit fix->clicked();
                }
            };
            break;
        default:
            // A command of a menu: the key runs the menu's item, looked up
            // when pressed, so items whose handlers arrive later work too.
            if (const char* name = menuActionFor(row.command)) {
                run = [this, name] {
                    if (auto* item = m_form.findChild<QAction*>(QString::fromLatin1(name))) {
                        item->trigger();
                    }
                };
            }
            break;
        }
        if (!run) {
            continue;  // wired when its command exists
        }
        auto* action = new QAction(&m_form);
        action->setObjectName(QStringLiteral("key_") + row.keys.toString());
        action->setShortcut(QKeySequence::fromString(row.keys.toString(), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        m_form.addAction(action);
    }
}

void MainWindowTransport::buildCoverMenu() {
    // The cover picture's context menu. The tag editor opens its window;
    // the cover search ("N7") is connected by the tag commands; settings
    // and about run the main menu's items.
    auto* menu = new QMenu(&m_form);
    menu->setObjectName(QStringLiteral("PopupMenuCover"));
    const auto add = [this, menu](const char* name, const QString& text, std::function<void()> run) {
        QAction* item = menu->addAction(text);
        item->setObjectName(QString::fromLatin1(name));
        if (run) {
            connect(item, &QAction::triggered, this, std::move(run));
        }
    };
    const auto runMenuItem = [this](const char* name) {
        return [this, name] {
            if (auto* item = m_form.findChild<QAction*>(QString::fromLatin1(name))) {
                item->trigger();
            }
        };
    };
    add("CoverTagEditor", QStringLiteral("Редактор тегов"), [this] {
        if (QWidget* editor = m_windows ? m_windows->window(WindowId::Form2) : nullptr) {
            editor->show();
            editor->raise();
            editor->activateWindow();
        }
    });
    add("N7", QStringLiteral("Поиск обложки"), nullptr);
    menu->addSeparator();
    add("CoverSettings", QStringLiteral("Настройки"), runMenuItem("N43"));
    add("CoverAbout", QStringLiteral("О программе"), runMenuItem("N35"));
    TSkinPicture* cover = m_form.albumPicture();
    cover->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cover, &QWidget::customContextMenuRequested, menu,
            [cover, menu](const QPoint& at) { menu->popup(cover->mapToGlobal(at)); });
}

bool MainWindowTransport::eventFilter(QObject* watched, QEvent* event) {
    // The time label steps 5 pixels to the left on a double click and back
    // on the next, for skins where it touches another control.
    if (event->type() == QEvent::MouseButtonDblClick && watched == faceLabel(m_form, u"LabelTime")) {
        auto* label = static_cast<QLabel*>(watched);
        m_timeLabelShifted = !m_timeLabelShifted;
        label->move(label->x() + (m_timeLabelShifted ? -5 : 5), label->y());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

Transport& MainWindowTransport::transport() {
    return m_p->transport;
}

const NowPlaying& MainWindowTransport::nowPlaying() const {
    return m_p->nowPlaying;
}

Form5* MainWindowTransport::infoPanel() const {
    auto* panel = m_windows ? qobject_cast<Form5*>(m_windows->window(WindowId::Form5)) : nullptr;
    if (panel != nullptr && panel != m_coveredPanel) {
        // The panel shows the same default cover as the window, in the
        // skin's colours.
        panel->setDefaultCover(DefaultCoverPicture());
        m_coveredPanel = panel;
        skinPanel(*panel);
    }
    return panel;
}

void MainWindowTransport::skinPanel(Form5& panel) const {
    // The skin may replace each of the design colours; what it leaves out
    // keeps the design's.
    const SkinInfoBar& bar = m_form.skin().layout.infoBar;
    panel.setColors(bar.color.value_or(kInfoPanelBackground), bar.colorIspoln.value_or(kInfoPanelArtist),
                    bar.colorTitle.value_or(kInfoPanelTitle));
}

void MainWindowTransport::showStatus(int status) {
    // Only a change repaints the picture.
    if (status != m_shownStatus) {
        m_shownStatus = status;
        m_form.showStatusPicture(status);
    }
}

void MainWindowTransport::BassReady() {
    setLabel(m_form, u"Length", m_p->transport.BassReady());
    if (m_p->transport.timer1Enabled()) {
        m_timer1->start();
    }
    showStatus(m_p->engine.status());
}

void MainWindowTransport::Timer1Timer() {
    const PositionRefresh refresh = m_p->transport.Timer1Timer();
    if (refresh.stopped) {
        m_timer1->stop();
        setLabel(m_form, u"LabelTime", QString());
        setLabel(m_form, u"Length", QString());
        m_form.positionSlider()->setPosition(0);
        m_form.showCover(QImage());
        return;
    }
    // Moved from code with change handling off, so this never seeks.
    m_form.positionSlider()->setPosition(refresh.position);
    setLabel(m_form, u"LabelTime", refresh.timeText);
}

void MainWindowTransport::postTimer() {
    const HousekeepingRefresh refresh = m_p->transport.postTimer();
    switch (refresh.picture) {
    case StatusPicture::NoStream: showStatus(-1); break;
    case StatusPicture::Paused: showStatus(2); break;
    case StatusPicture::Playing: showStatus(1); break;
    case StatusPicture::Unchanged: break;
    }
    if (QLabel* time = faceLabel(m_form, u"LabelTime")) {
        // setVisible with the state the label has already does nothing.
        time->setVisible(refresh.timeLabelVisible);
    }
}

void MainWindowTransport::takeButtonHints() {
    NowPlaying& np = m_p->nowPlaying;
    if (TSkinButton* previous = m_form.button(SkinPictureId::Forward)) {
        np.previousHint = previous->toolTip();
    }
    if (TSkinButton* next = m_form.button(SkinPictureId::Back)) {
        np.nextHint = next->toolTip();
    }
}

void MainWindowTransport::BassTitle() {
    NowPlaying& np = m_p->nowPlaying;
    // At the list's ends a hint keeps whatever the button shows now.
    takeButtonHints();
    np.BassTitle();
    m_p->transport.setCurrentEntryIndex(np.currentEntryIndex);
    if (m_trace) {
        fprintf(stderr, "quira: title: %s\n", qPrintable(np.title));
    }
}

void MainWindowTransport::showNowPlaying() {
    const NowPlaying& np = m_p->nowPlaying;
    setLabel(m_form, u"LabelIspoln", np.artist);
    setLabel(m_form, u"LabelTitle", np.title);
    setLabel(m_form, u"LabelAlbum", np.album);
    setLabel(m_form, u"LabelYear", np.year);
    setLabel(m_form, u"LabelCount", np.countText);
    setLabel(m_form, u"LabelSize", np.sizeText);
    setLabel(m_form, u"LabelBitrate", np.bitRateText);
    setLabel(m_form, u"LabelkHz", np.sampleRateText);
    setLabel(m_form, u"LabelStereo", np.channelText);
    if (QLabel* time = faceLabel(m_form, u"LabelTime")) {
        time->setVisible(np.timeLabelShown && !m_p->engine.isRadio());
    }
    m_form.marquee()->setText(np.lineText);
    m_form.showCover(np.cover);
    if (TSkinButton* previous = m_form.button(SkinPictureId::Forward)) {
        previous->setToolTip(np.previousHint);
    }
    if (TSkinButton* next = m_form.button(SkinPictureId::Back)) {
        next->setToolTip(np.nextHint);
    }
    if (auto* panel = infoPanel()) {
        panel->setTrack(np);
    }
}

void MainWindowTransport::journalChanged() {
    QListView* view = m_form.journalView();
    auto* model = view ? qobject_cast<QStringListModel*>(view->model()) : nullptr;
    if (model == nullptr) {
        return;
    }
    if (m_journal != nullptr && model->stringList() != *m_journal) {
        model->setStringList(*m_journal);
    }
    // In every case the journal's last line is selected.
    const int last = model->rowCount() - 1;
    if (last >= 0) {
        SelectRow(view, last);
    }
}

}  // namespace quira
