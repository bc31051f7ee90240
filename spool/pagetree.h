// The page tree of a recorded job: the tag file read back into bundles,
// sheets, pages, page halves (sides) and subpages, whose leaves stand for
// byte ranges of the data file. The re-ordering passes move, copy and mark
// its nodes; writing it replays the job in tree order.
#pragma once

#include "spool/sortfile.h"
#include "shared/records/umpddata.h"
#include "winapi.h"

typedef enum _eLevels {
    LEVEL_SORTDOC = 0,
    LEVEL_BUNDLELIST = 1,
    LEVEL_SHEETLIST = 2,
    LEVEL_SHEET = 3,
    LEVEL_PAGE = 4,
    LEVEL_SIDELIST = 5,
    LEVEL_SIDE = 6,
    LEVEL_SUBPAGE = 7,
    LEVEL_LEAF = 9,
} eLevels;

class CSortDoc;
class CPSI;
class CProperties;

// Every node. Nodes live in zero-filled global blocks; a node that cannot
// be allocated comes back as NULL from new.
class CTag {
public:
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* p) noexcept;

    CTag() = default;
    virtual ~CTag() {}
    virtual CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size);
    virtual BOOL Locate(CTag* target, int depth, int* counter);
    virtual int CountItems(int depth, int flag);
    virtual DWORD GetSize(int depth);
    virtual CTag* Replicate(CTag* newOwner);
    virtual CTag* CreateObj();
    virtual DWORD GetCustValue() { return custValue; }
    virtual void SetCustValue(DWORD value) { custValue = value; }
    virtual LPCSTR GetText() { return "CTag"; }
    virtual BOOL Write(UMPDDATA* umpd, HANDLE data);
    // index counts down while nodes at the wanted depth are passed; the
    // node at which it drops below 0 is the one addressed.
    virtual CTag* GetSet(int depth, int* index, CTag* replacement, BOOL getOnly);

    CTag* GetItem(int depth, int index);
    CTag* SetItem(int depth, int index, CTag* node);
    CTag* GetUpperLevel(int n, int a);
    CTag* GetOwner() const { return owner; }
    void SetOwner(CTag* o) { owner = o; }
    DWORD GetOffset() const { return dataOffset; }
    DWORD GetDataSize() const { return dataSize; }
    eLevels GetType() const { return level; }
    void Init(CTag* o, DWORD offset, DWORD size, eLevels lv, DWORD cust);
    virtual BOOL IsContainer() const { return FALSE; }

protected:
    // The base part of a replica: range, level and custom value.
    CTag* ReplicateBase(CTag* newOwner);

    DWORD dataOffset = 0;
    DWORD dataSize = 0;
    CTag* owner = nullptr;
    eLevels level = LEVEL_LEAF;
    DWORD custValue = 0;
};

class CContainerTag : public CTag {
public:
    ~CContainerTag() override;
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    BOOL Locate(CTag* target, int depth, int* counter) override;
    int CountItems(int depth, int flag) override;
    DWORD GetSize(int depth) override;
    CTag* Replicate(CTag* newOwner) override;
    CTag* CreateObj() override { return new CContainerTag; }
    LPCSTR GetText() override { return "CContainerTag"; }
    BOOL Write(UMPDDATA* umpd, HANDLE data) override;
    CTag* GetSet(int depth, int* index, CTag* replacement, BOOL getOnly) override;
    BOOL IsContainer() const override { return TRUE; }

    // FALSE when the child array cannot be had.
    BOOL Init(int cap);
    // Appends; a full container deletes the node and gives NULL.
    CTag* Insert(CTag* node);
    // Stores at an index below the capacity, replacing (and deleting) what
    // is there; itemCount is left alone.
    CTag* Insert(int index, CTag* node);
    CTag* GetItemAt(int index) const { return index >= 0 && index < capacity ? children[index] : nullptr; }
    int GetCapacity() const { return capacity; }
    int GetItemCount() const { return itemCount; }
    BOOL IsFull() const { return itemCount >= capacity; }
    // Leaves one empty slot (for a placeholder filled later).
    BOOL SkipSlot();

protected:
    // Copies the children into a replica made by CreateObj.
    BOOL ReplicateChildren(CContainerTag* copy);
    // The root grows instead of filling up.
    virtual BOOL Grow() { return FALSE; }
    BOOL Resize(int cap);

