#pragma once
// The clients' settings file of a network installation: section
// ValidDataBase of statistics.ini with the clients' account and its password
// (scrambled), which the server's set-up writes and each client's set-up
// reads. It opens the database, so it is made readable by its owner only
// (mode 0600) and never put where another file stood unless asked.

#include "common/config/NetworkSettings.h"

#include <QString>
#include <QStringList>

#include <memory>

class TFileReplacement;

// The refusal of a settings file that exists when --overwrite is not given.
QString SettingsFileExistsMessage(const QString& path);

// A settings file claimed before the server is touched, so that a password
// generated on the server always has its place: the file is created empty
// (mode 0600) at once, or, with overwrite, a temporary file beside it that
// replaces it when written. Dropped unwritten, it leaves the folder as it
// was. Throws EConfigError when the file exists and overwrite is not given,
// EFOpenError when the folder does not take it.
class TClientSettingsFile {
public:
    TClientSettingsFile(const QString& path, bool overwrite);
    ~TClientSettingsFile();
    TClientSettingsFile(const TClientSettingsFile&) = delete;
    TClientSettingsFile& operator=(const TClientSettingsFile&) = delete;

    const QString& path() const { return m_path; }
    // Writes the settings' lines (NetworkSettingsLines) and puts the file in
    // place. Throws EFOpenError.
    void write(const TNetworkSettings& settings);
    // Writes the lines and puts the file in place. Throws EFOpenError.
    void writeLines(const QStringList& lines);

private:
    QString m_path;
    int m_fd = -1; // the file created for this run
    std::unique_ptr<TFileReplacement> m_replacement;
    bool m_written = false;
};

// The settings a clients' settings file holds. A missing key keeps the value
// of defaults, the password included (hasPassword tells whether the file gave
// one). Throws EConfigError when the file cannot be read or holds no section
// ValidDataBase.
TNetworkSettings ReadClientSettingsFile(const QString& path, const TNetworkSettings& defaults,
                                        bool* hasPassword = nullptr);
