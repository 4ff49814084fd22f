// MainWindowMedia: wiring of the playlist's menus, keys, context menu, drops,
// search box and play-only filter into the main window. The editing commands
// themselves are in main_window_media_edit.cpp.

#include "app/shell/main_window_media.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTabWidget>

#include "app/playlist/playlist_list_model.h"
#include "app/shell/main_window.h"
#include "app/shell/skin_widgets.h"
#include "app/winshell/DropFileClass.h"
#include "core/common/message_sink.h"
#include "core/engine/bass_deck.h"
#include "core/playlist/add_media.h"
#include "core/playlist/dialog_filter.h"
#include "core/playlist/folder_scan.h"
#include "core/playlist/m3uLite.h"
#include "core/shell/settings_model.h"
#include "core/shell/shortcuts.h"
#include "core/shell/transport.h"
#include "core/tags/bass_deck_tag.h"

namespace quira {
namespace {

// The window's menu item that a shortcut of the table runs.
const char* menuItemFor(ShortcutCommand command) {
    // Maps a shortcut command to the object name of the menu action it fires. Commands not listed
    // here, such as ContinueSearch (installKeys gives it its own action), return nullptr, and
    // connectMenus then skips that row of the table.
    switch (command) {
        case ShortcutCommand::AddFolder:
            return "N25";
        case ShortcutCommand::AddRadioStation:
            return "N14";
        case ShortcutCommand::OpenPlaylist:
            return "N17";
        case ShortcutCommand::SavePlaylist:
            return "N33";
        case ShortcutCommand::ClearPlaylist:
            return "N34";
        case ShortcutCommand::RemoveMissingFiles:
            return "N53";
        case ShortcutCommand::SortByTime:
            return "N31";
        case ShortcutCommand::SortByTitle:
            return "N29";
        case ShortcutCommand::SortByFileName:
            return "N30";
        case ShortcutCommand::OpenContainingFolder:
            return "N85";
        default:
            return nullptr;
    }
}

// The slots' names until the settings are read.
constexpr std::array<const char16_t*, 5> kDefaultGenres = {u"Rock", u"Pop", u"Rap", u"Blues",
                                                           u"Dance"};

MediaDialogs realDialogs(QWidget* owner) {
    MediaDialogs d;
    // Qt's file dialogs take the name filters as one string with ";;" between them. A cancelled
    // dialog returns an empty list, which N13Click treats as nothing chosen.
    d.openFiles = [owner](const QStringList& filters) {
        return QFileDialog::getOpenFileNames(owner, QString(), QString(),
                                             filters.join(QStringLiteral(";;")));
    };
    d.folder = [owner](const QString& title) {
        return QFileDialog::getExistingDirectory(owner, title);
    };
    // Returns nullopt only when the user cancels. Accepted text comes back even when empty, and
    // N14Click drops it once trimmed to nothing.
    d.station = [owner](const QString& caption) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(owner, caption, caption, QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    d.openPlaylist = [owner] { return QFileDialog::getOpenFileName(owner); };
    d.savePlaylist = [owner] {
        return QFileDialog::getSaveFileName(owner, QString(), QString(),
                                            QStringLiteral("Плейлист M3U (*.m3u)"));
    };
    // True only for an explicit Yes; closing the box or pressing No both count as refusal.
    d.confirm = [owner](const QString& question) {
        return QMessageBox::question(owner, QApplication::applicationDisplayName(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    d.confirmTrash = WinExplorer::AskBeforeTrash(owner);
    return d;
}

}  // namespace

// QObject's parent is the form, so Qt deletes this object along with the window. The adder and the
// tag reader are owned here through unique_ptr.
MainWindowMedia::MainWindowMedia(TForm1& form, TM3UList& m3u, TM3UList& fav,
                                 EventDispatcher& dispatcher)
    : QObject(&form),
      m_form(form),
      m_m3u(m3u),
      m_fav(fav),
      m_adder(std::make_unique<MediaAdder>(m3u, dispatcher)),
      m_filterTags(std::make_unique<TBassTag>()) {
    // The real dialogs are installed before any wiring, so every command connected below starts
    // with them. m_searchEdit stays null if the section is missing or is not a QLineEdit;
    // connectSearch and search both check for that.
    dialogs = realDialogs(&form);
    m_searchEdit = qobject_cast<QLineEdit*>(form.sectionWidget(u"SearchEdit"));

    QListView* view = form.playlistView();
    // The drop target is a child of the view, so the view owns it. Its callback forwards the
    // dropped names to FromDropFiles.
    m_drop = new TDropFile(view);
    m_drop->OnDropFiles = [this](TDropFile& sender) { FromDropFiles(sender.Files); };
    // The viewport delivers the mouse presses and moves used for drag-out, and the view delivers
    // its own Resize, which keeps the progress bar on its bottom edge. eventFilter tells the two
    // apart by `watched`.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    InstallPressSelects(view);
    // The list has the keyboard when the window opens, so its keys (Delete,
    // Ctrl+C, Ctrl+V, arrows) work without a click first.
    view->setFocus();
    InstallPressSelects(form.bookmarksView());

    // The bar is a child of the view so it lies over the list. It stays hidden until the adder
    // reports progress, and it is placed again on each report and on each resize.
    m_progress = new QProgressBar(view);
    m_progress->setObjectName(QStringLiteral("AddProgress"));
    m_progress->setTextVisible(true);
    m_progress->hide();

    // Both views follow whichever list changed (m3uOnUpdateComplete).
    m_m3u.OnUpdateComplete = [this](TM3UList& sender) { onUpdateComplete(sender); };
    m_fav.OnUpdateComplete = [this](TM3UList& sender) { onUpdateComplete(sender); };

    connectMenus();
    buildContextMenu();
    installKeys();
    connectSearch();
    connectAdder();
}

// The replacement callbacks capture only the form, so list updates that arrive after this object
// is gone still refresh the views. The drop target belongs to the view rather than to this object,
// which is why its callback is cleared.
MainWindowMedia::~MainWindowMedia() {
    // The lists outlive us: their updates must not reach a dead object.
    m_m3u.OnUpdateComplete = [form = &m_form](TM3UList&) { form->playlistChanged(); };
    m_fav.OnUpdateComplete = [form = &m_form](TM3UList&) { form->bookmarksChanged(); };
    if (m_drop) {
        m_drop->OnDropFiles = nullptr;
    }
}

// All three inputs are read again on every call, so later changes to m_queue, the play-only menu
// or the settings apply without binding again. "DeleteOff" reads as false until setSettings has
// supplied settings.
void MainWindowMedia::bindTransport(Transport& transport) {
    m_transport = &transport;
    transport.setPlaylistInputs(
        [this] {
            return QueueBounds{m_queue.QueueStart, m_queue.QueueEnd, m_queue.QueueOn};
        },
        [this](const QString& path) { return PlayOnlyRejects(path); },
        [this] { return m_settings != nullptr && m_settings->deleteOff; });
}

// Searches every descendant of the form by object name, which covers the main menu and also the
// context menu, since that menu is parented to the form. Returns nullptr for an unknown name.
QAction* MainWindowMedia::action(const char* name) const {
    return m_form.findChild<QAction*>(QString::fromLatin1(name));
}

int MainWindowMedia::selected() const {
    return SelectedRow(m_form.playlistView());
}

void MainWindowMedia::select(int row) {
    SelectRow(m_form.playlistView(), row);
}

// Does nothing before bindTransport, or when the selected row is not a playlist entry according to
// HasSelectedEntry.
void MainWindowMedia::playSelected() {
    if (m_transport != nullptr && HasSelectedEntry(m_m3u, selected())) {
        m_transport->ListBox1DblClick();
    }
}

void MainWindowMedia::onUpdateComplete(const TM3UList& sender) {
    // Both views take their list's count. The list that raised the update
    // selects its LastInsertIndex (none when that is negative or outside);
    // the other view keeps its selection, so adding to the playlist does not
    // move the transport's place among the bookmarks, nor the reverse.
    QListView* favView = m_form.bookmarksView();
    QListView* plView = m_form.playlistView();
    // Both selections are read before the refresh and the untouched view gets its row back
    // afterwards. This lets the refresh of both views proceed without either view losing its
    // place.
    const int favOld = SelectedRow(favView);
    const int plOld = SelectedRow(plView);
    m_form.bookmarksChanged();
    m_form.playlistChanged();
    // Example: a playlist addition with LastInsertIndex 7 selects playlist row 7 and puts the
    // bookmarks back on favOld. A LastInsertIndex of -1 leaves the sender's view as the refresh
    // left it.
    if (&sender == &m_fav) {
        SelectRow(plView, plOld);
        if (m_fav.LastInsertIndex >= 0) {
            SelectRow(favView, m_fav.LastInsertIndex);
        }
    } else {
        SelectRow(favView, favOld);
        if (m_m3u.LastInsertIndex >= 0) {
            SelectRow(plView, m_m3u.LastInsertIndex);
        }
    }
}

void MainWindowMedia::connectMenus() {
    // Names the form does not contain are skipped without error. Passing `this` as the context
    // ends each connection when this object is destroyed.
    const auto on = [this](const char* name, auto handler) {
        if (QAction* a = action(name)) {
            connect(a, &QAction::triggered, this, handler);
        }
    };
    // Add menu.
    on("N13", [this] { N13Click(); });
    on("N25", [this] { N25Click(); });
    on("N14", [this] { N14Click(); });
    on("N15", [this] { pasteFiles(); });
    on("N17", [this] { openPlaylist(); });
    // Delete menu.
    on("N18", [this] { deleteKey(); });
    on("N19", [this] { deleteFromDisk(); });
    on("N26", [this] { showDeleteByPattern(); });
    on("N53", [this] { removeMissingFiles(); });
    // Clearing appears twice: N20 in the delete menu asks first, N34 in the playlist menu does
    // not. N17 and N32 both open a playlist.
    on("N20", [this] { clearPlaylist(true); });
    // Sort menu.
    on("N29", [this] { m_m3u.SortByTitle(); });
    on("N30", [this] { m_m3u.SortByFileName(); });
    on("N31", [this] { m_m3u.SortByDuration(); });
    // Playlist and miscellaneous menus.
    on("N45", [this] { newPlaylist(); });
    on("N32", [this] { openPlaylist(); });
    on("N33", [this] { savePlaylist(); });
    on("N34", [this] { clearPlaylist(false); });
    on("N65", [this] { showCurrentFile(); });
    on("N85", [this] { openContainingFolder(); });
    on("N75", [this] { rescanTags(); });

    // The shortcuts of the hidden menu: the menu items carry them (so the
    // menus show them) and the window holds the items, so the keys work
    // whenever the window has the keyboard.
    for (const Shortcut& row : MainWindowShortcuts()) {
        const char* name = menuItemFor(row.command);
        QAction* a = name ? action(name) : nullptr;
        if (a == nullptr) {
            continue;
        }
        // The table's keys go through their PortableText spelling, so the same string parses the
        // same way whatever the interface language.
        a->setShortcut(QKeySequence::fromString(row.keys.toString(), QKeySequence::PortableText));
        a->setShortcutContext(Qt::WindowShortcut);
        m_form.addAction(a);
    }
}

void MainWindowMedia::buildContextMenu() {
    QListView* view = m_form.playlistView();
    m_contextMenu = new QMenu(&m_form);
    m_contextMenu->setObjectName(QStringLiteral("PlaylistContextMenu"));
    // Each item starts with an empty caption. The form's text binding for `key` fills it in, and
    // fills it again whenever those texts are set.
    const auto item = [this](QMenu* menu, const char* name, int key, auto handler) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        m_form.bindText(key, [a](const QString& text) { a->setText(text); });
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    const auto submenu = [this](QMenu* parent, const char* name, int key) {
        QMenu* menu = parent->addMenu(QString());
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        m_form.bindText(key, [menu](const QString& text) { menu->setTitle(text); });
        return menu;
    };

    // The view's keys live on the view: they act only while it has the focus.
    const auto viewKey = [view](QAction* a, const QKeySequence& keys) {
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetShortcut);
        view->addAction(a);
    };
    viewKey(item(m_contextMenu, "CtrlV1", 1, [this] { pasteFiles(); }),
            QKeySequence(Qt::CTRL | Qt::Key_V));
    QMenu* copy = submenu(m_contextMenu, "N115", 2);
    item(copy, "N4", 10, [this] { copySelectedPath(); });
    viewKey(item(copy, "ctrlC1", 11, [this] { copySelectedFile(); }),
            QKeySequence(Qt::CTRL | Qt::Key_C));
    item(copy, "N116", 12, [this] { copySelectedTitle(); });
    m_contextMenu->addSeparator();
    viewKey(item(m_contextMenu, "DEL1", 3, [this] { deleteKey(); }), QKeySequence(Qt::Key_Delete));
    item(m_contextMenu, "N5", 4, [this] { deleteFromDisk(); });
    m_contextMenu->addSeparator();

    QMenu* queue = submenu(m_contextMenu, "N55", 6);
    item(queue, "N83", 14, [this] { queueSetStart(); });
    item(queue, "N84", 15, [this] { queueSetEnd(); });
    item(queue, "N39", 13, [this] { queueDisable(); });
    refreshQueueItems();

    QMenu* navigation = submenu(m_contextMenu, "N56", 7);
    item(navigation, "N101", 16, [this] { navigate(Navigate::First); });
    item(navigation, "N57", 17, [this] { navigate(Navigate::Last); });
    item(navigation, "N102", 18, [this] { navigate(Navigate::Forward10); });
    item(navigation, "N103", 19, [this] { navigate(Navigate::Back10); });

    m_playOnlyMenu = submenu(m_contextMenu, "N59", 8);
    // Item 0 uses text 13, the same text as the queue's N39, so both show one caption. Slots 1 and
    // up are named "N59_<slot>" and take genre names from refreshPlayOnly instead of bound texts.
    m_playOnlyItems[0] = item(m_playOnlyMenu, "N63", 13, [this] { playOnlyClick(0); });
    for (int slot = 1; slot < PlayOnlyMenu::kItems; ++slot) {
        QAction* a = m_playOnlyMenu->addAction(QString());
        a->setObjectName(QStringLiteral("N59_%1").arg(slot));
        // `slot` is captured by value, so each item reports its own index to playOnlyClick.
        connect(a, &QAction::triggered, this, [this, slot] { playOnlyClick(slot); });
        m_playOnlyItems[static_cast<std::size_t>(slot)] = a;
    }
    // Every item is checkable so that refreshPlayOnly can mark the active one.
    for (QAction* a : m_playOnlyItems) {
        a->setCheckable(true);
    }
    m_playOnlyMenu->addSeparator();
    // "Настроить..." opens the settings window, as the main menu's item does.
    item(m_playOnlyMenu, "N61", 20, [this] {
        if (QAction* settings = action("N43")) {
            settings->trigger();
        }
    });
    // Refreshing in aboutToShow picks up genre names changed in the settings since the menu last
    // opened.
    connect(m_playOnlyMenu, &QMenu::aboutToShow, this, &MainWindowMedia::refreshPlayOnly);
    refreshPlayOnly();

    // Shift+Delete has no item of this menu; it is a key of the view.
    auto* shiftDelete = new QAction(view);
    shiftDelete->setObjectName(QStringLiteral("ShiftDel"));
    connect(shiftDelete, &QAction::triggered, this, [this] { shiftDeleteKey(); });
    viewKey(shiftDelete, QKeySequence(Qt::SHIFT | Qt::Key_Delete));

    // customContextMenuRequested gives a position in viewport coordinates, so it is mapped through
    // the viewport to screen coordinates. The play-only slots are refreshed before the menu shows.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        refreshPlayOnly();
        m_contextMenu->popup(view->viewport()->mapToGlobal(pos));
    });
}

void MainWindowMedia::installKeys() {
    // F3 continues the search from the window, wherever the focus is.
    auto* f3 = new QAction(&m_form);
    f3->setObjectName(QStringLiteral("F3Search"));
    // If the table has no ContinueSearch row, the action gets no key. If it has several, the last
    // one wins.
    for (const Shortcut& row : MainWindowShortcuts()) {
        if (row.command == ShortcutCommand::ContinueSearch) {
            f3->setShortcut(
                QKeySequence::fromString(row.keys.toString(), QKeySequence::PortableText));
        }
    }
    f3->setShortcutContext(Qt::WindowShortcut);
    connect(f3, &QAction::triggered, this, [this] { search(); });
    m_form.addAction(f3);
}

void MainWindowMedia::connectSearch() {
    if (m_searchEdit != nullptr) {
        m_searchEdit->installEventFilter(this);
        // The right button empties the box and shows no menu.
        m_searchEdit->setContextMenuPolicy(Qt::NoContextMenu);
        connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] { search(); });
    }
    // The button works even without a search box; it then searches with an empty text.
    if (TSkinButton* button = m_form.button(SkinPictureId::SearchBtn)) {
        connect(button, &TSkinButton::clicked, this, [this] { search(); });
        connect(button, &TSkinButton::doubleClicked, this, [this] { search(true); });
    }
}

