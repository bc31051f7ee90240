// The test plug-in's query and control interface. Every hook the plug-in
// exports records its call here; a test keeps the plug-in loaded (its own
// LoadLibraryW) and reaches these functions through GetProcAddress.
#pragma once

#include "config/oem.h"

#define TP_MAXCALLS 256
#define TP_MAXARGS 14
#define TP_MAXANSWERS 8

typedef struct _TPCALL {
    char hook[32];             // the name the hook was exported under
    DRVDEVMODE* pdm;           // the record argument, when the hook has one
    OEMSESSION session;        // pdm->oemSession during the call
    OEMSESSION savedSession;   // pdm->oemSavedSession during the call
    HANDLE hCfgInfo;           // pdm->hCfgInfo during the call
    ULONG_PTR args[TP_MAXARGS];  // the other arguments in order, as integers
    WCHAR name[64];            // the printer-name argument, when the hook has one
} TPCALL;

typedef struct _TPWATERMARK {
    WCHAR text[51];
    WCHAR face[65];
    DWORD style;
    LONG weight, size, angle, red, green, blue, x, y;
    DWORD flags;
} TPWATERMARK;

typedef struct _TPINSERT {
    LONG page, tray, kind;
} TPINSERT;

extern "C" {
typedef void (*PFN_TP_Reset)(void);
typedef int (*PFN_TP_CallCount)(void);
typedef const TPCALL* (*PFN_TP_Call)(int index);
// Calls of one hook.
typedef int (*PFN_TP_Count)(const char* hook);
// What a hook answers: answers[0], answers[1], ... and the last one from
// then on. Without answers a hook gives its default (see testplugin.cpp).
typedef void (*PFN_TP_SetAnswers)(const char* hook, const LONG_PTR* answers, int n);
typedef void (*PFN_TP_SetWatermark)(const TPWATERMARK* wm);
// The inserted pages OEM_GetIPPInfo enumerates, and the count it reports.
typedef void (*PFN_TP_SetInserts)(const TPINSERT* rows, int n, LONG count);
// The number of pages OEM_GetPropertyPages hands out (2 by default).
typedef void (*PFN_TP_SetPages)(DWORD count);
}
