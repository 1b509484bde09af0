#include "common/system/FileReplacement.h"

#include "common/errors/VarnelError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

TFileReplacement::TFileReplacement(const QString& target) : m_target(target)
{
    const QFileInfo info(target);
    // "<name>.XXXXXX.tmp": a leftover of a crash is known by its ending.
    QByteArray pattern = QFile::encodeName(info.absoluteFilePath() + QStringLiteral(".XXXXXX.tmp"));
    // mkstemps creates the file with mode 0600 and never opens an existing one.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        throw EFOpenError(QStringLiteral("不能在“%1”中建立临时文件（%2）。")
                              .arg(info.absolutePath(), QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    m_temporary = QFile::decodeName(pattern);
}

TFileReplacement::~TFileReplacement()
{
    if (!m_committed)
        ::unlink(QFile::encodeName(m_temporary).constData());
}

void TFileReplacement::Commit()
{
    ReplaceFile(m_temporary, m_target);
    m_committed = true;
}

void ReplaceFile(const QString& from, const QString& to)
{
    // rename(2) puts the new file in the old one's place atomically: there is
    // no moment without a file, and a failure keeps the old one.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EFOpenError(
            QStringLiteral("不能写入文件“%1”（%2）。").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
}

bool CommitSaveFile(QSaveFile& file)
{
    if (!file.flush()) {
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return false;
    }
    return file.commit();
}
