/*
 * Reports a save's outcome to the user and hands back its result; the three-argument form turns a
 * conflict refusal into a question about reading the row again.
 */
#include "client/records/ui/SaveOutcomeDisplay.h"

#include "client/shell/ui/ErrorHandler.h"
#include "client/shell/ui/MessageBoxes.h"

TSaveResult ShowSaveOutcome(QWidget* owner, const TSaveOutcome& outcome)
{
    // A refusal without a message shows nothing.
    if (outcome.Result == TSaveResult::Refused && !outcome.Message.isEmpty())
        ShowInfo(owner, outcome.Message);
    if (outcome.Result == TSaveResult::Failed && outcome.Error) {
        try {
            // Rethrowing recovers the exception's type; anything that is not a std::exception is
            // logged as an unknown error.
            std::rethrow_exception(outcome.Error);
        } catch (const std::exception& e) {
            ShowErrorAndLog(e);
        } catch (...) {
            ShowErrorAndLog(std::runtime_error("unknown error"));
        }
    }
    return outcome.Result;
}

TSaveResult ShowSaveOutcome(QWidget* owner, const TSaveOutcome& outcome, const std::function<void()>& reread)
{
    if (!outcome.Conflict || !reread)
        return ShowSaveOutcome(owner, outcome);
    if (AskConfirm(owner, outcome.Message + QStringLiteral("\n\n现在刷新吗？刷新后显示已保存的值，这次的修改不保存。")))
        reread();
    return outcome.Result;
}
