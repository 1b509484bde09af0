#pragma once
#include <functional>

struct TReceiverSettings;

// Starts the local database of this installation when it has one and it
// does not answer: one ping, then the server is started, 2 s later up to 300
// pings 200 ms apart until it answers. keepWaiting is asked between pings
// (false once the program is being closed). Returns true when it answers.
// Without a local database nothing is started and the result is true: the
// configured server is then someone else's. The port is the one the
// installation's server runs on, or a free one the program chose for it
// (settings.database.port is updated).
bool StartLocalDatabaseForReceiver(TReceiverSettings& settings, const std::function<bool()>& keepWaiting);
