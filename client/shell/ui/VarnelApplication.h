#pragma once
#include "client/shell/ui/ErrorHandler.h"

#include <QApplication>

// The client's application object. An exception that escapes an event
// handler ends here instead of tearing the program down: it is shown with
// one of the fixed messages and written to the operation log as an error
// entry (ShowErrorAndLog).
class TVarnelApplication : public QApplication {
    Q_OBJECT
public:
    TVarnelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
