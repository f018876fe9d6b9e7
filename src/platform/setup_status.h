// SetupStatus: the 32-bit result of the file, folder and device operations.
//
// 0 is success. Failures carry 0xE2 (devices, OEM INF registry lookups) or 0xE6
// (files and folders) in the top byte, the operation in the second byte, and in
// the low 16 bits a condition of the operation (0xF0nn) or the low 16 bits of a
// Windows error code.
#pragma once

#include "platform/win32.h"

using SetupStatus = DWORD;

constexpr SetupStatus kSetupSuccess = 0;

// The operation's code with the low 16 bits of a Windows error.
constexpr SetupStatus WithError(SetupStatus operation, DWORD error) { return operation | (error & 0xFFFF); }