    CTag** children = nullptr;
    int capacity = 0;
    int itemCount = 0;
};

class CHdr : public CTag {
public:
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* CreateObj() override { return new CHdr; }
    LPCSTR GetText() override { return "CHdr"; }
};

class COffset : public CTag {
public:
    CTag* CreateObj() override { return new COffset; }
    LPCSTR GetText() override;
    BOOL Write(UMPDDATA* umpd, HANDLE data) override;
    BOOL WriteOffset(UMPDDATA* umpd, HANDLE data, int position, DWORD sheetNumber, DWORD sideMark);
};

class CWaterMark : public CTag {
public:
    BOOL Locate(CTag* target, int depth, int* counter) override { return FALSE; }
    CTag* CreateObj() override { return new CWaterMark; }
    LPCSTR GetText() override { return "CWaterMark"; }
    BOOL Write(UMPDDATA* umpd, HANDLE data) override { return TRUE; }
};

class CPSI : public CTag {
public:
    ~CPSI() override;
    CTag* Replicate(CTag* newOwner) override;
    CTag* CreateObj() override { return new CPSI; }
    LPCSTR GetText() override { return "CPSI"; }
    BOOL Write(UMPDDATA* umpd, HANDLE data) override;
    PAPERSELINFO* GetPSI(HANDLE data);

private:
    PAPERSELINFO* psiCache = nullptr;
};

class CProperties : public CTag {
public:
    ~CProperties() override;
    CTag* Replicate(CTag* newOwner) override;
    CTag* CreateObj() override { return new CProperties; }
    LPCSTR GetText() override { return "CProperties"; }
    BOOL Write(UMPDDATA* umpd, HANDLE data) override { return TRUE; }
    PAGEPROPS* GetProperties(HANDLE data);
    // The record when it is in memory, else NULL (reads nothing).
    PAGEPROPS* Cached() const { return propsCache; }

private:
    PAGEPROPS* propsCache = nullptr;
};

class CSubPage : public CContainerTag {
public:
    ~CSubPage() override;
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* Replicate(CTag* newOwner) override;
    CTag* CreateObj() override { return new CSubPage; }
    LPCSTR GetText() override;
    BOOL Write(UMPDDATA* umpd, HANDLE data) override;
    CProperties* GetOrgProps() const { return origProps; }
    int GetOrgPos() const { return orgPos; }
    void SetOrgPos(int pos) { orgPos = pos; }

private:
    int orgPos = 0;
    CProperties* origProps = nullptr;
};

class CSide : public CContainerTag {
public:
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* CreateObj() override { return new CSide; }
    LPCSTR GetText() override { return "CSide"; }
};

class CSideList : public CContainerTag {
public:
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* CreateObj() override { return new CSideList; }
    LPCSTR GetText() override { return "CSideList"; }
};

class CPage : public CContainerTag {
public:
    ~CPage() override;
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* Replicate(CTag* newOwner) override;
    CTag* CreateObj() override { return new CPage; }
    LPCSTR GetText() override { return "CPage"; }
    CPSI* GetPSI() const { return origPSI; }

private:
    CPSI* origPSI = nullptr;
};

class CSheet : public CContainerTag {
public:
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* CreateObj() override { return new CSheet; }
    LPCSTR GetText() override { return "CSheet"; }
};

class CSheetList : public CContainerTag {
public:
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* CreateObj() override { return new CSheetList; }
    LPCSTR GetText() override { return "CSheetList"; }
};

