#pragma once
// The main window's keyboard shortcuts as data: a key sequence in Qt's
// portable text form (QKeySequence::fromString) and the command it runs. The
// window installs one action per row and connects each command it has; rows
// whose command does not exist yet stay unconnected.
//
// Pure data; any thread.

#include <QStringView>
#include <span>

namespace quira {

enum class ShortcutCommand {
    PlayKey,    // N125Click
    Previous,   // Image3Click
    Next,       // Image5Click
    Mute,       // Image81Click
    Repeat,     // Image19Click
    OrderMode,  // Image21Click
    Louder,     // N135Click
    Quieter,    // N138Click
    AlwaysOnTop,
    AddFolder,
    AddRadioStation,
    OpenPlaylist,
    SavePlaylist,
    ClearPlaylist,
    RemoveMissingFiles,
    SortByTime,
    SortByTitle,
    SortByFileName,
    OpenContainingFolder,
    ContinueSearch,
    TagEditor,
    Settings,
    PreviousPreset,
    NextPreset,
    PreviousProfile,
    NextProfile,
};

struct Shortcut {
    QStringView keys;  // portable text, e.g. u"Alt+V", u"Num++"
    ShortcutCommand command;
};

std::span<const Shortcut> MainWindowShortcuts();

}  // namespace quira
