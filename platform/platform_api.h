// The platform surface the program is written against: the Windows console API, the
// multimedia clock, the C runtime's `system` and the standard output stream.
//
// On Windows this is the real thing. Everywhere else it is our own layer, which offers the
// same names, types and constants; the backend behind it (a terminal or a simulated console)
// is chosen when the program is linked.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>
#else
#include "platform/layer/console_api.h"
#endif

#include <cstdlib>   // system
#include <iostream>  // std::cout
