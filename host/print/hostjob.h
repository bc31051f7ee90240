// The print host: what the spooler does when a printer is installed, what an
// application does to get a job's settings, and what GDI does to run the job
// through the graphics driver. The three driver libraries are reached only
// through LoadLibraryW and GetProcAddress, as on Windows.
#pragma once

#include <string>
#include <vector>

#include "gdidrv.h"
#include "winsheet.h"
#include "winspool.h"

// Exit codes of narvo-print; every failure also leaves a one-line message.
enum HOSTEXIT {
    HOSTEXIT_OK = 0,
    HOSTEXIT_FAILED = 1,       // a driver call failed while printing
    HOSTEXIT_USAGE = 2,        // bad command line, unknown setting or value
    HOSTEXIT_DESCRIPTION = 3,  // the printer description is missing or cannot be compiled
    HOSTEXIT_PLUGIN = 4,       // the plug-in beside the description is missing or does not load
    HOSTEXIT_PRINTER = 5,      // no such printer, or one that was never initialised
    HOSTEXIT_INPUT = 6,        // a page file (image, script) cannot be read
    HOSTEXIT_OUTPUT = 7,       // the output file cannot be written
};

// A failure: the exit code and the message (without the program name).
struct HOSTERROR {
    int code = HOSTEXIT_OK;
    std::string message;
};
// Fills the error and answers FALSE, for one-line returns.
BOOL HOST_Fail(HOSTERROR* error, int code, const std::string& message);

