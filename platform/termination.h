#pragma once

// Requests to end the process from outside, turned into a flag the
// unattended installation polls, so that it can undo what it did and end
// instead of being cut off with its journal left behind.
namespace platform {

// From now on SIGTERM, SIGINT and SIGHUP (Windows: Ctrl+C, Ctrl+Break and
// the console window closed, the user logging off or the system shutting
// down) set the flag instead of ending the process. On Windows the console's
// close, log-off and shut-down give a process a few seconds only: the
// handler holds the process until endOfTerminationWait() is called, for at
// most 4.5 s.
void catchTerminationRequests();

// Whether such a request has arrived.
bool terminationRequested();

// The process has done what it had to before ending (Windows: releases the
// handler that holds the process).
void endOfTerminationWait();

}  // namespace platform
