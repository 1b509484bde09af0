/*
 * Sets a private file-creation mask and creates folders, with any missing parents, with mode 0700.
 */
#include "common/system/PrivateFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

void UsePrivateFileModes() { ::umask(S_IRWXG | S_IRWXO); }

bool MakePrivatePath(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    struct stat st { };
    if (::stat(QFile::encodeName(clean).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Parents are created first, recursing upward until cleanPath of "/.." returns the same path
    // at the root.
    const QString parent = QDir::cleanPath(clean + QStringLiteral("/.."));
    if (parent != clean && !MakePrivatePath(parent))
        return false;
    // mkdir only takes bits away from 0700, so a new folder is never more open.
    const QByteArray native = QFile::encodeName(clean);
    if (::mkdir(native.constData(), S_IRWXU) == 0)
        return true;
    // Another process may create the folder between stat and mkdir, so EEXIST still counts as
    // success when the path is a folder.
    return errno == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
