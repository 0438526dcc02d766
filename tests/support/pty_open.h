// openpty() and forkpty(), from wherever the system declares them.
#pragma once

#if defined(__linux__)
#include <pty.h>
#elif defined(__FreeBSD__)
#include <libutil.h>
#else
#include <util.h>  // macOS and the other BSDs
#endif
