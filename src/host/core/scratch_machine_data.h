#pragma once
// Tests only: a machine data folder of the test's own, whichever way the OS decides where it is.
#ifdef _WIN32
#include "host/core/scratch_machine_data_win.h"
#else
#include "host/core/scratch_machine_data_posix.h"
#endif
