#pragma once
// TForm1, the player's main window ("Form1"): a borderless face drawn
// entirely from the applied skin. It owns the face controls, the tabbed panel
// with its pages, the playlist and bookmark views, and the skin state; it
// holds no playback logic of its own.
//
// How the rest of the program plugs in:
// - Start and stop: attachSession() runs FormCreate, the session's start
//   (files and settings), FormShow (settings onto the controls, language,
//   skin) and hooks FormClose (controls back into the settings) before the
//   session writes them.
// - The engine: setEngineHooks() with the equalizer, balance, volume and
//   seek functions; until then the sliders only keep their values.
// - Transport and menus: button(id) gives each skinned button (connect to
//   TSkinButton::clicked); the menu items are QActions named after their
//   controls ("N13", "N42", ...), found with findChild<QAction*>(name).
// - Other windows: secondary windows are passed in with setWindows().
// - Texts: texts() is the one text table; after changing it, applyTexts().
//
// UI thread only; Qt parent ownership. The playlist models outlive the window.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/shell/dialog_theme.h"
#include "app/shell/secondary_windows.h"
#include "core/shell/lifecycle.h"
#include "core/ui/skin_apply.h"
#include "core/ui/text_table.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QTabWidget;
class QTimer;

namespace quira {

class PlaylistListModel;
class ShellSession;
class TM3UList;
class TMediaTrackBar;
class TSkinButton;
class TSkinPicture;
class TTextMarquee;

// What the window asks of the audio engine. Unset functions do nothing.
struct EngineHooks {
    std::function<void(int band, int gainDb)> setBand;  // band 0..9, -15..15 dB
    std::function<void(int balance)> setBalance;        // -100..100
    std::function<void(int volume)> setVolume;          // 0..100
    std::function<void(int seconds)> seek;              // position slider moved
};

// The pages of the tabbed panel, by index ("Vklad").
enum class PanelPage { PL = 0, EQ, Record, HiddenSettings, Timer, Bookmarks, Journal };
inline constexpr int kPanelPageCount = 7;

class TForm1 final : public QWidget {
    Q_OBJECT
public:
    TForm1(TM3UList& m3u, TM3UList& fav, QString programFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    // The whole start: FormCreate, session.start(), FormShow; and the close hook.
    FirstShowResult attachSession(ShellSession& session);
    void FormCreate();
    void FormShow(Settings& settings, const FirstShowResult& shown);
    // Puts the state of every bound control into `settings`.
    void FormClose(Settings& settings) const;

    void setEngineHooks(EngineHooks hooks) { m_engine = std::move(hooks); }
    void setWindows(SecondaryWindows* windows) { m_windows = windows; }

    // Skins: the list, the selection, applying the selected one. False when
    // the apply stopped at a missing picture (the message went to the user).
    void skinsearchClick();
    const QStringList& skinNames() const { return m_skinNames; }
    int selectedSkin() const { return m_skinIndex; }
    void selectSkin(int index);
    QString selectedSkinName() const;
    bool downloadskinClick();
    const SkinState& skin() const { return m_skin; }

    // Playlist show/hide and the equalizer button.
    void PLBtnClick();
    void EQBtnClick();

    // Texts.
    TextTable& texts() { return m_texts; }
    void applyTexts();
    // `setter` receives the text of `key` now and whenever the texts change.
    void bindText(int key, std::function<void(const QString&)> setter);

    // The controls, for the handlers of other parts and for tests.
    TSkinButton* button(SkinPictureId id) const;
    // The widget a main-window skin section places (nullptr for sections
    // that place no single widget, such as "Other" or "TrackBar").
    QWidget* sectionWidget(QStringView section) const;
    QTabWidget* panel() const { return m_panel; }
    QListView* playlistView() const { return m_playlistView; }
    QListView* bookmarksView() const { return m_bookmarksView; }
    TMediaTrackBar* volumeSlider() const { return m_volume; }
    TMediaTrackBar* positionSlider() const { return m_position; }
    TMediaTrackBar* balanceSlider() const { return m_balance; }
    TMediaTrackBar* eqBalanceSlider() const { return m_eqBalance; }
    TMediaTrackBar* bandSlider(int band) const { return m_bands.at(static_cast<std::size_t>(band)); }
    TSkinPicture* statusPicture() const { return m_statusImg; }
    TSkinPicture* albumPicture() const { return m_albumPic; }
    // The cover picture Image1: a null image shows the default cover picture.
    void showCover(const QImage& cover);
    QListView* journalView() const { return m_journalView; }
    TTextMarquee* marquee() const { return m_marque; }
    // The playlist or bookmarks changed: their views follow.
    void playlistChanged();
    void bookmarksChanged();
    // True once the fade-in has finished (Timer2 is gone).
    bool fadeFinished() const { return m_fadeStarted && m_timer2 == nullptr; }
    // The play-state picture: 1 playing, 2 paused, anything else stopped.
    void showStatusPicture(int status);
    bool peakShow() const { return m_peakShow; }
    QString dialogTheme() const { return m_dialogTheme; }

signals:
    // A skin was applied: the compact window and the information panel
    // show their sections of skin().layout and skin().pictures.
    void skinApplied();
    // applyTexts() ran: views that compose texts of their own follow.
    void textsApplied();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Seven pages share the face's width: compact tabs, over any theme's.
    static QString compactTabsRule() {
        return QStringLiteral("QTabBar::tab { padding: 4px 6px; min-width: 0; }");
    }

    // Construction (main_window.cpp).
    void buildFace();
    void buildButtons();
    void buildPanel();
    void buildEqualizerPage(QWidget* page);
    void buildMenus();
    QMenu* makeMenu(TSkinButton* owner, const std::vector<std::pair<const char*, int>>& items);
    void makeDraggable(QWidget* widget);
    void connectControls();
    // Skin (main_window_skin.cpp).
    void showLayout();
    void showPictures();
    void applyDialogTheme();
    // The theme's colours and font size on the face's own controls, over
    // what the skin set (as a sheet in force would have done).
    void applyFaceThemeLook();
    void updateSearchEditSheet();
    // Gives the theme's list rules to the lists shown and to those that have
    // older ones; a list on a page never shown keeps none yet.
    void updateListSheets();
    // Engine bindings (main_window_lifecycle.cpp).
    void bandChanged(int band);
    void balanceChanged(TMediaTrackBar* source);
    void volumeChanged();
    void positionChanged();
    void Timer2Timer();
    void showWindow(WindowId id) const;

    TM3UList& m_m3u;
    TM3UList& m_fav;
    QString m_programFolder;
    TextTable m_texts;
    std::vector<std::pair<int, std::function<void(const QString&)>>> m_textTargets;
    EngineHooks m_engine;
    SecondaryWindows* m_windows = nullptr;

    SkinState m_skin;
    QStringList m_skinNames;
    int m_skinIndex = -1;
    QString m_dialogTheme;
    DialogThemeRouter* m_themeRouter = nullptr;
    ThemeLook m_themeLook;
    QString m_searchSheet;  // the skin's colours of the search field
    QString m_listRules;    // the theme's rules for the lists
    bool m_peakShow = false;
    int m_status = -1;

    std::map<SkinPictureId, TSkinButton*> m_buttons;
    std::map<QString, QWidget*> m_sections;  // lower-case section name -> widget
    TSkinPicture* m_statusImg = nullptr;
    TSkinPicture* m_albumPic = nullptr;
    QWidget* m_spectrum = nullptr;
    QWidget* m_sfxVis = nullptr;
    std::map<QString, QLabel*> m_labels;  // lower-case section name -> label
    QLineEdit* m_searchEdit = nullptr;
    TTextMarquee* m_marque = nullptr;
    TMediaTrackBar* m_volume = nullptr;
    TMediaTrackBar* m_position = nullptr;
    TMediaTrackBar* m_balance = nullptr;
    TMediaTrackBar* m_eqBalance = nullptr;
    std::array<TMediaTrackBar*, 10> m_bands{};
    std::array<QLabel*, 10> m_bandLabels{};
    QTabWidget* m_panel = nullptr;
    QListView* m_playlistView = nullptr;
    QListView* m_bookmarksView = nullptr;
    QListView* m_journalView = nullptr;
    PlaylistListModel* m_playlistModel = nullptr;
    PlaylistListModel* m_bookmarksModel = nullptr;

    QTimer* m_timer2 = nullptr;
    int m_alpha = 0;
    bool m_fadeStarted = false;
    bool m_firstPaintDone = false;
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_syncingBalance = false;
};

}  // namespace quira
