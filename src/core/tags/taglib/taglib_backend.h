#pragma once
// TagBackend over TagLib: the code of quira_taglib_backend.so.

#include <functional>

#include <taglib/tfile.h>

#include "core/tags/tag_backend.h"

namespace quira::tags {

// Edits a copy of the target's file and puts it in place of the original:
// `edit` gets the copy opened as the target's kind and says whether it saved
// (with the reason in `why` when not). The original stays as it was on any
// failure.
bool editTagFile(const TagTarget& target, QString* error,
                 const std::function<bool(TagLib::File& file, QString* why)>& edit);

class TagLibBackend final : public TagBackend {
public:
    bool analyse(const QString& path, Analysis* out, QString* error) const override;
    std::vector<Picture> readPictures(const TagTarget& target, PictureHome home) const override;
    bool saveFields(const TagTarget& target, const FieldChanges& changes,
                    QString* error) const override;
    bool savePictures(const TagTarget& target, PictureHome home, const std::vector<Picture>& added,
                      QString* error) const override;
};

}  // namespace quira::tags
