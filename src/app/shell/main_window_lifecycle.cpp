// TForm1: start, first show and close; the controls bound to their settings
// keys and to the engine.

#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QStringListModel>
#include <QTabWidget>
#include <QTimer>

#include "app/shell/main_window.h"
#include "app/playlist/playlist_list_model.h"
#include "app/shell/shell_session.h"
#include "app/shell/skin_widgets.h"
#include "app/ui/MediaTrackBar.h"
#include "core/playlist/m3uLite.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quira {
namespace {

// The start leaves free pages inside the heap (the playlist's text decoded
// and split, the skin's files read); the allocator keeps them until told.
void releaseFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void selectRow(QListView* view, std::optional<int> row) {
    if (!row || *row < 0 || *row >= view->model()->rowCount()) {
        return;
    }
    const QModelIndex index = view->model()->index(*row, 0);
    view->setCurrentIndex(index);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

int currentRow(const QListView* view) {
    const QModelIndex index = view->currentIndex();
    return index.isValid() ? index.row() : -1;
}

}  // namespace

FirstShowResult TForm1::attachSession(ShellSession& session) {
    session.setMainWindow(this);
    session.selectedSkinName = [this] { return selectedSkinName(); };
    session.beforeClose = [this, &session] { FormClose(session.lifecycle().settings()); };
    FormCreate();
    FirstShowResult shown = session.start();
    auto* journal = static_cast<QStringListModel*>(m_journalView->model());
    journal->setStringList(session.lifecycle().journal().lines());
    FormShow(session.lifecycle().settings(), shown);
    return shown;
}

void TForm1::FormCreate() {
    // The first layout skin, so the window has its face and size before the
    // settings choose another.
    skinsearchClick();
    selectSkin(m_skinNames.isEmpty() ? -1 : 0);
    downloadskinClick();
}

void TForm1::FormShow(Settings& settings, const FirstShowResult& shown) {
    playlistChanged();
    bookmarksChanged();

    // Settings onto their controls; each key was read or kept its default.
    // A place saved on a screen that is gone would leave the window out of
    // reach: it then comes back onto the screen.
    QPoint place(settings.left, settings.top);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableVirtualGeometry();
        if (!desk.isEmpty() && !desk.intersects(QRect(place, QSize(std::max(width(), 40), 40)))) {
            place = desk.topLeft() + QPoint(40, 40);
        }
    }
    move(place);
    m_volume->setPosition(settings.volume);
    for (std::size_t band = 0; band < m_bands.size(); ++band) {
        m_bands[band]->setPosition(settings.eq[band]);
    }
    m_eqBalance->setPosition(settings.balancePos);
    m_balance->setPosition(settings.balancePos);
    m_peakShow = settings.spectrumPick;
    if (settings.vklad >= 0 && settings.vklad < kPanelPageCount) {
        m_panel->setCurrentIndex(settings.vklad);
    }
    selectRow(m_playlistView, shown.playlistSelection);
    selectRow(m_bookmarksView, shown.bookmarkSelection);

    // The restored options reach the engine.
    for (int band = 0; band < static_cast<int>(m_bands.size()); ++band) {
        bandChanged(band);
    }
    volumeChanged();
    balanceChanged(m_eqBalance);
    // The face balance slider is the skin's to show.
    m_balance->hide();

    applyTexts();
    skinsearchClick();
    selectSkin(skinIndexToSelect(settings.skin >= 0 ? std::optional<int>(settings.skin) : std::nullopt,
                                 static_cast<int>(m_skinNames.size())));
    downloadskinClick();
    selectRow(m_journalView, m_journalView->model()->rowCount() - 1);
    if (m_skin.OpenHeight > 0) {
        resize(width(), m_skin.OpenHeight);
    }
}

void TForm1::FormClose(Settings& settings) const {
    settings.left = pos().x();
    settings.top = pos().y();
    settings.volume = m_volume->Position();
    for (std::size_t band = 0; band < m_bands.size(); ++band) {
        settings.eq[band] = m_bands[band]->Position();
    }
    settings.balancePos = m_eqBalance->Position();
    settings.vklad = m_panel->currentIndex();
    settings.skin = m_skinIndex;
    settings.spectrumPick = m_peakShow;
    settings.pl = currentRow(m_playlistView);
    settings.fav = currentRow(m_bookmarksView);
}

