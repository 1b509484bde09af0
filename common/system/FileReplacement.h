#pragma once
// Replacing a file so that whoever reads it finds the old file or the whole
// new one, never a part: the new content goes to a temporary file in the
// same folder, which is renamed over the old file only when it is complete.
// A failure on the way leaves the old file as it was.
//
// QSaveFile does this for content the program writes itself; these serve
// writers that need a file name (the database dump, the workbook library)
// and files made elsewhere in the same folder.

#include <QString>

class QSaveFile;

class TFileReplacement {
public:
    // Creates the temporary file "<target>.XXXXXX.tmp" (mode 0600, empty)
    // beside target. Throws EFOpenError when the folder does not take it.
    explicit TFileReplacement(const QString& target);
    // Removes the temporary file unless it was committed.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    const QString& Target() const { return m_target; }
    // Where the writer writes the new content.
    const QString& TemporaryPath() const { return m_temporary; }
    // Moves the complete temporary file over the target in one step. Throws
    // EFOpenError; the target is then unchanged.
    void Commit();

private:
    QString m_target;
    QString m_temporary;
    bool m_committed = false;
};

// Moves the complete file from over to in one step (both in one folder, or
// at least on one file system). Throws EFOpenError; to is then unchanged.
void ReplaceFile(const QString& from, const QString& to);

// Commits a QSaveFile that was written: flushes its buffer first and puts
// the file in place only when that succeeded. (commit() alone does not
// notice a failing write of the last buffered bytes and would put a
// truncated file in place.) False, the target unchanged, otherwise; the
// file's errorString() tells why.
bool CommitSaveFile(QSaveFile& file);
