/*
** CallProgram.h — the entry points REDO13.so exports to a host.
**
** CallProgram opens the roster report window modally for the company and
** user of the host array and returns when the user has closed it:
**
**   index 0  text, not used           index 3  text, passed to the rights query
**   index 1  company name             index 4  user name
**   index 2  company database         index 5  user ID
**   index 6  64-bit integer whose low 32 bits name the host window
**
** The host window (a handle of hwt/winmsg.h) receives WM_MODULE_NOTICE with
** wParam 1 before the window shows and wParam 0 after it has closed, both
** with the module window's handle in lParam. The array stays the caller's.
**
** The result is non-zero when a window was created (also when its start-up
** failed and it closed at once). It is 0 when the call failed before any
** window existed (a host array that cannot be read, no widget application)
** or when the modal display itself failed; LastCallProgramError then says
** why, until the next call. Call both on the host's user-interface thread.
*/
#ifndef REDO13_CALLPROGRAM_H
#define REDO13_CALLPROGRAM_H

#include "hwt/variant.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

intptr_t CallProgram(int32_t unused, HwtVariant hostArray);
const char *LastCallProgramError(void);

#ifdef __cplusplus
}
#endif

#endif
