#pragma once
// Telling the user what a save or delete came to: a refusal in "提示", a
// failure through the application's exception handler (its category message
// and the error entry of the operation log).

#include "client/records/SavePipeline.h"

#include <functional>

class QWidget;

// Returns the outcome's result, so callers can go on with it.
TSaveResult ShowSaveOutcome(QWidget* owner, const TSaveOutcome& outcome);

// The same, but a refusal because the stored row changed meanwhile asks
// whether to read it again ("刷新", the edits given up) and calls reread
// when the user agrees. The result stays Refused either way.
TSaveResult ShowSaveOutcome(QWidget* owner, const TSaveOutcome& outcome, const std::function<void()>& reread);
