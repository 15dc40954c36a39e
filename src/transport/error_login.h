#pragma once
// The error login file of a port: model, local date and time, the error text and the last
// received frames (the service programming code masked), "error_login_COM<n>.txt".
//
// It goes next to the module file; where that folder cannot take it (a library installed in a
// system folder), into the configuration folder ($TN6200_HOME). It is created for its user only
// (mode 0600) and replaced whole; a symbolic link at its name is replaced by the file, never
// followed, so a link planted there cannot make it overwrite another file.
#include "platform/environment.h"

#include <string>
#include <vector>

namespace tn6200 {

struct ErrorLoginWrite {
    bool written = false;
    std::string path;         // the file written (or, when none was, the last one tried)
    std::string moduleError;  // why the module's folder did not take it ("" when it did)
    std::string error;        // why no file was written
};

// "error_login_COM<port + 1>.txt".
std::string ErrorLoginFileName(int port);

// Writes the file for a port from the error text and the frame log's texts.
ErrorLoginWrite WriteErrorLoginFile(const platform::Environment& env, const std::vector<std::string>& frames,
                                    const std::string& errorText, int port);

} // namespace tn6200
