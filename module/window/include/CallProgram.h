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
**
** RunRosterJob does what a user does in that window, without showing it:
** it starts the window for the host array (element 6 is read but no notice
** is sent, since no window opens), sets the criteria of the job, generates
** the roster and writes the requested workbook and/or PDF. `job` is an array
** of two-element arrays [name, value] of text; the names (case ignored) are
**
**   Proper, OrderBy, Status, NativePlace   a list item: its index or its text
**   UnitFrom, UnitTo, DeptFrom, DeptTo,    range fields, free text; a begin
**   EmployeeFrom, EmployeeTo, JobTitle     above its end is exchanged as on
**                                          leaving the group in the window
**   EntryFrom, EntryTo, LeaveFrom, LeaveTo dates, YYYYMMDD (or YYYY-MM-DD)
**   Xlsx, Pdf                              files to write; at least one
**
** An empty value leaves the window's start value. Every message the window
** would have shown goes to the job's log, which LastRosterJobLog returns
** until the next call, with the rows, the statuses counted and the files
** written. The result is ROSTER_JOB_SUCCEEDED only when every requested
** file was written. The calling process needs no display: without a Qt
** application the call makes one on the offscreen platform.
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

#define ROSTER_JOB_SUCCEEDED 0
#define ROSTER_JOB_BAD_REQUEST 1       /* host array or job unreadable, or a criterion the window cannot take */
#define ROSTER_JOB_STARTUP_FAILED 2    /* the window's start-up failed: server, rights, files */
#define ROSTER_JOB_GENERATION_FAILED 3 /* the generate button ended in an error box */
#define ROSTER_JOB_OUTPUT_FAILED 4     /* a requested file was not written */

int32_t RunRosterJob(int32_t unused, HwtVariant hostArray, HwtVariant job);
const char *LastRosterJobLog(void);

#ifdef __cplusplus
}
#endif

#endif