// ---- the driver libraries ---------------------------------------------------------------------
typedef LONG(WINAPI* PFN_DOCPROPSHEETS)(PPROPSHEETUI_INFO, LPARAM);
typedef BOOL(WINAPI* PFN_CONVERTDEVMODE)(LPCWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
typedef BOOL(WINAPI* PFN_PRINTEREVENT)(LPWSTR, INT, DWORD, LPARAM);
typedef LONG(WINAPI* PFN_DDIGETDWORD)(void*, DWORD);
typedef LONG(WINAPI* PFN_DDISETDWORD)(void*, DWORD, LONG);
typedef LONG(WINAPI* PFN_DDIKEYWORDCOUNT)(void*, DWORD);
typedef BOOL(WINAPI* PFN_DDIKEYWORDSTRING)(void*, DWORD, DWORD, LPWSTR, int*);
typedef LONG(WINAPI* PFN_DDIFONTSUBRECORD)(void*);
typedef LONG(WINAPI* PFN_DDIFONTSUBCLOSE)(void*, DWORD);
typedef LONG(WINAPI* PFN_DDIFONTSUBLIST)(void*, DWORD, LPWSTR, SHORT*, LPWSTR, SHORT*, INT*);
typedef LONG(WINAPI* PFN_DDIFONTSUBGET)(void*, LPCWSTR, LPWSTR);
typedef LONG(WINAPI* PFN_DDIFONTSUBSET)(void*, LPCWSTR, LPCWSTR);
typedef BOOL(WINAPI* PFN_DRVENABLEDRIVER)(ULONG, ULONG, DRVENABLEDATA*);
typedef void(WINAPI* PFN_DRVDISABLEDRIVER)(void);

// The printer interface library's entries the host calls.
struct HOSTIFC {
    HMODULE module = 0;
    PFN_DOCPROPSHEETS DrvDocumentPropertySheets = nullptr;
    PFN_CONVERTDEVMODE DrvConvertDevMode = nullptr;
    PFN_PRINTEREVENT DrvPrinterEvent = nullptr;
    PFN_DDIGETDWORD DDIGetDWord = nullptr;
    PFN_DDISETDWORD DDISetDWord = nullptr;
    PFN_DDIKEYWORDCOUNT DDIGetKeywordNumOptions = nullptr;
    PFN_DDIKEYWORDCOUNT DDIGetKeywordDefaultOption = nullptr;
    PFN_DDIKEYWORDSTRING DDIGetKeywordOptionString = nullptr;
    PFN_DDIKEYWORDSTRING DDIGetKeywordOptionTranslation = nullptr;
    PFN_DDIFONTSUBRECORD DDIOpenFontSubstitutions = nullptr;
    PFN_DDIFONTSUBCLOSE DDICloseFontSubstitutions = nullptr;
    PFN_DDIFONTSUBLIST DDIGetSubstitutionFontList = nullptr;
    PFN_DDIFONTSUBGET DDIGetSubstitutionFont = nullptr;
    PFN_DDIFONTSUBSET DDISetSubstitutionFont = nullptr;
};
// Loads the library by the file name the printer's driver names as its
// configuration file (NarvoIfc.dll when no printer is given) and looks up
// every entry; FALSE with a message when any is missing.
BOOL HOST_LoadIfc(HANDLE hPrinter, HOSTIFC* ifc, HOSTERROR* error);
void HOST_FreeIfc(HOSTIFC* ifc);

// ---- installing a printer ---------------------------------------------------------------------
struct HOSTINSTALL {
    std::string printer;      // the printer's name
    std::string description;  // native path of the printer description (.pdd)
    std::string port;         // the printer's port; "FILE:" when empty
};
// The description's model name (its "Product:" text), empty when it has none.
std::string HOST_DescriptionModel(const std::string& descriptionPath);
// The files beside the description that it includes ("Include:", nested
// ones too), each once; those that are not there are left out.
std::vector<std::string> HOST_IncludedFiles(const std::string& descriptionPath);
// The plug-in's path: beside the description, named after it with "DLL"
// for its last three characters, as the driver looks for it.
std::string HOST_PlugInPath(const std::string& descriptionPath);
// Copies the description, the files it includes and its plug-in into the
// driver directory, installs the printer with the driver named after the
// model, and lets the printer interface initialise it (DrvPrinterEvent).
// *report gets what was done, one line per step.
BOOL HOST_Install(const HOSTINSTALL& setup, std::vector<std::string>* report, HOSTERROR* error);
// TRUE when the printer exists.
BOOL HOST_PrinterExists(const std::string& printer);

// ---- the installed printers ------------------------------------------------------------------------
struct HOSTPRINTERINFO {
    std::string name;
    std::string driver;       // the driver, named after the description's model
    std::string port;
    std::string description;  // native path of the description in the driver directory
};
// The installed printers, in the order the spooler lists them.
std::vector<HOSTPRINTERINFO> HOST_ListPrinters();
// The port of an open printer, "" when it cannot be read.
std::string HOST_PrinterPort(HANDLE hPrinter);
// Deletes the printer as the spooler does: the printer interface hears of it
// (PRINTER_EVENT_DELETE), then the printer goes with its printer data and
// stored defaults; its INI file and the driver files go unless another
// printer still uses them. *report gets what was done.
BOOL HOST_RemovePrinter(const std::string& printer, std::vector<std::string>* report, HOSTERROR* error);

// ---- settings -----------------------------------------------------------------------------------
// One --set NAME=VALUE, checked against the table of settings (not yet
// against the printer).
struct HOSTSETTING {
    std::string name;
    std::string value;
};
BOOL HOST_ParseSetting(const std::string& text, HOSTSETTING* out, HOSTERROR* error);
// The settings and their values; with a DEVMODE (which carries the
// configuration) the list settings show the printer's options.
std::string HOST_SettingsHelp(const HOSTIFC* ifc, void* devmode);
// Applies the settings in order to the job's DEVMODE through the keyed API.
BOOL HOST_ApplySettings(const HOSTIFC* ifc, void* devmode, const std::vector<HOSTSETTING>& settings,
                        HOSTERROR* error);

// ---- font substitutions -----------------------------------------------------------------------
// One host TrueType family and the printer face that prints in its place
// (empty: none, the family is downloaded).
struct HOSTFONTROW {
    std::string family;
    std::string face;
};
struct HOSTFONTS {
    std::vector<HOSTFONTROW> rows;   // in the table's order (sorted by family)
    std::vector<std::string> faces;  // the printer faces a family may take
};
// One --set FAMILY=FACE; an empty face removes the family's substitute.
struct HOSTFONTCHANGE {
    std::string family;
    std::string face;
};
BOOL HOST_ParseFontChange(const std::string& text, HOSTFONTCHANGE* out, HOSTERROR* error);
// The printer's substitution table through the printer interface's session
// API, after the changes (committed together; none is kept when one fails).
BOOL HOST_FontSubstitutions(const std::string& printer, const std::vector<HOSTFONTCHANGE>& changes,
                            HOSTFONTS* out, HOSTERROR* error);

// ---- printing -----------------------------------------------------------------------------------
enum HOSTPAGEKIND { HOSTPAGE_IMAGE, HOSTPAGE_BLANK, HOSTPAGE_SCRIPT };
struct HOSTPAGESPEC {
    HOSTPAGEKIND kind;
    std::string path;  // the image or script file
    int count = 1;     // blank pages
    SURFOBJ* bitmap = nullptr;  // an image already decoded: drawn as it is (path unused), never freed
};

struct HOSTJOB {
    std::string printer;
    std::string output;                 // -o: a file, a device or "-" (standard output); empty: the printer's port
    std::string docName = "narvo-print";
    std::vector<HOSTSETTING> settings;
    std::vector<HOSTPAGESPEC> pages;    // no pages: one blank page
    bool progress = false;              // one line per page on stderr
};

// What a finished job did.
struct HOSTRESULT {
    int pages = 0;          // application pages drawn, over all copies
    int bands = 0;          // bands drawn (one per page, one per tile for posters)
    int copies = 0;         // times the document was run (its copies when collated, else 1)
    long long bytes = 0;    // bytes in the output file; -1 for a device or a pipe
    std::string destination;  // where the job went: the port or the -o output
};

// ---- ports -----------------------------------------------------------------------------------
// Where a job goes: the printer's port, or what -o names instead.
enum HOSTPORTKIND {
    HOSTPORT_FILE,    // a file, replaced by each job
    HOSTPORT_DEVICE,  // a device, a pipe or a link (/dev/usb/lp0), written in place
    HOSTPORT_SOCKET,  // socket://HOST[:PORT], raw TCP (9100 by default)
    HOSTPORT_STDOUT,  // -o -
};
struct HOSTPORT {
    HOSTPORTKIND kind = HOSTPORT_FILE;
    std::string name;          // as the user knows it, for messages
    std::string path;          // file or device: the native path
    std::string host;          // socket: the host name or address
    std::string service;       // socket: the TCP port
    bool makeFolders = false;  // a port file's folders are made; an -o file's folder must exist
};
#define HOST_RAW_TCP_PORT "9100"
// How long a socket port waits for the connection, and for any one step of
// sending the job or of the printer's closing.
#define HOST_CONNECT_TIMEOUT_MS 10000
#define HOST_IDLE_TIMEOUT_MS 60000

// Reads the printer's port: FALSE (exit 2) for "FILE:", which asks for -o,
// and for a socket port without a host or with a bad TCP port.
BOOL HOST_ParsePort(const std::string& portName, HOSTPORT* port, HOSTERROR* error);
// The port as a new printer stores it: "FILE:" when none is given, a
// relative path made absolute (a port is a fixed name); FALSE for a socket
// port that cannot be read.
BOOL HOST_InstallPort(const std::string& given, std::string* stored, HOSTERROR* error);
// The -o argument: "-" is standard output, anything else a file or device.
HOSTPORT HOST_OutputPort(const std::string& output);
// A network printer or standard output takes the job when it is complete,
// from a spool file in the spooler's folder: the file for a new job, and
// the sending of a complete one. FALSE (exit 7) with the port and the cause.
std::string HOST_SpoolFile();
BOOL HOST_SendSpoolFile(const HOSTPORT& port, const std::string& spoolFile, HOSTERROR* error);

// The job's output: the spooler job that writes it and the port it goes to.
// A regular file is written beside its name and takes it only when the job
// is whole; a device, a pipe or a link is written in place; a network
// printer and standard output get the spooled job when it is whole.
struct HOSTOUTPUT {
    HOSTPORT port;
    std::string target;    // the port's name, for messages
    std::string written;   // what the spooler writes: the device, the file beside the target, or a spool file
    bool inPlace = false;  // a device, a pipe or a link, written through
    HANDLE hPrinter = 0;
    DWORD jobId = 0;       // the open spooler job, 0 when none
};
// Checks the port and opens a spooler job on the printer that writes to it;
// FALSE (exit 7) when it cannot be written.
BOOL HOST_OpenOutput(HANDLE hPrinter, const std::string& docName, const HOSTPORT& port, HOSTOUTPUT* out,
                     HOSTERROR* error);
// Ends the spooler job. ok says whether the job itself succeeded; the answer
// is whether the output stands: a write that failed or fell short (a full
// device, a file-size limit) fails it with exit 7, whatever failed first. On
// failure nothing is left under the target's name (an earlier file of that
// name is kept). *bytes gets the output's size, -1 when it is not known (a
// device) or the job failed.
BOOL HOST_CloseOutput(HOSTOUTPUT* out, BOOL ok, long long* bytes, HOSTERROR* error);

// The job's DEVMODE as an application gets it from the printer interface,
// in a block of the size the library asks for; empty on failure.
std::vector<BYTE> HOST_JobDevmode(const HOSTIFC* ifc, HANDLE hPrinter, const std::string& printer,
                                  HOSTERROR* error);
// Runs the whole job; on failure no output file is left behind (a previous
// file of that name is kept).
BOOL HOST_Print(const HOSTJOB& job, HOSTRESULT* result, HOSTERROR* error);
// Only the settings list: the printer's DEVMODE with the options of its
// configuration.
BOOL HOST_PrinterSettingsHelp(const std::string& printer, std::string* text, HOSTERROR* error);

// ---- watermarks ---------------------------------------------------------------------------------
// One watermark as the user gives it; written into the printer's INI file as
// the twelve fields the driver reads.
struct HOSTWATERMARK {
    std::string text;
    std::string face = "Arial";
    long size = 48;       // points
    long angle = 45;      // degrees, counter-clockwise
    long hue = 0;         // degrees
    long saturation = 0;  // -50 to 50
    long lightness = 0;   // -50 to 50
    long x = 0, y = 0;    // offset from the centre of the page, 1/720 inch
    bool bold = false;
    bool italic = false;
};
// The words after "watermark NAME add": the text and its options.
BOOL HOST_ParseWatermark(const std::vector<std::string>& args, HOSTWATERMARK* wm, HOSTERROR* error);
// Adds a watermark to the printer's list; *number is its number there.
BOOL HOST_WatermarkAdd(const std::string& printer, const HOSTWATERMARK& wm, int* number, HOSTERROR* error);
// One line per watermark the driver can read, by number.
BOOL HOST_WatermarkList(const std::string& printer, std::vector<std::string>* lines, HOSTERROR* error);

// The default printer the README's main command installs and prints on.
#define HOST_DEFAULT_PRINTER "Narvo Sample"
