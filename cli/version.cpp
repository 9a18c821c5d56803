#include "cli/version.h"

// VELKARO_VERSION comes from the build (the project's version).
const char* program_version() {
    return VELKARO_VERSION;
}
