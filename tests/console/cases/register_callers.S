// The assembly callers of the host tests' register dump cases, built into the console tests.
#include "tests/host/register_callers.S"
