#pragma once
// TagBackend over TagLib: the code of quira_taglib_backend.so.

#include "core/tags/tag_backend.h"

namespace quira::tags {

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
