#pragma once
#include <QString>

// What the programs write (the installation folder, backups, received
// packages, exports, the local database) is their user's alone: folders are
// created 0700 and files 0600.

// Sets the process's file-creation mask to 077, so that everything the
// program and the tools it starts create is private. Each program calls it
// first thing.
void UsePrivateFileModes();

// Creates the folder and any missing parent with mode 0700, whatever the
// mask. True when path is a folder afterwards (an existing one is left as it
// is).
bool MakePrivatePath(const QString& path);
