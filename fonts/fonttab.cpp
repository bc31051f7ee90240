// The tables of the printer-resident fonts: PCL XL names, typeface numbers,
// the names GDI sees, the family names offered for each PFM face name, and
// the characters of the bytes 0x80 to 0x9F. Fonts 1 to 45 are the PCL
// resident faces, 46 to 80 the PostScript-compatible ones.
#include "fonts/devfont.h"

// Entry n - 1 names font n: font 36, Arial, is entry 35. Style letters stand at the right edge of
// the 16 columns with spaces in the gap, so the padding is part of the name. PCLSetDeviceFont
// sends strlen bytes of the entry, and a space lost or added here would change both the length and
// the bytes of the name in the stream. The array has one element more than the other tables for
// its closing NULL, so its size is no measure of the number of fonts.
const char* const pcl6fttab[DEVFONT_MAX + 1] = {
    "CG Times        ",  // 1
    "CG Times      It",  // 2
    "CG Times      Bd",  // 3
    "CG Times    BdIt",  // 4
    "Univers       Md",  // 5
    "Univers     MdIt",  // 6
    "Univers       Bd",  // 7
    "Univers     BdIt",  // 8
    "Courier         ",  // 9
    "Courier       It",  // 10
    "Courier       Bd",  // 11
    "Courier     BdIt",  // 12
    "Univers     CdMd",  // 13
    "Univers   CdMdIt",  // 14
    "Univers     CdBd",  // 15
    "Univers   CdBdIt",  // 16
    "AntiqOlive      ",  // 17
    "AntiqOlive    It",  // 18
    "AntiqOlive    Bd",  // 19
    "Albertus      Md",  // 20
    "Albertus      Xb",  // 21
    "Clarendon   CdBd",  // 22
    "Coronet         ",  // 23
    "Garamond Antiqua",  // 24
    "Garamond    Krsv",  // 25
    "Garamond     Hlb",  // 26
    "Garamond KrsvHlb",  // 27
    "LetterGothic    ",  // 28
    "LetterGothic  It",  // 29
    "LetterGothic  Bd",  // 30
    "Marigold        ",  // 31
    "CG Omega        ",  // 32
    "CG Omega      It",  // 33
    "CG Omega      Bd",  // 34
    "CG Omega    BdIt",  // 35
    "Arial           ",  // 36
    "Arial         It",  // 37
    "Arial         Bd",  // 38
    "Arial       BdIt",  // 39
    "Symbol          ",  // 40
    "TimesNewRmn     ",  // 41
    "TimesNewRmn   It",  // 42
    "TimesNewRmn   Bd",  // 43
    "TimesNewRmn BdIt",  // 44
    "Wingdings       ",  // 45
    "Helvetica       ",  // 46
    "Helvetica     Ob",  // 47
    "Helvetica     Bd",  // 48
    "Helvetica   BdOb",  // 49
    "Helvetica     Nr",  // 50
    "Helvetica   NrOb",  // 51
    "Helvetica   NrBd",  // 52
    "Helvetica NrBdOb",  // 53
    "Palatino     Rmn",  // 54
    "Palatino      It",  // 55
    "Palatino      Bd",  // 56
    "Palatino    BdIt",  // 57
    "ITCAvantGard  Bk",  // 58
    "ITCAvantGardBkOb",  // 59
    "ITCAvantGard  Db",  // 60
    "ITCAvantGardDbOb",  // 61
    "ITCBookman    Lt",  // 62
    "ITCBookman  LtIt",  // 63
    "ITCBookman    Db",  // 64
    "ITCBookman  DbIt",  // 65
    "NwCentSchlbk Rmn",  // 66
    "NwCentSchlbk  It",  // 67
    "NwCentSchlbk  Bd",  // 68
    "NwCentSchlbkBdIt",  // 69
    "Times        Rmn",  // 70
    "Times         It",  // 71
    "Times         Bd",  // 72
    "Times       BdIt",  // 73
    "ZapfChanceryMdIt",  // 74
    "SymbolPS        ",  // 75
    "ZapfDingbats    ",  // 76
    "CourierPS       ",  // 77
    "CourierPS     Ob",  // 78
    "CourierPS     Bd",  // 79
    "CourierPS   BdOb",  // 80
    nullptr,
};

