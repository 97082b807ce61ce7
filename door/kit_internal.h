// Seams between the kit's files; not for game code.
#pragma once

#include <string>

class Connection;

// Records a signal for the kit's wait loop (async-signal-safe).
void od_kit_signal(int sig);
// A kit error: one line on stderr and in the log.
void od_kit_error(const std::string& message);
// The attached connection, or null.
Connection* od_connection();
