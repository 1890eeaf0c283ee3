/*
** FakeLog.h — the stand-in picker libraries write what happens to them
** (loaded, called with which arguments, unloaded) into the file named by
** HWT_FAKE_PICKER_LOG, one line each, so a test can see whether a library
** was unloaded, and what it was handed, after the call has returned. They
** are written in C so that nothing in them keeps the loader from unloading
** them; their answer is chosen by HWT_FAKE_PICKER.
*/
#ifndef FAKE_LOG_H
#define FAKE_LOG_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((unused)) static void fakeLog(const char *format, ...)
{
    const char *path = getenv("HWT_FAKE_PICKER_LOG");
    if (!path) return;
    FILE *f = fopen(path, "a");
    if (!f) return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

__attribute__((unused)) static const char *fakeMode(void)
{
    const char *mode = getenv("HWT_FAKE_PICKER");
    return mode ? mode : "";
}

__attribute__((constructor)) static void fakeLoaded(void) { fakeLog("load"); }
__attribute__((destructor)) static void fakeUnloaded(void) { fakeLog("unload"); }

#endif