void MainWindowMedia::search(bool playlistOnly) {
    const QString text = m_searchEdit != nullptr ? m_searchEdit->text() : QString();
    // The bookmarks are searched only when the panel shows the Bookmarks page and this is not the
    // double-click search of the playlist.
    const bool bookmarks =
        !playlistOnly && m_form.panel()->currentIndex() == static_cast<int>(PanelPage::Bookmarks);
    QListView* view = bookmarks ? m_form.bookmarksView() : m_form.playlistView();
    const TM3UList& list = bookmarks ? m_fav : m_m3u;
    // SearchView starts from the view's current selection and gets the row count from the view's
    // model. When nothing is found, the selection is left unchanged.
    const std::optional<int> found =
        SearchView(list, view->model()->rowCount(), SelectedRow(view), text);
    if (found) {
        SelectRow(view, *found);
    }
}

void MainWindowMedia::connectAdder() {
    m_adder->OnBatchAppended = [this](int first, int count) {
        // Batches become model rows only when the view's model is a PlaylistListModel; any other
        // model gets no rows from here.
        if (auto* model = qobject_cast<PlaylistListModel*>(m_form.playlistView()->model())) {
            model->appendRows(first, count);
        }
    };
    m_adder->OnProgress = [this](const MediaAdder::Progress& p) {
        QListView* view = m_form.playlistView();
        const int height = m_progress->sizeHint().height();
        // The bar is pinned to the view's bottom on every report. Example: a view 400 pixels high
        // with a 20-pixel hint puts the bar at y 380, as wide as the view.
        m_progress->setGeometry(0, view->height() - height, view->width(), height);
        if (p.scanning) {
            // The total is not known while the names are collected.
            m_progress->setRange(0, 0);
            m_progress->setFormat(QString::number(p.done));
        } else {
            // max(total, 1) keeps a zero total from producing the 0..0 busy range.
            m_progress->setRange(0, std::max(p.total, 1));
            m_progress->setValue(p.done);
            m_progress->setFormat(QStringLiteral("%v / %m"));
        }
        // The bar hides once the adder is idle or done has reached total. For example, 50 / 50
        // hides it even before OnFinished arrives.
        m_progress->setVisible(!m_adder->idle() && !(p.total > 0 && p.done >= p.total));
        m_progress->raise();
    };
    // The job number is ignored; the single dropped name is opened as a file or playlist.
    m_adder->OnSingleDrop = [this](int, const QString& name) { openDropped(name); };
    m_adder->OnFinished = [this](int job, int) {
        // erase returns the number of ids removed, so each marked job selects row 0 once, at its
        // end. Unmarked jobs select nothing.
        if (m_selectFirstJobs.erase(job) != 0) {
            select(0);
        }
        // Jobs still queued keep the bar shown.
        if (m_adder->idle()) {
            m_progress->hide();
        }
    };
}

