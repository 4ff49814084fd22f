// Cover pictures of TBassTag decoded into images: the only part of the tag
// binding that needs Qt's image readers (Qt Gui), kept in its own file so
// programs that read and write tags without showing pictures (quira-cli) do
// not load Qt Gui.

#include <QBuffer>
#include <QImageReader>

#include "core/tags/bass_deck_tag.h"

namespace quira {
namespace {

// Decodes picture bytes as the declared kind; a cover whose MIME type says
// JPEG but holds a PNG (a common labelling slip) still shows.
bool decodePicture(const QByteArray& bytes, const QString& mime, QImage* image, QString* error) {
    const bool jpeg = mime.contains(u"jpeg") || mime.contains(u"jpg");
    const QByteArray declared = jpeg ? QByteArrayLiteral("JPEG") : QByteArrayLiteral("PNG");
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, declared);
    // A picture tag may claim any size; refuse to allocate for absurd ones.
    reader.setAllocationLimit(256);
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        const bool other =
            bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n");
        if (other) {
            buffer.seek(0);
            QImageReader sniffing(&buffer);
            sniffing.setAllocationLimit(256);
            decoded = sniffing.read();
        }
    }
    if (decoded.isNull()) {
        if (error != nullptr) {
            *error = QStringLiteral("cannot decode the %1 picture: %2")
                         .arg(QString::fromLatin1(declared), reader.errorString());
        }
        return false;
    }
    *image = std::move(decoded);
    return true;
}

}  // namespace

bool TBassTag::getPicture(QImage* bitmap, QString* error) {
    if (error != nullptr) {
        error->clear();
    }
    QByteArray bytes;
    const QString mime = AUDIOPictureExtract(&bytes);
    if (!IsPictureMime(mime) || bitmap == nullptr) {
        return false;
    }
    return decodePicture(bytes, mime, bitmap, error);
}

}  // namespace quira
