/* Tessel64.dll: the setup library of the QEV HD audio codec driver package.
 *
 * The package's setup program loads the library from the package's "QEVHDAud"
 * folder and calls one of the two exports, stdcall, by their undecorated names.
 * Each takes the setup program's window (the owner of the shell lookups) and
 * two 32-bit values that are not read, runs to its end on the caller's thread
 * and returns:
 *    0  done
 *   -1  a step that the sequence depends on failed
 *   -2  no HD audio device of the codec maker is present; the library has
 *       already shown "We can't find HD audio device"
 */
#ifndef TESSEL64_H
#define TESSEL64_H

#if defined(_WIN32) && !defined(TESSEL_WINSIM)
#include <windows.h>
#else
#include <winsim/win32.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

LONG WINAPI InstallAudio(HWND owner, DWORD reserved1, DWORD reserved2);
LONG WINAPI UnInstallAudio(HWND owner, DWORD reserved1, DWORD reserved2);

typedef LONG(WINAPI* Tessel64Entry)(HWND owner, DWORD reserved1, DWORD reserved2);

#ifdef __cplusplus
}
#endif

#endif