class CBundleList : public CContainerTag {
public:
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* Replicate(CTag* newOwner) override;
    CTag* CreateObj() override { return new CBundleList; }
    LPCSTR GetText() override { return "CBundleList"; }
    void SetSheetsPerBundle(int n) { sheetsPerBundle = n; }

private:
    int sheetsPerBundle = 0;
};

class CSortDoc : public CContainerTag {
public:
    CSortDoc() = default;
    // FALSE when the root's child array cannot be had.
    BOOL Setup(int sheetCount, int pgsPerSheet, int sheetsPerBundle);
    CTag* AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) override;
    CTag* Replicate(CTag* newOwner) override;
    CTag* CreateObj() override { return new CSortDoc; }
    LPCSTR GetText() override { return "CSortDoc"; }
    BOOL Read(HANDLE tagFile);
    int GetPgsPerSheet() const { return pgsPerSheet; }
    int GetSheetsPerBundle() const { return sheetsPerBundle; }
    int GetBundleCount() const { return bundleCount; }
    int GetSheetCount() const { return sheetCount; }

protected:
    BOOL Grow() override;

private:
    int sheetCount = 0;
    int sheetsPerBundle = 1;
    int pgsPerSheet = 0;
    int bundleCount = 1;
};

// A new root for (sheet count, pages per sheet, sheets per bundle); NULL
// when it cannot be allocated. A bundle size of 0 or less counts as 1.
CSortDoc* NewSortDoc(int sheetCount, int pgsPerSheet, int sheetsPerBundle);

// SetItem(d, i, NULL) and delete the node removed.
void DelCurrent(CTag* node, int depth, int index);

// Page properties of the subpages below a node.
BOOL IsBlank(HANDLE data, CTag* node);
BOOL IsStillUseful(CTag* node);
void TagSubPages(HANDLE data, CTag* node, LONG value);

// ---- re-ordering (spool/sorter.cpp) ---------------------------------------------------------
typedef int (*PERMUTEFN)(int i, int n);
typedef void (*XFERFN)(CTag* node, int depth, int i, int j);

int Swap(int i, int n);
int ReverseXlt(int i, int n);
int BookletXlt(int i, int n);
int SwapFrontSubPagesXlt(int i, int n);
int SpeedPrintXlt(int i, int n);
int SwapBackSubPagesXlt(int i, int n);

void SwapXfer(CTag* node, int depth, int i, int j);
void DupXfer(CTag* node, int depth, int i, int j);
void RevDupXfer(CTag* node, int depth, int i, int j);
void Renumber(CTag* node, int depth, int i, int j);
void MarkSide(CTag* node, int depth, int i, int j);

class CSorter {
public:
    explicit CSorter(CSortDoc* doc) : sortDoc(doc) {}
    virtual ~CSorter() {}
    virtual void ReorderByLevel(int a, int b, PERMUTEFN xlt, XFERFN xfer);
    // FALSE when the node's pass was skipped (no memory for the visited
    // marks, or a permutation that is not one of 0 .. n - 1).
    virtual BOOL Reorder(CTag* node, int depth, PERMUTEFN xlt, XFERFN xfer);
    virtual void DelPage(int i) { DelCurrent(sortDoc, 3, i); }
    virtual void DelItem(int i, int d) { DelCurrent(sortDoc, d, i); }

private:
    CSortDoc* sortDoc;
};

BOOL AddBackCover(UMPDDATA* umpd, CSortDoc* doc, HANDLE data);
BOOL AddBackCoverPagesII(CSortDoc* doc, HANDLE data, LONG mode, int a, int first);
BOOL ComparePages(HANDLE data, CPSI* candidate, CPSI* target);
void DeleteEmpties(HANDLE data, CSortDoc* doc, int depth, BOOL skipFirst, BOOL skipLast);
BOOL UpdateInterleavePSI(UMPDDATA* umpd, CSortDoc* doc, HANDLE data);
BOOL SORTWriteOrigin(UMPDDATA* umpd, HANDLE data, int position, DWORD offset, DWORD size, LONG sheetNumber,
                     LONG sideMark);
