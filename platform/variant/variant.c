/*
** variant.c — storage of HwtVariant values.
**
** Payloads are single heap blocks (length header plus data) so that a copy
** is one allocation per text or array and a clear is one free. Arrays hold
** their elements inline after the header for the same reason.
*/
#include "hwt/variant.h"

#include <stdlib.h>
#include <string.h>

_Static_assert(sizeof(HwtVariant) == 16, "HwtVariant must stay 16 bytes");

void hwt_var_init(HwtVariant *v) { memset(v, 0, sizeof *v); }

void hwt_var_clear(HwtVariant *v)
{
    switch (v->vt) {
    case HWT_VT_STR: free(v->u.str); break;
    case HWT_VT_BYTES: free(v->u.bytes); break;
    case HWT_VT_ARRAY:
        if (v->u.array) {
            for (uint32_t i = 0; i < v->u.array->count; i++)
                hwt_var_clear(&v->u.array->items[i]);
            free(v->u.array);
        }
        break;
    default: break;
    }
    memset(v, 0, sizeof *v);
}

void hwt_var_move(HwtVariant *dst, HwtVariant *src)
{
    if (dst == src) return;
    /* src may live inside dst (moving an element of an array into the array
    ** itself): take it out before clearing dst frees its storage. */
    HwtVariant tmp = *src;
    memset(src, 0, sizeof *src);
    hwt_var_clear(dst);
    *dst = tmp;
}

void hwt_var_set_null(HwtVariant *v) { hwt_var_clear(v); v->vt = HWT_VT_NULL; }
void hwt_var_set_bool(HwtVariant *v, int value) { hwt_var_clear(v); v->vt = HWT_VT_BOOL; v->u.boolean = value ? -1 : 0; }
void hwt_var_set_i4(HwtVariant *v, int32_t value) { hwt_var_clear(v); v->vt = HWT_VT_I4; v->u.i4 = value; }
void hwt_var_set_i8(HwtVariant *v, int64_t value) { hwt_var_clear(v); v->vt = HWT_VT_I8; v->u.i8 = value; }
void hwt_var_set_r8(HwtVariant *v, double value) { hwt_var_clear(v); v->vt = HWT_VT_R8; v->u.r8 = value; }

/* The setters of text and bytes copy before they clear: the source may be
** the variant's own payload (or lie inside it), which clearing would free. */
int hwt_var_set_text(HwtVariant *v, const char *utf8, size_t len)
{
    HwtString *s = len < SIZE_MAX - sizeof(HwtString) ? malloc(sizeof *s + len + 1) : NULL;
    if (!s) return hwt_var_clear(v), -1;
    s->len = len;
    if (len) memcpy(s->data, utf8, len);
    s->data[len] = '\0';
    hwt_var_clear(v);
    v->vt = HWT_VT_STR;
    v->u.str = s;
    return 0;
}

int hwt_var_set_bytes(HwtVariant *v, const void *data, size_t len)
{
    HwtBytes *b = len < SIZE_MAX - sizeof(HwtBytes) ? malloc(sizeof *b + len) : NULL;
    if (!b) return hwt_var_clear(v), -1;
    b->len = len;
    if (len) memcpy(b->data, data, len);
    hwt_var_clear(v);
    v->vt = HWT_VT_BYTES;
    v->u.bytes = b;
    return 0;
}

int hwt_var_set_array(HwtVariant *v, int32_t lbound, uint32_t count)
{
    hwt_var_clear(v);
    if ((int64_t)lbound + (int64_t)count - 1 > INT32_MAX) return -1;
    HwtArray *a = calloc(1, sizeof *a + (size_t)count * sizeof(HwtVariant));
    if (!a) return -1;
    a->lbound = lbound;
    a->count = count;
    v->vt = HWT_VT_ARRAY;
    v->u.array = a;
    return 0;
}

int hwt_var_copy(HwtVariant *dst, const HwtVariant *src)
{
    if (dst == src) return 0;
    HwtVariant tmp;
    hwt_var_init(&tmp);
    switch (src->vt) {
    case HWT_VT_STR:
        if (hwt_var_set_text(&tmp, src->u.str->data, src->u.str->len)) return hwt_var_clear(dst), -1;
        break;
    case HWT_VT_BYTES:
        if (hwt_var_set_bytes(&tmp, src->u.bytes->data, src->u.bytes->len)) return hwt_var_clear(dst), -1;
        break;
    case HWT_VT_ARRAY:
        if (hwt_var_set_array(&tmp, src->u.array->lbound, src->u.array->count)) return hwt_var_clear(dst), -1;
        for (uint32_t i = 0; i < src->u.array->count; i++) {
            if (hwt_var_copy(&tmp.u.array->items[i], &src->u.array->items[i])) {
                hwt_var_clear(&tmp);
                hwt_var_clear(dst);
                return -1;
            }
        }
        break;
    default:
        tmp = *src;
        break;
    }
    hwt_var_move(dst, &tmp);
    return 0;
}

uint16_t hwt_var_type(const HwtVariant *v) { return v->vt; }

const char *hwt_var_text(const HwtVariant *v, size_t *len)
{
    if (v->vt != HWT_VT_STR) return NULL;
    if (len) *len = v->u.str->len;
    return v->u.str->data;
}

const uint8_t *hwt_var_bytes(const HwtVariant *v, size_t *len)
{
    if (v->vt != HWT_VT_BYTES) return NULL;
    if (len) *len = v->u.bytes->len;
    return v->u.bytes->data;
}

int hwt_var_array_bounds(const HwtVariant *v, int32_t *lbound, int32_t *ubound)
{
    if (v->vt != HWT_VT_ARRAY) return -1;
    if (lbound) *lbound = v->u.array->lbound;
    if (ubound) *ubound = (int32_t)((int64_t)v->u.array->lbound + v->u.array->count - 1);
    return 0;
}

const HwtVariant *hwt_var_array_citem(const HwtVariant *v, int32_t index)
{
    if (v->vt != HWT_VT_ARRAY) return NULL;
    int64_t off = (int64_t)index - v->u.array->lbound;
    if (off < 0 || off >= (int64_t)v->u.array->count) return NULL;
    return &v->u.array->items[off];
}

HwtVariant *hwt_var_array_item(HwtVariant *v, int32_t index)
{
    return (HwtVariant *)hwt_var_array_citem(v, index);
}
