#pragma once
// Telling the user what a save or delete came to: a refusal in "提示", a
// failure through the application's exception handler (its category message
// and the error entry of the operation log).

#include "client/records/SavePipeline.h"

class QWidget;

// Returns the outcome's result, so callers can go on with it.
TSaveResult ShowSaveOutcome(QWidget* owner, const TSaveOutcome& outcome);