void MainWindowMedia::N13Click() {
    const auto scope = Transport::CommandScope::of(m_transport);
    const QStringList names =
        dialogs.openFiles ? dialogs.openFiles(QtNameFilters(OpenDialogFilter)) : QStringList();
    if (names.isEmpty()) {
        return;
    }
    // Emptiness is checked before the job starts. Example: adding 3 files to an empty playlist
    // selects row 0 when that job ends; adding to a non-empty list leaves the selection alone.
    const bool wasEmpty = m_m3u.count() == 0;
    const int job = m_adder->addFiles(names);
    if (wasEmpty) {
        m_selectFirstJobs.insert(job);
    }
}

void MainWindowMedia::N25Click() {
    const auto scope = Transport::CommandScope::of(m_transport);
    // Unlike N13Click, a folder chosen here always selects row 0 when its job ends, because
    // addFolder's selectFirst defaults to true.
    const QString folder = dialogs.folder ? dialogs.folder(m_form.texts().text(216)) : QString();
    if (!folder.isEmpty()) {
        addFolder(folder);
    }
}

// Returns the adder's job number, so callers can follow that job in OnFinished.
int MainWindowMedia::addFolder(const QString& folder, bool selectFirst) {
    const int job = m_adder->addFolder(folder);
    if (selectFirst) {
        m_selectFirstJobs.insert(job);
    }
    return job;
}

