// The one seam between the system and Windows.
//
// The system's code is Win32 code and includes this header and nothing else of
// the platform. Built with mingw it gets the Windows SDK; on Linux it gets
// winsim, our simulated Windows machine, which declares the same names, and so
// does the package check's Windows program, built with TESSEL_WINSIM.
#pragma once

#if defined(_WIN32) && !defined(TESSEL_WINSIM)
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <winver.h>
#else
#include <winsim/win32.h>
#endif
