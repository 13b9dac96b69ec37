// The clock and the pause.
#include "con32.h"
#include "utilities/system_time.h"

platform::SystemTime SharedSystemTime;