void TForm1::connectControls() {
    for (int band = 0; band < static_cast<int>(m_bands.size()); ++band) {
        connect(m_bands[static_cast<std::size_t>(band)], &TMediaTrackBar::OnChange2, this,
                [this, band] { bandChanged(band); });
    }
    connect(m_eqBalance, &TMediaTrackBar::OnChange2, this, [this] { balanceChanged(m_eqBalance); });
    connect(m_balance, &TMediaTrackBar::OnChange2, this, [this] { balanceChanged(m_balance); });
    connect(m_volume, &TMediaTrackBar::OnChange2, this, &TForm1::volumeChanged);
    connect(m_position, &TMediaTrackBar::OnChange2, this, &TForm1::positionChanged);

    connect(button(SkinPictureId::PLBtn), &TSkinButton::clicked, this, &TForm1::PLBtnClick);
    connect(button(SkinPictureId::PLBtn), &TSkinButton::doubleClicked, this, &TForm1::PLBtnClick);
    connect(button(SkinPictureId::EQBtn), &TSkinButton::clicked, this, &TForm1::EQBtnClick);
    connect(button(SkinPictureId::CloseBtn), &TSkinButton::clicked, this, &QWidget::close);
    connect(button(SkinPictureId::MinimizeBtn), &TSkinButton::clicked, this, &QWidget::showMinimized);
    connect(button(SkinPictureId::FixBtn), &TSkinButton::clicked, this, [this] {
        TSkinButton* fix = button(SkinPictureId::FixBtn);
        fix->setOn(!fix->isOn());
        const bool wasVisible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, fix->isOn());
        if (wasVisible) {
            show();  // changing a window flag hides the window
        }
    });
    // Repeat and random order keep their mode on the button; the transport
    // reads it from there.
    for (SkinPictureId id : {SkinPictureId::Replay, SkinPictureId::Random}) {
        TSkinButton* toggle = button(id);
        connect(toggle, &TSkinButton::clicked, this, [toggle] { toggle->setOn(!toggle->isOn()); });
    }
}

void TForm1::bandChanged(int band) {
    if (m_engine.setBand) {
        m_engine.setBand(band, m_bands[static_cast<std::size_t>(band)]->Position());
    }
}

void TForm1::balanceChanged(TMediaTrackBar* source) {
    if (m_syncingBalance) {
        return;
    }
    // The face slider and the equalizer page's slider are one setting.
    m_syncingBalance = true;
    TMediaTrackBar* other = source == m_balance ? m_eqBalance : m_balance;
    other->setPosition(source->Position());
    m_syncingBalance = false;
    if (m_engine.setBalance) {
        m_engine.setBalance(source->Position() * 10);
    }
}

void TForm1::volumeChanged() {
    if (m_engine.setVolume) {
        m_engine.setVolume(m_volume->Position());
    }
}

void TForm1::positionChanged() {
    if (m_engine.seek) {
        m_engine.seek(m_position->Position());
    }
}

void TForm1::PLBtnClick() {
    resize(width(), height() == m_skin.OpenHeight ? m_skin.ClosedHeight : m_skin.OpenHeight);
}

void TForm1::EQBtnClick() {
    resize(width(), m_skin.OpenHeight);
    m_panel->setCurrentIndex(static_cast<int>(PanelPage::EQ));
}

void TForm1::playlistChanged() {
    m_playlistModel->refresh();
    QLabel* count = m_labels.at(QStringLiteral("labelcount"));
    count->setText(m_texts.text(200) + QString::number(m_m3u.count()));
}

void TForm1::bookmarksChanged() {
    m_bookmarksModel->refresh();
}

void TForm1::showWindow(WindowId id) const {
    if (!m_windows) {
        return;
    }
    if (QWidget* window = m_windows->window(id)) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_fadeStarted) {
        return;
    }
    // Fade in from fully transparent: ten steps of alpha per tick, the timer
    // destroyed at 250 (then fully opaque, so no trace of the fade remains).
    m_fadeStarted = true;
    m_alpha = 0;
    setWindowOpacity(0.0);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(15);
    connect(m_timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    m_timer2->start();
}

void TForm1::Timer2Timer() {
    m_alpha += 10;
    if (m_alpha >= 250) {
        setWindowOpacity(1.0);
        update();
        m_timer2->stop();
        m_timer2->deleteLater();
        m_timer2 = nullptr;
        // The start is over: the player idles from here on.
        releaseFreeHeap();
        return;
    }
    setWindowOpacity(m_alpha / 255.0);
    update();  // the X server sees the new opacity with the next frame
}

}  // namespace quira
