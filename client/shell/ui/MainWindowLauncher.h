#pragma once

class TSingleInstanceGuard;

// After the connection: the login, then the main window. Returns true when
// the main window is shown (the message loop then runs until it closes).
bool StartSession(TSingleInstanceGuard& guard);
