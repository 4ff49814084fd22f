#include "app/shell/main_window_transport.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QTabWidget>
#include <QTimer>

#include "app/playlist/playlist_list_model.h"
#include "app/shell/engine_binding.h"
#include "app/shell/info_panel.h"
#include "app/shell/main_window.h"
#include "app/shell/secondary_windows.h"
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
    : m_form(form), m_deck(deck), m_p(std::make_unique<Parts>(deck, m3u, fav)) {
    // The transport's position in each list is its view's selection.
    m_p->playlist.bindSelection([this] { return SelectedRow(m_form.playlistView()); },
                             [this](int row) { SelectRow(m_form.playlistView(), row); });
    m_p->bookmarks.bindSelection([this] { return SelectedRow(m_form.bookmarksView()); },
                              [this](int row) { SelectRow(m_form.bookmarksView(), row); });

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &MainWindowTransport::Timer1Timer);

    m_p->nowPlaying.OnShowPanel = [this] {
        if (auto* panel = infoPanel()) {
            panel->setTrack(m_p->nowPlaying);
            panel->showPanel(false);
        }
    };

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

void MainWindowTransport::connectFace() {
    Transport& t = m_p->transport;
    const auto onClick = [this](SkinPictureId id, auto handler) {
        if (TSkinButton* b = m_form.button(id)) {
            connect(b, &TSkinButton::clicked, this, handler);
        }
    };
    onClick(SkinPictureId::PlayPause, [&t] { t.Image4Click(); });
    onClick(SkinPictureId::PauseBtn, [&t] { t.pauseClick(); });
    onClick(SkinPictureId::StopBtn, [&t] { t.Image73Click(); });
    onClick(SkinPictureId::Forward, [&t] { t.Image3Click(); });  // "left": previous
    onClick(SkinPictureId::Back, [&t] { t.Image5Click(); });     // "right": next
    onClick(SkinPictureId::Replay, [&t] { t.Image19Click(); });
    onClick(SkinPictureId::Random, [&t] { t.Image21Click(); });
    onClick(SkinPictureId::SoundOffing, [&t] { t.Image81Click(); });
    connect(m_form.playlistView(), &QAbstractItemView::doubleClicked, this,
            [&t](const QModelIndex&) { t.ListBox1DblClick(); });

    // The volume and position sliders act through the transport; the
    // equalizer and balance stay bound to the engine directly.
    EngineHooks hooks = engineHooksFor(m_deck);
    hooks.setVolume = [&t](int volume) { t.MediaTrackBar5Change2(volume); };
    hooks.seek = [&t](int seconds) { t.MediaTrackBar1Change2(seconds); };
    m_form.setEngineHooks(std::move(hooks));
    t.OnVolumeChanged = [this](int volume) { m_form.volumeSlider()->setPosition(volume); };
    t.OnRangesSet = [this](int maxSeconds) { m_form.positionSlider()->setMax(maxSeconds); };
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
        default: break;  // wired when its command exists
        }
        if (!run) {
            continue;
        }
        auto* action = new QAction(&m_form);
        action->setShortcut(QKeySequence::fromString(row.keys.toString(), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        m_form.addAction(action);
    }
}

Transport& MainWindowTransport::transport() {
    return m_p->transport;
}

const NowPlaying& MainWindowTransport::nowPlaying() const {
    return m_p->nowPlaying;
}

Form5* MainWindowTransport::infoPanel() const {
    return m_windows ? qobject_cast<Form5*>(m_windows->window(WindowId::Form5)) : nullptr;
}

void MainWindowTransport::BassReady() {
    setLabel(m_form, u"Length", m_p->transport.BassReady());
    if (m_p->transport.timer1Enabled()) {
        m_timer1->start();
    }
    m_form.showStatusPicture(m_p->engine.status());
}

void MainWindowTransport::Timer1Timer() {
    const PositionRefresh refresh = m_p->transport.Timer1Timer();
    m_form.showStatusPicture(m_p->engine.status());
    if (refresh.stopped) {
        m_timer1->stop();
        setLabel(m_form, u"LabelTime", QString());
        setLabel(m_form, u"Length", QString());
        return;
    }
    // Moved from code with change handling off, so this never seeks.
    m_form.positionSlider()->setPosition(refresh.position);
    setLabel(m_form, u"LabelTime", refresh.timeText);
}

void MainWindowTransport::BassTitle() {
    m_p->nowPlaying.BassTitle();
    const NowPlaying& np = m_p->nowPlaying;
    m_p->transport.setCurrentEntryIndex(np.currentEntryIndex);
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
        time->setVisible(np.timeLabelShown);
    }
    m_form.marquee()->setText(np.lineText);
    if (TSkinButton* previous = m_form.button(SkinPictureId::Forward)) {
        previous->setToolTip(np.previousHint);
    }
    if (TSkinButton* next = m_form.button(SkinPictureId::Back)) {
        next->setToolTip(np.nextHint);
    }
}

}  // namespace quira
