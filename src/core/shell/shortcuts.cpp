/*
 * A fixed table of 26 rows, each pairing a key sequence in portable text form with the command it
 * runs, handed out as a read-only span over static storage. Callers neither own nor copy the rows,
 * and the list order is the table's order.
 */
#include "core/shell/shortcuts.h"

#include <array>

namespace quira {
namespace {

// "Num+" marks the keypad: the keypad plus and minus, not the main keys.
constexpr std::array<Shortcut, 26> kShortcuts{{
    {u"Ins", ShortcutCommand::PlayKey},
    {u"F1", ShortcutCommand::Previous},
    {u"F2", ShortcutCommand::Next},
    {u"Alt+V", ShortcutCommand::Mute},
    {u"Alt+R", ShortcutCommand::Repeat},
    {u"Alt+S", ShortcutCommand::OrderMode},
    {u"Num++", ShortcutCommand::Louder},
    {u"Num+-", ShortcutCommand::Quieter},
    {u"Alt+W", ShortcutCommand::AlwaysOnTop},
    {u"Ctrl+Ins", ShortcutCommand::AddFolder},
    {u"Ctrl+U", ShortcutCommand::AddRadioStation},
    {u"Ctrl+L", ShortcutCommand::OpenPlaylist},
    {u"Ctrl+S", ShortcutCommand::SavePlaylist},
    {u"Ctrl+Del", ShortcutCommand::ClearPlaylist},
    {u"Shift+E", ShortcutCommand::RemoveMissingFiles},
    {u"Shift+1", ShortcutCommand::SortByTime},
    {u"Shift+3", ShortcutCommand::SortByTitle},
    {u"Shift+0", ShortcutCommand::SortByFileName},
    {u"Alt+O", ShortcutCommand::OpenContainingFolder},
    {u"F3", ShortcutCommand::ContinueSearch},
    {u"Ctrl+T", ShortcutCommand::TagEditor},
    {u"Ctrl+P", ShortcutCommand::Settings},
    {u"F5", ShortcutCommand::PreviousPreset},
    {u"F6", ShortcutCommand::NextPreset},
    {u"F7", ShortcutCommand::PreviousProfile},
    {u"F8", ShortcutCommand::NextProfile},
}};

}  // namespace

// The span refers to a namespace-scope constant, so it stays valid for the whole run of the
// program.
std::span<const Shortcut> MainWindowShortcuts() {
    return kShortcuts;
}

}  // namespace quira
