// The record channel between the graphics library and the spool side: every
// block handed to DrvSplWritePrinter starts with one of these type bytes and
// carries its payload behind it, with no other header.
#pragma once

enum SPLRECTYPE {
    SPLREC_PDEV = 1,         // the 4712-byte device snapshot
    SPLREC_DEVMODE = 2,      // the job's DRVDEVMODE, dmSize + dmDriverExtra bytes
    SPLREC_PDL = 4,          // page content
    SPLREC_DOCNAME = 8,      // the document name, UTF-16LE without terminator
    SPLREC_TEXT = 16,        // an ANSI text treated as page content; nothing sends it
    SPLREC_STARTPAGE = 32,   // "StartPage"
    SPLREC_ENDPAGE = 64,     // "EndPage"
    SPLREC_QLMOBJECTS = 100, // a drawing-object queue
};
