// The socket layer is loaded by a start-up callback, so the whole test program
// runs inside FrameworkInit and FrameworkShutdown.
#include "support/FrameworkTestEnvironment.h"
