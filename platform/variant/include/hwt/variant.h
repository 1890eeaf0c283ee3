/*
** hwt/variant.h — the tagged value that crosses every library boundary.
**
** A HwtVariant is 16 bytes with a C layout: a 16-bit type code, padding, and
** an 8-byte payload. It is what the host hands to CallProgram, what the
** picker libraries take and return, and what the wire protocol carries, so
** its layout and its C functions are a stable ABI: a library built apart
** from this one can read and write it through these functions.
**
** The type codes follow the OLE numbering so that a reader who knows that
** world recognises them. Text is UTF-8 with an explicit length; arrays are
** one-dimensional with a lower bound; byte arrays carry data packets.
**
** Ownership: a variant owns what its payload points to. hwt_var_clear frees
** it and leaves an empty variant; hwt_var_copy makes a deep copy (arrays of
** arrays included), so the copy lives on after the original is cleared.
** Every function that replaces a value clears the old one first. A
** zero-filled struct is a valid empty variant.
**
** Functions that allocate return 0 on success and -1 when memory runs out;
** the destination is then left empty.
*/
#ifndef HWT_VARIANT_H
#define HWT_VARIANT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HWT_VT_EMPTY = 0,
    HWT_VT_NULL = 1,
    HWT_VT_I4 = 3,
    HWT_VT_R8 = 5,
    HWT_VT_STR = 8,
    HWT_VT_BOOL = 11,
    HWT_VT_I8 = 20,
    HWT_VT_ARRAY = 0x200C, /* array of variants */
    HWT_VT_BYTES = 0x2011  /* array of bytes */
};

typedef struct HwtString { size_t len; char data[]; } HwtString;        /* NUL after data[len] */
typedef struct HwtBytes  { size_t len; uint8_t data[]; } HwtBytes;
typedef struct HwtArray  HwtArray;

typedef struct HwtVariant {
    uint16_t vt;
    uint16_t reserved1, reserved2, reserved3;
    union {
        int32_t i4;
        int64_t i8;
        double r8;
        int16_t boolean; /* -1 true, 0 false, as the platform stores it */
        HwtString *str;
        HwtArray *array;
        HwtBytes *bytes;
    } u;
} HwtVariant;

struct HwtArray {
    int32_t lbound;
    uint32_t count;
    HwtVariant items[];
};

void hwt_var_init(HwtVariant *v);
void hwt_var_clear(HwtVariant *v);
int hwt_var_copy(HwtVariant *dst, const HwtVariant *src);
/* Moves src into dst (dst cleared first); src becomes empty. */
void hwt_var_move(HwtVariant *dst, HwtVariant *src);

void hwt_var_set_null(HwtVariant *v);
void hwt_var_set_bool(HwtVariant *v, int value);
void hwt_var_set_i4(HwtVariant *v, int32_t value);
void hwt_var_set_i8(HwtVariant *v, int64_t value);
void hwt_var_set_r8(HwtVariant *v, double value);
int hwt_var_set_text(HwtVariant *v, const char *utf8, size_t len);
int hwt_var_set_bytes(HwtVariant *v, const void *data, size_t len);
/* An array of `count` empty variants with indices lbound .. lbound+count-1. */
int hwt_var_set_array(HwtVariant *v, int32_t lbound, uint32_t count);

uint16_t hwt_var_type(const HwtVariant *v);
/* Text payload and its length, or NULL when the variant holds no text. */
const char *hwt_var_text(const HwtVariant *v, size_t *len);
const uint8_t *hwt_var_bytes(const HwtVariant *v, size_t *len);
/* Bounds of an array; returns -1 when the variant is not an array. */
int hwt_var_array_bounds(const HwtVariant *v, int32_t *lbound, int32_t *ubound);
/* Element by index within the bounds, or NULL. The element stays owned by
** the array; write into it with the setters above. */
HwtVariant *hwt_var_array_item(HwtVariant *v, int32_t index);
const HwtVariant *hwt_var_array_citem(const HwtVariant *v, int32_t index);

#ifdef __cplusplus
}
#endif

#endif
