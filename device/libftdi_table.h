// The libftdi1 back end (Linux): D2XX-shaped functions over the open
// libftdi1, bound at run time, filling the same table as FTDI's library, so
// every device operation runs over either.
#pragma once

// 1 when libftdi1.so.2 and the functions it needs were bound into the table,
// 0 otherwise (the table is then untouched).
int LoadLibftdiTable();

// Why the last open through libftdi1 failed, for a message that says what to do.
enum class OpenProblem { none, no_permission, busy, other };
OpenProblem libftdi_open_problem();
