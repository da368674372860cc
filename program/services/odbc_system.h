// The system's ODBC headers: unixODBC's on Linux, odbc32's on Windows, whose sql.h expects the types of
// windows.h to be declared first (kept lean: no min and max macros, no GDI).
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef NOGDI
#define NOGDI
#endif
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
