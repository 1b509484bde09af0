/*
 * Catches exceptions that escape event delivery in notify and passes them to ShowErrorAndLog. It
 * builds the user's message, shows it through the replaceable error presenter, and writes a log
 * entry naming the active window and the focused control. The presenter is a function-local
 * static; SetErrorPresenter swaps it and returns the old one so that a caller can put it back.
 */
#include "client/shell/ui/VarnelApplication.h"

#include "client/shell/ExceptionMessages.h"
#include "client/shell/StoppedDatabase.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QMessageBox>
#include <QWidget>

namespace {

TErrorPresenter& errorPresenter()
{
    static TErrorPresenter presenter = [](const QString& message) {
        ExecMessageBox(QMessageBox::Critical, QStringLiteral("程序异常"), message, QMessageBox::Ok,
                       QApplication::activeWindow());
    };
    return presenter;
}

} // namespace

TVarnelApplication::TVarnelApplication(int& argc, char** argv) : QApplication(argc, argv) { }

bool TVarnelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorAndLog(e);
    }
    // After a caught exception the event counts as not handled.
    return false;
}

TErrorPresenter SetErrorPresenter(TErrorPresenter presenter)
{
    TErrorPresenter previous = errorPresenter();
    errorPresenter() = std::move(presenter);
    return previous;
}

void ShowErrorAndLog(const std::exception& e)
{
    const TExceptionText text = DescribeException(e);
    QString formText, controlText;
    // Read before the presenter runs, because the default presenter's modal box becomes the active
    // window.
    if (QWidget* form = QApplication::activeWindow())
        formText = QStringLiteral("窗体标题:") + form->windowTitle();
    if (QWidget* control = QApplication::focusWidget())
        controlText = QStringLiteral("组件名:") + control->objectName() + QStringLiteral("(")
            + QString::fromLatin1(control->metaObject()->className()) + QStringLiteral(")");
    const QString errorText = ExceptionErrorText(text);

    QString message = ExceptionMessageFor(text);
    // A database action that failed because the installation's own server
    // stopped: say so, and how to start it again.
    const bool databaseFailure =
        text.kind == TExceptionText::Kind::Database || errorText.contains(QLatin1String("connection dead"));
    // Only a database failure checks whether the local server stopped, and in that case the
    // server's message replaces the usual one.
    if (databaseFailure && LocalDatabaseStopped())
        message = LocalDatabaseStoppedMessage();
    errorPresenter()(message);
    WriteErrorLog(formText + QStringLiteral(" ") + QStringLiteral("\r\n") + controlText + QStringLiteral(" ")
                  + QStringLiteral("\r\n") + errorText);
}
