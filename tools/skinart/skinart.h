#pragma once
// quira-skinart: draws the pictures of the shipped skins from their vector
// sources, and composes previews of a skin's faces for checking the art.

#include <QString>

namespace quira::skinart {

// Renders every skin folder of `sourceRoot` that holds a theme.json into
// <outputRoot>/<folder>/{normal,move,down}/, each picture at 1x and as its
// "@2x" twin. Returns false (after printing why) on the first failure.
bool renderSkins(const QString& sourceRoot, const QString& outputRoot);

// Composes the main and compact window faces of the layout file `item` of
// <programFolder>/skins/ as a user would see them (sample texts in the
// labels), at `scale` 1 or 2, into the PNG `outputPath`.
bool renderPreview(const QString& programFolder, const QString& item, int scale,
                   const QString& outputPath);

}  // namespace quira::skinart
