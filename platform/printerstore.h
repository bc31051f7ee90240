// The spooler stand-in's store on disk: printers, drivers and printer data
// under root/spool. Internal to the platform library.
#pragma once

#include <string>

#include "wintypes.h"

namespace spool {

struct PrinterRecord {
    std::u16string name;
    std::u16string port;
    std::u16string driverName;
    std::u16string shareName;
    std::u16string comment;
    std::u16string location;
    std::string devMode;  // the stored DEVMODE's bytes; empty: none
    DWORD attributes = 0;
    bool accessDenied = false;
};

struct DriverRecord {
    std::u16string name;
    std::u16string environment;
    std::u16string driverPath;
    std::u16string dataFile;
    std::u16string configFile;
    std::u16string helpFile;
    DWORD version = 3;
};

// ASCII and Latin-1 case folding, as the name comparisons of the stand-in.
std::u16string FoldCase(const std::u16string& s);

bool LoadPrinter(const std::u16string& name, PrinterRecord* out);
bool SavePrinter(const PrinterRecord& rec);
bool RemovePrinter(const std::u16string& name);
bool LoadDriver(const std::u16string& name, DriverRecord* out);
bool SaveDriver(const DriverRecord& rec);

// Printer data: one file per value; names match ignoring case.
bool ReadValue(const std::u16string& printer, const std::u16string& value, DWORD* type, std::string* bytes);
bool WriteValue(const std::u16string& printer, const std::u16string& value, DWORD type, const std::string& bytes);

// Windows path of the driver directory.
std::u16string DriverDirectory();

}  // namespace spool
