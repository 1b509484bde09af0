#pragma once
#include <QString>

// The archive password of every package. Installations must agree on it, so
// it has always had one built-in value; it is now a setting (section
// "Package", key "ArchivePassword" of statistics.ini, stored scrambled like
// LogPassword) whose default is that value.
QString DefaultArchivePassword();
QString ArchivePassword(const QString& iniPath);
// ArchivePassword of statistics.ini in the installation folder.
QString ArchivePassword();
