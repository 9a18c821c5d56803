// What the benchmarks do to the virtual chip between runs: point it at a
// settings file and have it read them afresh.
#pragma once
#include <string>

void set_environment(const char* name, const std::string& value);

// The virtual chip's test hook in the loaded driver module; nothing for a real driver.
void reload_virtual_chip(void* module);