void MainWindowMedia::N14Click() {
    const auto scope = Transport::CommandScope::of(m_transport);
    const std::optional<QString> answer =
        dialogs.station ? dialogs.station(m_form.texts().text(212)) : std::nullopt;
    // Text that is only whitespace adds nothing; otherwise the station is added with its
    // surrounding spaces removed.
    if (answer && !answer->trimmed().isEmpty()) {
        AddStation(m_m3u, answer->trimmed());
    }
}

void MainWindowMedia::pasteFiles() {
    // Pasted files are never marked to select the first row.
    m_adder->addFiles(WinExplorer::ClipBoardGetFiles());
}

void MainWindowMedia::openPlaylist() {
    const auto scope = Transport::CommandScope::of(m_transport);
    const QString name = dialogs.openPlaylist ? dialogs.openPlaylist() : QString();
    if (name.isEmpty()) {
        return;
    }
    // The list is replaced: what was still being added belongs to the old one.
    m_adder->cancelAll();
    QString error;
    if (!m_m3u.LoadFromFile(name, &error)) {
        ShowEngineMessage(&m_form, error, QApplication::applicationDisplayName(),
                          kMessageStyleWarning);
    }
}

void MainWindowMedia::FromDropFiles(const QStringList& files) {
    // The folders are expanded on the adder's worker (a big tree or a slow
    // network folder takes a while) and the drop waits its turn behind the
    // additions before it, so two drops never mix.
    m_adder->addDropped(files, [](const QString& name) { return IsSupportedFile(name); });
}

