#pragma once
#include <QApplication>
#include <functional>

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

// Shows the message for e (caption "程序异常", error icon) and hands the
// joined form, control and error texts to the error-log writer.
void ShowErrorAndLog(const std::exception& e);

// Where ShowErrorAndLog writes its entry; the operation log installs itself.
void SetErrorLogWriter(std::function<void(const QString&)> writer);
// Replaces the message box, for tests; returns the previous one.
using TErrorPresenter = std::function<void(const QString& message)>;
TErrorPresenter SetErrorPresenter(TErrorPresenter presenter);
