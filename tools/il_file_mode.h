// The IL-input mode of vornixc: one IL stream file compiled through the
// IL-level interface on the Zentho target.
#pragma once

#include <string>

// Stage -1 takes the stage from the stream's version token; 0 vertex, 1 pixel.
// Prints the IL, the machine-code listing and the record's counts; answers the exit status (0 compiled, 1 failed, 2 unreadable file).
int CompileILFile(const std::string& path, int stage);
