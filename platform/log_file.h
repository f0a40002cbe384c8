#pragma once
// Opening and rotating the log file in a temp folder that other users may
// share. Everything here is safe to call from a signal handler.

namespace vzor::platform {

// Moves the current log aside (rename over the previous one) when it is a
// regular file owned by this user; links and other users' files stay put.
bool RotateLogFile(const char* path, const char* previousPath);

// Opens the log for appending without following a link at the path and with
// mode 0600 for a new file. Only a regular file owned by this user is taken;
// with truncate it is emptied first. Returns the descriptor or -1.
int OpenLogFile(const char* path, bool truncate);

}  // namespace vzor::platform
