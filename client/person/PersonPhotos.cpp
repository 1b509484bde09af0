/*
 * Maps a person key to a PNG file in one folder, and reads, writes and removes that file.
 * PhotoPath is the one place a path is made, and it throws for any key that IsPhotoKey rejects;
 * HasPhoto and Remove test the key first and answer false instead of throwing. Attach reads a
 * picture or takes one already read, scales it down to MaxSide and writes it through a QSaveFile.
 */
#include "client/person/PersonPhotos.h"

#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"
#include "common/system/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>

// Example: "A0001_x" passes, while "../a", "a b", "" and any 65-character key fail.
bool IsPhotoKey(const QString& key)
{
    if (key.isEmpty() || key.size() > 64)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

TPersonPhotos::TPersonPhotos(QString folder)
    : m_folder(folder.isEmpty() ? ProgramPath(QStringLiteral("photos")) : std::move(folder))
{
    // Trailing slashes are dropped so that PhotoPath adds exactly one: "/data/photos//" becomes
    // "/data/photos".
    while (m_folder.endsWith(u'/'))
        m_folder.chop(1);
}

QString TPersonPhotos::PhotoPath(const QString& key) const
{
    if (!IsPhotoKey(key))
        throw EVarnelError(PhotoMessages::BadKey);
    return m_folder + u'/' + key + QStringLiteral(".png");
}

bool TPersonPhotos::HasPhoto(const QString& key) const { return IsPhotoKey(key) && QFile::exists(PhotoPath(key)); }

QImage TPersonPhotos::Photo(const QString& key) const
{
    if (!HasPhoto(key))
        return {};
    // The stored file is always read as PNG, the format Attach writes.
    QImageReader reader(PhotoPath(key), "png");
    return reader.read();
}

void TPersonPhotos::Attach(const QString& key, const QString& pictureFile) const
{
    PhotoPath(key); // the key first: a bad key reads nothing
    const QImage picture = ReadPicture(pictureFile);
    if (picture.isNull())
        throw EVarnelError(PhotoMessages::NotAnImage);
    Attach(key, picture);
}

QImage TPersonPhotos::ReadPicture(const QString& pictureFile)
{
    QImageReader reader(pictureFile);
    reader.setAutoTransform(true);
    return reader.read();
}

void TPersonPhotos::Attach(const QString& key, const QImage& picture) const
{
    const QString path = PhotoPath(key);
    if (picture.isNull())
        throw EVarnelError(PhotoMessages::NotAnImage);
    QImage image = picture;
    // A 3000×2000 picture becomes 1024×682; an 800×600 picture is kept as it is.
    if (image.width() > MaxSide || image.height() > MaxSide)
        image = image.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The folder is made before writing; if that fails, the write counts as failed.
    if (!MakePrivatePath(m_folder))
        throw EVarnelError(PhotoMessages::WriteFailed);
    // Written beside the old photo and put in its place when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        throw EVarnelError(PhotoMessages::WriteFailed);
    // After the commit the file can be read and written by its owner only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool TPersonPhotos::Remove(const QString& key) const
{
    if (!HasPhoto(key))
        return false;
    return QFile::remove(PhotoPath(key));
}