void MainWindowMedia::openDropped(const QString& name) {
    // The additions started before this drop are complete by now (jobs run in
    // order), and those started after it go to whatever list it leaves, so a
    // playlist loaded here cancels nothing.
    const OpenFileResult result =
        OpenFile(m_m3u, name, [](const QString& file) { return IsSupportedFile(file); });
    if (!result.error.isEmpty()) {
        ShowEngineMessage(&m_form, result.error, QApplication::applicationDisplayName(),
                          kMessageStyleWarning);
    }
    // A negative playIndex keeps the current selection, and playSelected then starts whatever row
    // is selected, if any.
    if (result.playIndex >= 0) {
        select(result.playIndex);
    }
    playSelected();
}

bool MainWindowMedia::eventFilter(QObject* watched, QEvent* event) {
    QListView* view = m_form.playlistView();
    // A hidden bar is skipped here; it is placed again at its next progress report.
    if (watched == view && event->type() == QEvent::Resize && m_progress->isVisible()) {
        const int height = m_progress->sizeHint().height();
        m_progress->setGeometry(0, view->height() - height, view->width(), height);
    }
    if (watched == view->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Resetting on each press allows one drag-out per press.
            m_dragStarted = false;  // one drag-out per press of the button
        } else if (event->type() == QEvent::MouseMove && !m_dragStarted &&
                   dragOut(watched, event)) {
            // Consuming the move keeps the view from also handling it as its own mouse move.
            return true;
        }
    }
    if (watched == m_searchEdit && event->type() == QEvent::MouseButtonPress) {
        // A click (either button) in the box empties it for a new text.
        m_searchEdit->clear();
    }
    return QObject::eventFilter(watched, event);
}