// Sixteen numbers stand in a row, so font n is in row (n - 1) / 16 and column (n - 1) % 16, both
// counted from 0: font 45 has 31402 in row 2, column 12. A number doesn't identify one font: fonts
// 5 to 8 and 13 to 16 share 4148, and fonts 40 and 75 share 16686. GetDeviceFontAdvanceWidth
// compares these values to choose its rounding, so a changed number can also change the spacing of
// text.
const WORD DevTypeFace[DEVFONT_MAX] = {
    4101,  4101,  4101,  4101,  4148,  4148,  4148,  4148,  4099,  4099,  4099,  4099,  4148,  4148,  4148,  4148,
    4168,  4168,  4168,  4362,  4362,  4140,  4116,  4197,  4197,  4197,  4197,  4102,  4102,  4102,  4297,  4113,
    4113,  4113,  4113,  16602, 16602, 16602, 16602, 16686, 16901, 16901, 16901, 16901, 31402, 24580, 24580, 24580,
    24580, 24580, 24580, 24580, 24580, 24591, 24591, 24591, 24591, 24607, 24607, 24607, 24607, 24623, 24623, 24623,
    24623, 24703, 24703, 24703, 24703, 25093, 25093, 25093, 25093, 45099, 16686, 45101, 24579, 24579, 24579, 24579,
};

// Weight and slope are part of these names: fonts 1 to 4 have four names here but share the one
// family CG Times in FamilyAliases. An entry must stay in step with the same index of pcl6fttab,
// DevTypeFace and Styles, since the font number is what links the four tables. There is no closing
// NULL as in pcl6fttab, so a loop over this table has to stop at DEVFONT_MAX.
const char* const DeviceFaceNames[DEVFONT_MAX] = {
    "CG Times",
    "CG Times Italic",
    "CG Times Bold",
    "CG Times Bold Italic",
    "Univers Medium",
    "Univers Medium Italic",
    "Univers Bold",
    "Univers Bold Italic",
    "Courier",
    "Courier Italic",
    "Courier Bold",
    "Courier Bold Italic",
    "Univers Medium Condensed",
    "Univers Medium Condensed Italic",
    "Univers Bold Condensed",
    "Univers Bold Condensed Italic",
    "Antique Olive",
    "Antique Olive Italic",
    "Antique Olive Bold",
    "Albertus Medium",
    "Albertus Extra Bold",
    "Clarendon Condensed",
    "Coronet",
    "Garamond Antiqua",
    "Garamond Kursiv",
    "Garamond Halbfett",
    "Garamond Kursiv Halbfett",
    "Letter Gothic",
    "Letter Gothic Italic",
    "Letter Gothic Bold",
    "Marigold",
    "CG Omega",
    "CG Omega Italic",
    "CG Omega Bold",
    "CG Omega Bold Italic",
    "Arial",
    "Arial Italic",
    "Arial Bold",
    "Arial Bold Italic",
    "Symbol",
    "Times New Roman",
    "Times New Roman Italic",
    "Times New Roman Bold",
    "Times New Roman Bold Italic",
    "Wingdings",
    "Helvetica",
    "Helvetica Oblique",
    "Helvetica Bold",
    "Helvetica Bold Oblique",
    "Helvetica Narrow",
    "Helvetica Narrow Oblique",
    "Helvetica Narrow Bold",
    "Helvetica Narrow Bold Oblique",
    "Palatino",
    "Palatino Italic",
    "Palatino Bold",
    "Palatino Bold Italic",
    "ITC Avant Garde Gothic Book",
    "ITC Avant Garde Gothic Book Italic",
    "ITC Avant Garde Gothic Demi",
    "ITC Avant Garde Gothic Demi Italic",
    "ITC Bookman Light",
    "ITC Bookman Light Italic",
    "ITC Bookman Demi",
    "ITC Bookman Demi Italic",
    "New Century Schoolbook",
    "New Century Schoolbook Italic",
    "New Century Schoolbook Bold",
    "New Century Schoolbook Bold Italic",
    "Times Roman",
    "Times Italic",
    "Times Bold",
    "Times Bold Italic",
    "ITC Zapf Chancery Medium Italic",
    "SymbolPS",
    "ITC Zapf Dingbats",
    "CourierPS",
    "CourierPS Italic",
    "CourierPS Bold",
    "CourierPS Bold Italic",
};

