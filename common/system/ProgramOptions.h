#pragma once
// The options every program answers before it opens a window, a folder or a
// connection: --help (-h) prints the usage, --version (-v) the version, both
// to standard output and end with 0; an option the program does not know is
// named on standard error and ends it with 2. Qt's own options (-platform X,
// -style X, -reverse, ...) pass through to Qt.

#include <QString>
#include <QStringList>

#include <optional>

struct TProgramOptions {
    QString Program; // the name in the messages: "Varnel"
    QString Usage; // what --help prints below the version line
    QStringList Flags; // the program's options without a value, without dashes
    QStringList ValueOptions; // its options that take a value ("--port 5432" or "--port=5432")
    int MaxPositional = 0; // how many arguments that are no option it takes
};

// The version of the programs, e.g. "0.1".
QString ProgramVersion();

// args without the program name. Returns the exit code when the program must
// end now (0 after --help or --version, 2 after a wrong argument), nothing
// when it goes on.
std::optional<int> HandleStandardOptions(const QStringList& args, const TProgramOptions& options);
