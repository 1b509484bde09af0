#pragma once
// One photo per person, kept as a file in the installation folder:
// photos/<person key>.png. Attaching a picture reads it as an image (anything
// else is refused), writes it anew as PNG, at most 1024 pixels on its longer
// side, and replaces the person's earlier photo in one step, so a failed
// write leaves the earlier photo as it was.
//
// Only a well-formed key becomes part of a file name: 1 to 64 characters,
// each an ASCII letter, digit, "-" or "_". Any other key (with "/", "\\",
// "..", blanks, other characters) is refused before a path is made.

#include <QImage>
#include <QString>

namespace PhotoMessages {
inline const QString BadKey = QStringLiteral("人员标识不正确，不能保存照片！");
inline const QString NotAnImage = QStringLiteral("所选文件不是可以识别的图片！");
inline const QString WriteFailed = QStringLiteral("照片保存失败！");
} // namespace PhotoMessages

// Whether the key may name a photo file.
bool IsPhotoKey(const QString& key);

class TPersonPhotos {
public:
    // The photos folder: ProgramPath("photos") unless another is given.
    explicit TPersonPhotos(QString folder = {});

    const QString& Folder() const { return m_folder; }
    static constexpr int MaxSide = 1024;

    // The photo's file for the key; throws EVarnelError for a key that is
    // not well formed.
    QString PhotoPath(const QString& key) const;
    bool HasPhoto(const QString& key) const;
    // The person's photo; a null image when there is none.
    QImage Photo(const QString& key) const;
    // Attaches the picture in the file as the person's photo, replacing any
    // earlier one. Throws EVarnelError with one of PhotoMessages.
    void Attach(const QString& key, const QString& pictureFile) const;
    void Attach(const QString& key, const QImage& picture) const;
    // The picture in the file as a chosen picture is read (any image format,
    // turned as its metadata says); a null image when it is none.
    static QImage ReadPicture(const QString& pictureFile);
    // Removes the person's photo; true when there was one.
    bool Remove(const QString& key) const;

private:
    QString m_folder;
};