// Seven styles stand in a row: font 61 is in row 8, column 4, counted from 0, and reads Italic. A
// style is relative to its family. Where the weight already belongs to the family name, as with
// Albertus Extra Bold (21), ITC Avant Garde Gothic Demi (60) and ITC Bookman Demi (64), the
// upright font is Regular and not Bold. Upright Palatino (54) and Times (70) read Roman, so a
// comparison with Regular alone doesn't find all the upright fonts.
const char* const Styles[DEVFONT_MAX] = {
    "Regular",     "Italic",      "Bold",         "Bold Italic",   "Regular",     "Italic",      "Bold",
    "Bold Italic", "Regular",     "Italic",       "Bold",          "Bold Italic", "Regular",     "Italic",
    "Bold",        "Bold Italic", "Regular",      "Italic",        "Bold",        "Regular",     "Regular",
    "Regular",     "Regular",     "Regular",      "Italic",        "Bold",        "Bold Italic", "Regular",
    "Italic",      "Bold",        "Regular",      "Regular",       "Italic",      "Bold",        "Bold Italic",
    "Regular",     "Italic",      "Bold",         "Bold Italic",   "Regular",     "Regular",     "Italic",
    "Bold",        "Bold Italic", "Regular",      "Regular",       "Oblique",     "Bold",        "Bold Oblique",
    "Regular",     "Oblique",     "Bold",         "Bold Oblique",  "Roman",       "Italic",      "Bold",
    "Bold Italic", "Book",        "Book Oblique", "Regular",       "Italic",      "Regular",     "Italic",
    "Regular",     "Italic",      "Regular",      "Italic",        "Bold",        "Bold Italic", "Roman",
    "Italic",      "Bold",        "Bold Italic",  "Medium Italic", "Regular",     "Regular",     "Regular",
    "Italic",      "Bold",        "Bold Italic",
};

