#pragma once
// A person's photo on a window: the picture (or "无照片"), and "更换照片",
// which chooses a picture file and attaches it as the person's photo in
// place of the earlier one. Made to sit on any window of a person (the
// member card embeds it); the photo window shows it alone.

#include "client/person/PersonPhotos.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QFrame>

class QLabel;
class QPushButton;

class TPhotoBox : public QFrame {
    Q_OBJECT
public:
    explicit TPhotoBox(QWidget* parent = nullptr);

    // The photos folder (tests use their own).
    void SetPhotos(const TPersonPhotos& photos) { m_photos = photos; }
    // Shows the person's photo; an empty key shows none and disables the button.
    void SetPersonKey(const QString& key);
    const QString& PersonKey() const { return m_key; }
    // What the box shows now (null when no photo).
    QImage Shown() const { return m_shown; }

    // "更换照片": a file dialog for the picture, then Attach.
    void ChoosePhoto();
    // Attaches the picture file as the person's photo; a refusal is shown in
    // "提示" and the earlier photo stays. True when attached.
    bool Attach(const QString& pictureFile);

    QLabel* lblPhoto;
    QPushButton* btnChange;

signals:
    void PhotoChanged(const QString& key);

private:
    void showPhoto();

    TPersonPhotos m_photos;
    QString m_key;
    QImage m_shown;
};

// The photo window of one person ("照片"): the photo box and "关  闭".
class TFrmPersonPhoto : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFrmPersonPhoto(const QString& personKey, const QString& personName, QWidget* parent = nullptr);
    TPhotoBox* Box() const { return m_box; }

private:
    TPhotoBox* m_box;
};
