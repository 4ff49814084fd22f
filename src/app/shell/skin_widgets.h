#pragma once
// The two kinds of skinned picture on the player's face.
//
// TSkinButton shows one of three pictures (normal, hover, pressed) chosen by
// SkinButtonState from its mouse events, takes the size of its normal
// picture, and raises clicked() on a release over it (doubleClicked() on a
// double click). Toggle buttons keep the pressed picture while their mode is
// on (setOn). TSkinPicture shows a single picture at its own size.
//
// Pictures carry their device pixel ratio (the @2x twins), so the widgets
// size themselves by deviceIndependentSize(). UI thread only; Qt parent
// ownership.

#include <QImage>
#include <QWidget>

#include <array>

#include "core/ui/skin_button.h"
#include "core/ui/skin_pictures.h"

namespace quira {

class TSkinButton : public QWidget {
    Q_OBJECT
public:
    explicit TSkinButton(SkinPictureId id, bool toggle = false, QWidget* parent = nullptr);

    SkinPictureId pictureId() const { return m_id; }
    // The three pictures; the button takes the normal one's size.
    void setPictures(const QImage& normal, const QImage& move, const QImage& down);
    void setOn(bool on);
    bool isOn() const { return m_state.isOn(); }
    // The picture shown now.
    SkinPictureState shownState() const { return m_state.picture(); }
    const QImage& shownImage() const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SkinPictureId m_id;
    SkinButtonState m_state;
    std::array<QImage, kSkinPictureStateCount> m_images;
};

class TSkinPicture : public QWidget {
    Q_OBJECT
public:
    explicit TSkinPicture(QWidget* parent = nullptr);
    // Shows `image` and takes its size unless `keepSize`.
    void setImage(const QImage& image, bool keepSize = false);
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

}  // namespace quira
