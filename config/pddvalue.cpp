// Value keywords of the printer description.
// Placeholder bodies; replaced by the real handlers.
#include "config/pdd.h"

int ApplyButtonInApps(PDDCONTEXT*, char*) { return 0; }
int ApplyButtonInPrinters(PDDCONTEXT*, char*) { return 0; }
int CollateDevice(PDDCONTEXT*, char*) { return 0; }
int ColorDevice(PDDCONTEXT*, char*) { return 0; }
int Dithering(PDDCONTEXT*, char*) { return 0; }
int DefaultDithering(PDDCONTEXT*, char*) { return 0; }
int DefaultFontPitch(PDDCONTEXT*, char*) { return 0; }
int DefaultWMarkFontType(PDDCONTEXT*, char*) { return 0; }
int DuplexDevice(PDDCONTEXT*, char*) { return 0; }
int EnableTextClipping(PDDCONTEXT*, char*) { return 0; }
int FileVersion(PDDCONTEXT*, char*) { return 0; }
int FillTraps(PDDCONTEXT*, char*) { return 0; }
int DefaultFullBleed(PDDCONTEXT*, char*) { return 0; }
int HideROMFonts(PDDCONTEXT*, char*) { return 0; }
int InsertSheetKey(PDDCONTEXT*, char*) { return 0; }
int LandscapeOrientation(PDDCONTEXT*, char*) { return 0; }
int LanguageLevel(PDDCONTEXT*, char*) { return 0; }
int LanguageVersion(PDDCONTEXT*, char*) { return 0; }
int DefaultLockpaperBindmrgns(PDDCONTEXT*, char*) { return 0; }
int DefaultLockpaperBooklet(PDDCONTEXT*, char*) { return 0; }
int DefaultLockpaperFittosize(PDDCONTEXT*, char*) { return 0; }
int DefaultLockpaperNUP(PDDCONTEXT*, char*) { return 0; }
int DefaultLockpaperZoom(PDDCONTEXT*, char*) { return 0; }
int NumPrinterFonts(PDDCONTEXT*, char*) { return 0; }
int Orientation(PDDCONTEXT*, char*) { return 0; }
int PlugIn(PDDCONTEXT*, char*) { return 0; }
int DefaultPreview(PDDCONTEXT*, char*) { return 0; }
int PrinterLanguage(PDDCONTEXT*, char*) { return 0; }
int Product(PDDCONTEXT*, char*) { return 0; }
int QLMRenderer(PDDCONTEXT*, char*) { return 0; }
int RasterRotation(PDDCONTEXT*, char*) { return 0; }
int RestrictClientSettings(PDDCONTEXT*, char*) { return 0; }
int ScalingDevice(PDDCONTEXT*, char*) { return 0; }
int StapleDevice(PDDCONTEXT*, char*) { return 0; }
int StrokeTraps(PDDCONTEXT*, char*) { return 0; }
int Throughput(PDDCONTEXT*, char*) { return 0; }
int TranslationDevice(PDDCONTEXT*, char*) { return 0; }
int DefaultBoolean(PDDCONTEXT* ctx, char* keyword, DWORD flag) { return 0; }
int LoadBalanceFlag(PDDCONTEXT* ctx, char* keyword, DWORD flag) { return 0; }
void convertlf(PDDTEXT* t) { }
