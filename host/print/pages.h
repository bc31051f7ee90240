// The pages a print job draws: images, blank pages and drawing scripts,
// played into the graphics driver through the function table its
// DrvEnableDriver handed out, the way GDI plays an application's drawing.
#pragma once

#include <string>

#include "gdidrv.h"

// Where one page (or one band of it) is drawn.
struct HOSTPAGECTX {
    const DRVENABLEDATA* ded;  // the graphics driver's function table
    SURFOBJ* surface;          // the locked device surface the calls draw on
    SIZEL page;                // the printable area in device pixels (GDIINFO ulHorzRes, ulVertRes)
    LONG dpiX, dpiY;           // device resolution (GDIINFO ulLogPixelsX, ulLogPixelsY)
    BOOL color;                // the device prints colour
    POINTL origin;             // band origin, subtracted from every page coordinate ({0, 0} when not banding)
};

// ---- images ------------------------------------------------------------------
// A decoded image as a bitmap surface (PLAT_NewBitmap); nullptr and a
// one-line message naming the file when it cannot be read or decoded.
SURFOBJ* HOST_LoadImage(const std::string& path, std::string* error);
void HOST_FreeImage(SURFOBJ* image);

// Draws the image with DrvStretchBlt to fill the printable area, keeping its
// aspect, centred. FALSE and a message when the driver refuses.
BOOL HOST_PlayImage(SURFOBJ* image, const HOSTPAGECTX* ctx, std::string* error);

// ---- drawing scripts -----------------------------------------------------------
struct HOSTSCRIPT;

// Reads a script of drawing calls. nullptr and a one-line message
// ("FILE:LINE: what is wrong") on any error, including raster operations
// that the driver hands to the engine and text, which is refused.
HOSTSCRIPT* HOST_ReadScript(const std::string& text, const std::string& name, std::string* error);
HOSTSCRIPT* HOST_ReadScriptFile(const std::string& path, std::string* error);
void HOST_FreeScript(HOSTSCRIPT* script);

// Plays the script's calls for one page or band. FALSE and a message when a
// driver call fails.
BOOL HOST_PlayScript(const HOSTSCRIPT* script, const HOSTPAGECTX* ctx, std::string* error);
