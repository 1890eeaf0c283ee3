/*
** hwt/winmsg.h — window handles and synchronous messages between a host and
** the libraries it loads.
**
** A process-wide table maps 32-bit handles (never 0) to a window procedure
** and its context. hwt_send_message calls the procedure directly on the
** calling thread and returns its result, as a synchronous send does; a
** procedure may send further messages while it handles one. Sending to 0 or
** to a handle nobody registered reaches nobody and returns 0.
**
** The quit request ends the innermost modal loop with the cancel result.
** A modal loop registers itself with hwt_modal_enter; a quit posted while no
** loop runs stays pending and ends the next loop as soon as it starts. This
** is what lets a window whose start-up failed close at once without a
** message. hwt_quit_reset drops a pending request so that a later call into
** the module starts afresh.
**
** Built as a shared library: the host and the module must see one table.
** All functions are for the user-interface thread; the table is guarded all
** the same, so a stray call from another thread cannot corrupt it.
*/
#ifndef HWT_WINMSG_H
#define HWT_WINMSG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WM_MODULE_NOTICE 1152u /* WM_USER + 128 */

typedef intptr_t (*HwtWndProc)(void *ctx, uint32_t hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);

/* Registers a window procedure; returns its new handle (never 0). */
uint32_t hwt_wnd_register(HwtWndProc proc, void *ctx);
void hwt_wnd_unregister(uint32_t hwnd);
int hwt_wnd_exists(uint32_t hwnd);
intptr_t hwt_send_message(uint32_t hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);

/* Modal loops. `end` is called (once) to end the loop with the cancel result. */
typedef void (*HwtModalEnd)(void *ctx);
void hwt_modal_enter(HwtModalEnd end, void *ctx);
void hwt_modal_leave(void);
void hwt_post_quit(void);
int hwt_quit_pending(void);
void hwt_quit_reset(void);

#ifdef __cplusplus
}
#endif

#endif
