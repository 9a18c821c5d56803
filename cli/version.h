// The program's version, the one in the version resource.
#pragma once

const char* program_version();
