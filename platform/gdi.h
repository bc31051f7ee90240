// The GDI driver-interface objects the renderer reads: line attributes,
// brushes and world-to-device transforms, as GDI hands them to a user-mode
// printer driver. Reals are 32-bit floats, as in user mode.
#pragma once

#include "winapi.h"

extern "C" {

typedef FLOAT FLOATL;
typedef ULONG FLONG;

// A style element or a width: a real for geometric lines, an integer for
// cosmetic ones.
typedef union _FLOAT_LONG {
    FLOATL e;
    LONG l;
} FLOAT_LONG, *PFLOAT_LONG;

// LINEATTRS.fl
#define LA_GEOMETRIC 0x00000001u
#define LA_ALTERNATE 0x00000002u
#define LA_STARTGAP 0x00000004u
#define LA_STYLED 0x00000008u

// LINEATTRS.iJoin
#define JOIN_ROUND 0
#define JOIN_BEVEL 1
#define JOIN_MITER 2

// LINEATTRS.iEndCap
#define ENDCAP_ROUND 0
#define ENDCAP_SQUARE 1
#define ENDCAP_BUTT 2

typedef struct _LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    ULONG cstyle;             // elements in pstyle
    PFLOAT_LONG pstyle;       // dash and gap lengths, alternating, dash first
    FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

// A brush as GDI passes it: iSolidColor is the colour of a solid brush and
// 0xFFFFFFFF for every other brush, which the driver realizes.
typedef struct _BRUSHOBJ {
    ULONG iSolidColor;
    PVOID pvRbrush;
    FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;

#define BRUSHOBJ_NOTSOLID 0xFFFFFFFFu

typedef struct _XFORML {
    FLOATL eM11;
    FLOATL eM12;
    FLOATL eM21;
    FLOATL eM22;
    FLOATL eDx;
    FLOATL eDy;
} XFORML, *PXFORML;

// GDI keeps the matrix of a transform object; the stand-in's object is the
// matrix itself, filled by whoever plays GDI's part.
typedef struct _XFORMOBJ {
    ULONG ulReserved;
    XFORML xform;
} XFORMOBJ, *PXFORMOBJ;

// Transform complexities answered by XFORMOBJ_iGetXform.
#define GX_IDENTITY 0
#define GX_OFFSET 1
#define GX_SCALE 2
#define GX_GENERAL 3
#define DDI_ERROR 0xFFFFFFFFu

// The complexity of the transform, and its matrix when pxform is given:
// identity (unit matrix, no offset), offset (unit matrix), scale (no
// off-diagonal terms), else general. DDI_ERROR without an object.
PLATAPI ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);

}  // extern "C"
