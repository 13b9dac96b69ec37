// The procedures with exact frames of the host tests, built into the console tests.
#include "tests/host/frame_procedures.S"