bool MainWindowMedia::dragOut(QObject* watched, QEvent* event) {
    const auto* move = static_cast<QMouseEvent*>(event);
    const QPoint at = move->position().toPoint();
    // TDropFile::MouseMoveDrop decides from the buttons held and the position whether this move
    // starts a drag.
    if (!TDropFile::MouseMoveDrop(watched, move->buttons(), at.x(), at.y(), 0)) {
        return false;
    }
    const int row = selected();
    if (!HasSelectedEntry(m_m3u, row)) {
        return false;
    }
    // The flag is set before DropOut, so further moves during the same press do not start a second
    // drag. The dragged path is the selected row's entry in m_m3u.Files.
    m_dragStarted = true;
    m_drop->DropOut(m_m3u.Files.at(row));
    return true;
}

void MainWindowMedia::playOnlyClick(int item) {
    // The menu state changes first, then the check marks are updated to match it.
    m_playOnly.click(item);
    refreshPlayOnly();
}

void MainWindowMedia::refreshPlayOnly() {
    for (int i = 0; i < PlayOnlyMenu::kItems; ++i) {
        QAction* a = m_playOnlyItems[static_cast<std::size_t>(i)];
        if (a == nullptr) {
            continue;
        }
        a->setChecked(m_playOnly.isChecked(i));
        // Item i shows genre slot i - 1. For example, item 1 shows genres[0], or "Rock" from
        // kDefaultGenres before any settings arrive. Item 0 keeps its bound text.
        if (i >= 1) {
            const auto slot = static_cast<std::size_t>(i - 1);
            const QString name =
                m_settings ? m_settings->genres[slot] : QString::fromUtf16(kDefaultGenres[slot]);
            a->setText(name);
        }
    }
}

bool MainWindowMedia::PlayOnlyRejects(const QString& path) {
    // Nothing is rejected without settings, without an active slot, or when the three "just" flags
    // give PlayOnlyMode::None.
    if (m_settings == nullptr || m_playOnly.activeSlot() < 0) {
        return false;
    }
    const PlayOnlyMode mode =
        PlayOnlyModeOf(m_settings->justGenre, m_settings->justAlbum, m_settings->justIspoln);
    if (mode == PlayOnlyMode::None) {
        return false;
    }
    // A file the reader cannot analyse keeps the tags read before.
    m_filterTags->LoadFile(path);
    // The quira:: qualification is needed because an unqualified name would find this member
    // function first. The tag reader is reused for every file tested.
    return quira::PlayOnlyRejects(m_playOnly, m_settings->genres, mode, m_filterTags->tag);
}

}  // namespace quira