namespace {

// Each list: the names, then an empty one.
const char* const kAlias0[] = {
    "CG Times", "CG Times (WN)", "CG Times (W1)", "CG Times (US)", "CG Times (R8)", "CG Times (E1)", ""};
// The first name of a list equals the face of the FamilyAliases entry that points to it. The lists
// carry no count, so the empty string is what ends a walk, and a new name has to go in front of
// it. A name stands in one list only, which leaves no doubt about the family it belongs to.
const char* const kAlias1[] = {"Univers", "Univers (WN)", "Univers (W1)", "Swiss", "MS Sans Serif", "Universe", ""};
const char* const kAlias2[] = {"Univers Condensed", "Univers Cd (WN)", "Univers Cd (W1)", "Universe Condensed", ""};
const char* const kAlias3[] = {"Antique Olive", "Antique Olv (WN)", "Antique Olv (W1)", ""};
// The bare name Albertus belongs to the medium face. Extra Bold is a family with its own list
// below.
const char* const kAlias4[] = {"Albertus Medium", "Albertus", "Albertus (WN)", "Albertus (W1)", ""};
const char* const kAlias5[] = {"Albertus Extra Bold", "Albertus Xb", "Albertus Xb (WN)", "Albertus Xb (W1)", ""};
const char* const kAlias6[] = {"Clarendon Condensed", "Clarendon Cd (WN)", "Clarendon Condensed Bold",
                               "Clarendon Cd (W1)", ""};
const char* const kAlias7[] = {"Coronet", "Coronet (WN)", "Coronet (W1)", ""};
const char* const kAlias8[] = {"Courier", "Courier (WN)", "Courier (W1)", ""};
const char* const kAlias9[] = {"Garamond",      "Garmond (WN)",  "Garmond (W1)",
                               "ITC Garamond",  "Garamond (US)", "Garamond (R8)",
                               "Garamond (E1)", "AGaramond",     ""};
const char* const kAlias10[] = {"Letter Gothic", "Letter Gothic (WN)", "LetterGothic", "Letter Gothic (W1)", ""};
const char* const kAlias11[] = {"Marigold", "Marigold (WN)", "Marigold (W1)", ""};
const char* const kAlias12[] = {"CG Omega", "CG Omega (WN)", "CG Omega (W1)", ""};
const char* const kAlias13[] = {"Arial", "M Arial (WN)", ""};
const char* const kAlias14[] = {"Symbol", "M Symbol (UD)", ""};
// Times New Roman (fonts 41 to 44) and Times (kAlias27, fonts 70 to 73) are separate families.
// Dutch and MS Serif stand here and TmsRmn there, so moving a name between the two lists changes
// the family it is offered for.
const char* const kAlias15[] = {"Times New Roman", "M Times New (WN)", "Dutch", "MS Serif",
                                "Varitimes",       "Times New",        ""};
const char* const kAlias16[] = {"Wingdings", "Wingdings (UD)", ""};
const char* const kAlias17[] = {"Helvetica", "Helv", ""};
// From here to kAlias26 a face has no further names. Its list still holds the face itself in front
// of the empty string, so a walk yields one name and not none.
const char* const kAlias18[] = {"Helvetica Narrow", ""};
const char* const kAlias19[] = {"Palatino", ""};
const char* const kAlias20[] = {"ITC Avant Garde Gothic", ""};
// The demi weight is a family beside kAlias20, which is why fonts 60 and 61 can be Regular and
// Italic in Styles. The two Bookman lists below divide fonts 62 to 65 in the same manner.
const char* const kAlias21[] = {"ITC Avant Garde Gothic Demi", ""};
const char* const kAlias22[] = {"ITC Bookman Light", ""};
const char* const kAlias23[] = {"ITC Bookman Demi", ""};
const char* const kAlias24[] = {"New Century Schoolbook", ""};
const char* const kAlias25[] = {"SymbolPS", ""};
const char* const kAlias26[] = {"CourierPS", ""};
const char* const kAlias27[] = {"Times", "Tms Roman", "Times Rmn", "TmsRmn", "TimesRoman", ""};
const char* const kAlias28[] = {"ITC Zapf Chancery", "ZapfChancery", ""};
const char* const kAlias29[] = {"ITC Zapf Dingbats", "ZapfDingbats", ""};

}  // namespace
// The two levels end differently: this array at a NULL face, a list at an empty string. A face has
// to be compared as a whole, since Univers comes before Univers Condensed and Helvetica before
// Helvetica Narrow; a test of the leading characters alone would stop at the shorter name and
// offer the wrong family.
const FAMILYALIASES FamilyAliases[] = {
    {"CG Times", kAlias0},
    {"Univers", kAlias1},
    {"Univers Condensed", kAlias2},
    {"Antique Olive", kAlias3},
    {"Albertus Medium", kAlias4},
    {"Albertus Extra Bold", kAlias5},
    {"Clarendon Condensed", kAlias6},
    {"Coronet", kAlias7},
    {"Courier", kAlias8},
    {"Garamond", kAlias9},
    {"Letter Gothic", kAlias10},
    {"Marigold", kAlias11},
    {"CG Omega", kAlias12},
    {"Arial", kAlias13},
    {"Symbol", kAlias14},
    {"Times New Roman", kAlias15},
    {"Wingdings", kAlias16},
    {"Helvetica", kAlias17},
    {"Helvetica Narrow", kAlias18},
    {"Palatino", kAlias19},
    {"ITC Avant Garde Gothic", kAlias20},
    {"ITC Avant Garde Gothic Demi", kAlias21},
    {"ITC Bookman Light", kAlias22},
    {"ITC Bookman Demi", kAlias23},
    {"New Century Schoolbook", kAlias24},
    {"SymbolPS", kAlias25},
    {"CourierPS", kAlias26},
    {"Times", kAlias27},
    {"ITC Zapf Chancery", kAlias28},
    {"ITC Zapf Dingbats", kAlias29},
    {nullptr, nullptr},
};

// The byte 0x80 stands for U+0080 here, not for the euro sign: the euro
// reaches the printer through its glyph handle instead.
const WCHAR CP1252Table[32] = {
    0x80,   0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
    0x2039, 0x152,  0x8D,   0x8E,   0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x9E,   0x178,
};
