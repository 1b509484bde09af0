#pragma once

// The client's start, from the instance guard to the end of the message
// loop. Returns the process exit code.
int RunClient(int argc, char** argv);
