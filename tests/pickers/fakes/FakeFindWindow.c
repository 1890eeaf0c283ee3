/* A lookup picker that answers without a window (see FakeLog.h). */
#include "FakeLog.h"

#include "hwt/variant.h"

#include <string.h>

/* Formats one array item for the log line: a string as its text, an integer as #n, <missing> when
   there is no item at that index, or else the type number; snprintf cuts anything longer than
   size. */
static void describe(char *out, size_t size, const HwtVariant *array, int index)
{
    const HwtVariant *item = hwt_var_array_citem(array, index);
    if (!item) {
        snprintf(out, size, "<missing>");
    } else if (hwt_var_type(item) == HWT_VT_STR) {
        snprintf(out, size, "%s", hwt_var_text(item, NULL));
    } else if (hwt_var_type(item) == HWT_VT_I4) {
        snprintf(out, size, "#%d", (int)item->u.i4);
    } else {
        snprintf(out, size, "<type %d>", (int)hwt_var_type(item));
    }
}

/* Builds the answer the lookup tests expect back: a two-item array with the code in item 0 and the
   name in item 1. */
static void setPair(HwtVariant *result, const char *code, const char *name)
{
    hwt_var_set_array(result, 0, 2);
    hwt_var_set_text(hwt_var_array_item(result, 0), code, strlen(code));
    hwt_var_set_text(hwt_var_array_item(result, 1), name, strlen(name));
}

__attribute__((visibility("default"))) void F2Windows(HwtVariant *result, const HwtVariant *context,
                                                      const HwtVariant *query, const HwtVariant *titles)
{
    char c[4][128], q[4][256], t[2][128];
    for (int i = 0; i < 4; ++i) describe(c[i], sizeof c[i], context, i);
    for (int i = 0; i < 4; ++i) describe(q[i], sizeof q[i], query, i);
    for (int i = 0; i < 2; ++i) describe(t[i], sizeof t[i], titles, i);
    /* in= logs the result's type on entry, showing whether the wrapper passed in an empty variant. */
    fakeLog("call in=%d context=%s|%s|%s|%s query=%s|%s|%s|%s titles=%s|%s", (int)hwt_var_type(result), c[0], c[1],
            c[2], c[3], q[0], q[1], q[2], q[3], t[0], t[1]);

    /* "empty" and any unknown mode leave result exactly as it came in. */
    const char *mode = fakeMode();
    if (strcmp(mode, "code") == 0) setPair(result, " A001 ", "Sales");
    else if (strcmp(mode, "blanks") == 0) setPair(result, "   ", "nothing");
    else if (strcmp(mode, "text") == 0) hwt_var_set_text(result, "A001", 4);
    else if (strcmp(mode, "from-one") == 0) {
        hwt_var_set_array(result, 1, 1);
        hwt_var_set_text(hwt_var_array_item(result, 1), "A001", 4);
    }
    /* "empty": the user cancelled. */
}
