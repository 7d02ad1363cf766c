#pragma once

// Makes a failed toolkit assert an error in the log instead of a dialog or a
// stop: Debian builds wxWidgets with its checks on, and one firing inside a
// decoder must not put a question to the user or halt a batch. Call once at
// start-up; safe for asserts raised on any thread.
void LogAssertsAsErrors();
