#pragma once
// The one engine function the message-loop dispatcher calls. The browser
// engine is not available for Windows here; the dispatcher test defines it
// and counts the calls.
void CefDoMessageLoopWork();
