/* A date picker that answers without a window (see FakeLog.h). */
#include "FakeLog.h"

#include <stdint.h>
#include <string.h>

/* Both buffers hold a length byte followed by that many bytes. The call is logged with the
   result's length on entry and the input bytes in hex, and then the result is filled according to
   the mode. */
__attribute__((visibility("default"))) void ActiveDateWindow(unsigned char *result, uint32_t appHandle, int32_t mode,
                                                             const unsigned char *date)
{
    char hex[2 * 255 + 1] = "";
    for (int i = 0; i < date[0]; ++i) snprintf(hex + 2 * i, 3, "%02X", date[1 + i]);
    fakeLog("call in=%d handle=%u mode=%d date=%s", (int)result[0], (unsigned)appHandle, (int)mode, hex);

    const char *answer = fakeMode();
    if (strcmp(answer, "echo") == 0) {
        memcpy(result, date, (size_t)date[0] + 1);
        return;
    }
    size_t length = strlen(answer);
    /* Any other mode is itself the answer text, capped at the 255 bytes a length byte can count. */
    if (length > 255) length = 255;
    result[0] = (unsigned char)length;
    memcpy(result + 1, answer, length);
}
