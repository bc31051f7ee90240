// The page tree: building it from the tag records, navigating it by depth,
// copying and deleting nodes, and replaying it to the printer.
#include "spool/pagetree.h"
#include "config/drvmem.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "spool/inserts.h"
#include "spool/spoolout.h"

namespace {

// Zero-filled global memory, kept locked for its whole life.
void* gAlloc(size_t bytes) { return DRVMEM_AllocLocked(bytes ? bytes : 1); }

// Reads exactly `bytes` at `offset` of the data file into a new block.
void* readRecord(HANDLE data, DWORD offset, DWORD size, DWORD bytes) {
    // A record shorter than the structure is refused; of a longer one just the first bytes are
    // read. The caller owns the block and gives it back with DRVMEM_FreeLocked.
    if (!data || size < bytes) return nullptr;
    void* p = gAlloc(bytes);
    if (!p) return nullptr;
    DWORD n = bytes;
    if (!SORTSeek(data, offset) || !SORTReadFile(data, p, &n)) {
        DRVMEM_FreeLocked(p);
        return nullptr;
    }
    return p;
}

template <class T>
T* newLeaf(CTag* owner, DWORD offset, DWORD size) {
    // operator new is noexcept, so a failed allocation yields null instead of throwing. Insert
    // passes that null through, which lets callers nest the two calls and test one result.
    T* t = new T;
    if (t) t->Init(owner, offset, size, LEVEL_LEAF, 0);
    return t;
}

template <class T>
T* newContainer(CTag* owner, DWORD offset, DWORD size, eLevels level, int cap) {
    T* t = new T;
    if (!t) return nullptr;
    // The base Init sets owner, range and level; the container's Init(cap) allocates the child
    // slots. Both must succeed before records can be added.
    t->CTag::Init(owner, offset, size, level, 0);
    if (!t->Init(cap)) {
        delete t;
        return nullptr;
    }
    return t;
}

// The subpages (level 7) below a node, one after the other.
template <class F>
void forSubPages(CTag* node, F f) {
    // Depth 0 in GetItem means the direct children. A sheet (level 3) therefore uses 7 - 1 - 3 =
    // 3. A subpage passed as the node uses -1, where index 0 yields the node itself and index 1
    // ends the walk.
    int d = LEVEL_SUBPAGE - 1 - (int)node->GetType();
    for (int i = 0;; i++) {
        CTag* sp = node->GetItem(d, i);
        if (!sp) return;
        if (sp->GetType() != LEVEL_SUBPAGE) continue;
        if (!f(static_cast<CSubPage*>(sp))) return;
    }
}

}  // namespace

// ---- CTag -------------------------------------------------------------------------------------

void* CTag::operator new(size_t bytes) noexcept { return gAlloc(bytes); }
void CTag::operator delete(void* p) noexcept { DRVMEM_FreeLocked(p); }

// Notes the owner without adding the node to the owner's children; Insert does that. Offset and
// size are a byte range in the data file.
void CTag::Init(CTag* o, DWORD offset, DWORD size, eLevels lv, DWORD cust) {
    owner = o;
    dataOffset = offset;
    dataSize = size;
    level = lv;
    custValue = cust;
}

// The result is the node that receives the next record. A plain leaf ignores other records and
// stays current until an end-section record returns control to its owner.
CTag* CTag::AddItem(CSortDoc*, DWORD tag, DWORD, DWORD) { return tag == SORTTAG_ENDSECTION ? owner : this; }

// The counter rises for each node passed at the wanted depth, the target included, so on success
// it holds a position counted from 1.
BOOL CTag::Locate(CTag* target, int depth, int* counter) {
    if (depth != 0) return FALSE;
    ++*counter;
    return this == target;
}

int CTag::CountItems(int depth, int flag) { return flag == 0 && depth == 0 ? 1 : 0; }

// A negative depth means the caller has arrived at this leaf's level or gone past it; before that
// the leaf contributes nothing.
DWORD CTag::GetSize(int depth) { return depth < 0 ? dataSize : 0; }

// Copies the range, level and custom value, but no children or cached records. CreateObj must
// return the same class as the source, because the Replicate overrides cast the result to their
// own type.
CTag* CTag::ReplicateBase(CTag* newOwner) {
    CTag* c = CreateObj();
    if (c) c->Init(newOwner, dataOffset, dataSize, level, custValue);
    return c;
}

CTag* CTag::Replicate(CTag* newOwner) { return ReplicateBase(newOwner); }
CTag* CTag::CreateObj() { return new CTag; }

// Read gives the last record of the tag file size 0, so an empty range counts as written.
BOOL CTag::Write(UMPDDATA* umpd, HANDLE data) {
    if (dataSize == 0) return TRUE;
    return WriteBlock(umpd, data, dataOffset, dataSize);
}

// A leaf leaves the index untouched, so GetItem and SetItem step over leaves and count containers.
CTag* CTag::GetSet(int, int*, CTag*, BOOL) { return nullptr; }

// GetSet counts the local index down and takes it below zero when the node is found. An index
// still at 0 or above means there were too few nodes.
CTag* CTag::GetItem(int depth, int index) {
    if (index < 0) return nullptr;
    int i = index;
    CTag* r = GetSet(depth, &i, nullptr, TRUE);
    return i < 0 ? r : nullptr;
}

// Returns the node that was in the slot, detached but not deleted, so the caller now owns it. On
// null nothing was replaced and the new node still belongs to the caller.
CTag* CTag::SetItem(int depth, int index, CTag* node) {
    if (index < 0) return nullptr;
    int i = index;
    CTag* r = GetSet(depth, &i, node, FALSE);
    return i < 0 ? r : nullptr;
}

// n is this node's own level as stated by the caller, a the level wanted; the climb takes n - a
// owner links. From a leaf in a subpage to its sheet it passes subpage, side, side list and page.
// A chain that ends early gives null.
CTag* CTag::GetUpperLevel(int n, int a) {
    if (n <= a) return nullptr;
    CTag* t = this;
    for (int k = 0; k < n - a && t; k++) t = t->owner;
    return t;
}

// ---- CContainerTag ------------------------------------------------------------------------------

CContainerTag::~CContainerTag() {
    // Runs to capacity rather than itemCount, because the indexed Insert may fill a slot beyond
    // itemCount.
    for (int i = 0; i < capacity && children; i++) delete children[i];
    DRVMEM_FreeLocked(children);
}

BOOL CContainerTag::Init(int cap) {
    if (cap < 0) cap = 0;
    // One slot is allocated even for capacity 0, so a null pointer means failure alone. The zero
    // fill makes each slot start out empty. Any earlier array must be gone, since the pointer is
    // overwritten.
    children = static_cast<CTag**>(gAlloc(sizeof(CTag*) * (size_t)(cap ? cap : 1)));
    capacity = children ? cap : 0;
    itemCount = 0;
    return children != nullptr;
}

BOOL CContainerTag::Resize(int cap) {
    if (cap <= capacity) return FALSE;
    // The old array stays in use until the new one exists, so a failed growth loses nothing. Slots
    // past the copied ones are null from the zero fill.
    CTag** grown = static_cast<CTag**>(gAlloc(sizeof(CTag*) * (size_t)cap));
    if (!grown) return FALSE;
    if (children) std::memcpy(grown, children, sizeof(CTag*) * (size_t)capacity);
    DRVMEM_FreeLocked(children);
    children = grown;
    capacity = cap;
    return TRUE;
}

// Takes ownership whatever happens: a node that finds no room is deleted, so after a null result
// the caller must not touch it.
CTag* CContainerTag::Insert(CTag* node) {
    if (!node) return nullptr;
    if (itemCount >= capacity && !Grow()) {
        delete node;
        return nullptr;
    }
    children[itemCount++] = node;
    node->SetOwner(this);
    return node;
}

CTag* CContainerTag::Insert(int index, CTag* node) {
    if (!node) return nullptr;
    if (index < 0 || index >= capacity) {
        delete node;
        return nullptr;
    }
    // The previous occupant is deleted, unless it is the same node. itemCount does not change, so
    // the walks over the children see the node just when its index is already below itemCount.
    if (children[index] != node) delete children[index];
    children[index] = node;
    node->SetOwner(this);
    return node;
}

// Reserves a null slot that an indexed Insert can fill later. Loops over the children have to test
// for null because of it.
BOOL CContainerTag::SkipSlot() {
    if (itemCount >= capacity && !Grow()) return FALSE;
    itemCount++;
    return TRUE;
}

CTag* CContainerTag::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    if (tag == SORTTAG_ENDSECTION) return owner;
    // A record this container cannot use climbs towards the root until some owner accepts it. If
    // none does, the null result makes Read fail.
    return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
}

BOOL CContainerTag::Locate(CTag* target, int depth, int* counter) {
    if (depth == 0) return CTag::Locate(target, depth, counter);
    if (depth < 0) return FALSE;
    for (int i = 0; i < itemCount; i++)
        if (children[i] && children[i]->Locate(target, depth - 1, counter)) return TRUE;
    return FALSE;
}

// Counted directly, so that a job of any size is counted right.
int CContainerTag::CountItems(int depth, int flag) {
    if (depth < 0) return 0;
    // Flag 0 counts used slots, including reserved or emptied ones; any other flag counts
    // containers. A side with its reserved slot and two subpages gives 3 with flag 0 and 2 with
    // flag 1.
    if (flag == 0 && depth == 0) return itemCount;
    int n = 0;
    for (int i = 0; i < itemCount; i++) {
        CTag* c = children[i];
        if (!c) continue;
        if (flag != 0 && depth == 0) n += c->IsContainer() ? 1 : 0;
        else n += c->CountItems(depth - 1, flag);
    }
    return n;
}

// A container's own recorded size is left out, as its leaves cover the bytes. Depth 0 or less sums
// the leaves at every level below; depth 1 leaves out those directly in this container.
DWORD CContainerTag::GetSize(int depth) {
    DWORD n = 0;
    for (int i = 0; i < itemCount; i++)
        if (children[i]) n += children[i]->GetSize(depth - 1);
    return n;
}

BOOL CContainerTag::ReplicateChildren(CContainerTag* copy) {
    if (!copy->Init(capacity)) return FALSE;
    for (int i = 0; i < itemCount; i++) {
        // Empty slots are not carried over: the copy's children are packed from slot 0, so their
        // slot numbers can differ from the source's.
        if (!children[i]) continue;
        CTag* r = children[i]->Replicate(copy);
        if (!r || !copy->Insert(r)) return FALSE;
    }
    return TRUE;
}

CTag* CContainerTag::Replicate(CTag* newOwner) {
    CTag* base = ReplicateBase(newOwner);
    if (!base) return nullptr;
    CContainerTag* c = static_cast<CContainerTag*>(base);
    // ReplicateChildren can stop halfway; deleting the copy also frees the children it already
    // holds.
    if (!ReplicateChildren(c)) {
        delete c;
        return nullptr;
    }
    return c;
}

BOOL CContainerTag::Write(UMPDDATA* umpd, HANDLE data) {
    for (int i = 0; i < itemCount; i++)
        if (children[i] && !children[i]->Write(umpd, data)) return FALSE;
    return TRUE;
}

CTag* CContainerTag::GetSet(int depth, int* index, CTag* replacement, BOOL getOnly) {
    if (depth < 0) {
        --*index;
        return this;
    }
    for (int i = 0; i < itemCount && *index >= 0; i++) {
        CTag* c = children[i];
        if (!c) continue;
        if (depth == 0) {
            // This call just counts: a container lowers the index by one, a leaf does not. With
            // children empty, A, B (both containers) and index 1, A brings it to 0 and B to -1, so
            // B is the match.
            c->GetSet(-1, index, nullptr, TRUE);
            if (*index < 0) {
                if (getOnly) return c;
                // The old node is handed back alive. A null replacement leaves an empty slot, and
                // the other children keep their slots.
                children[i] = replacement;
                if (replacement) replacement->SetOwner(this);
                return c;
            }
        } else {
            CTag* r = c->GetSet(depth - 1, index, replacement, getOnly);
            if (*index < 0) return r;
        }
    }
    return nullptr;
}

// ---- leaves -------------------------------------------------------------------------------------

CTag* CHdr::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    // A further subpage record is absorbed here. Everything else goes to the subpage, so an
    // end-section record closes the whole subpage and not merely this header.
    if (tag == SORTTAG_SUBPAGE) return this;
    return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
}

LPCSTR COffset::GetText() {
    // The buffer is static: the next call overwrites the text returned before.
    static char text[64];
    CSubPage* sp = owner && owner->GetType() == LEVEL_SUBPAGE ? static_cast<CSubPage*>(owner) : nullptr;
    CTag* sheet = GetUpperLevel(8, LEVEL_SHEET);
    int now = 0;
    if (sp && sheet) sheet->Locate(sp, 4, &now);
    std::snprintf(text, sizeof text, "COffset (Was: %d, Now: %d,  )", sp ? sp->GetOrgPos() : 0, now);
    return text;
}

BOOL COffset::WriteOffset(UMPDDATA* umpd, HANDLE data, int position, DWORD sheetNumber, DWORD sideMark) {
    return SORTWriteOrigin(umpd, data, position, dataOffset, dataSize, (LONG)sheetNumber, (LONG)sideMark);
}

BOOL COffset::Write(UMPDDATA* umpd, HANDLE data) {
    CTag* sp = owner;
    CTag* side = sp ? sp->GetOwner() : nullptr;
    CTag* sheet = GetUpperLevel(8, LEVEL_SHEET);
    if (!sp || !side || !sheet || sheet->GetType() != LEVEL_SHEET) return FALSE;
    int position = 0;
    // The position is worked out at replay from the tree as it stands, so a subpage that moved
    // gets its present place. Depth 4 runs through page, side list and side to the subpage.
    if (!sheet->Locate(sp, 4, &position)) return FALSE;
    BOOL ok = WriteOffset(umpd, data, position, sheet->GetCustValue(), side->GetCustValue());
    // The origin goes out before the subpage's recorded bytes follow.
    FlushCmdBuf(umpd);
    return ok;
}

CPSI::~CPSI() { DRVMEM_FreeLocked(psiCache); }

PAPERSELINFO* CPSI::GetPSI(HANDLE data) {
    // The record is read on first use and belongs to this node, so the pointer dies with it. A
    // failed read is not remembered and is tried again on the next call.
    if (!psiCache) psiCache = static_cast<PAPERSELINFO*>(readRecord(data, dataOffset, dataSize, sizeof(PAPERSELINFO)));
    return psiCache;
}

CTag* CPSI::Replicate(CTag* newOwner) {
    CPSI* c = static_cast<CPSI*>(ReplicateBase(newOwner));
    if (!c || !psiCache) return c;
    // The copy needs a block of its own, because each node frees its cache on deletion. Without a
    // cached record the copy reads the file when asked.
    c->psiCache = static_cast<PAPERSELINFO*>(gAlloc(sizeof(PAPERSELINFO)));
    if (!c->psiCache) {
        delete c;
        return nullptr;
    }
    *c->psiCache = *psiCache;
    return c;
}

// The page header comes from the page's stored selection, not from this
// node's range; a selection that cannot be read stops the replay.
BOOL CPSI::Write(UMPDDATA* umpd, HANDLE data) {
    CTag* page = owner;
    if (!page || page->GetType() != LEVEL_PAGE) return FALSE;
    CTag* sheet = page->GetOwner();
    CPSI* orig = static_cast<CPage*>(page)->GetPSI();
    PAPERSELINFO* sel = orig ? orig->GetPSI(data) : nullptr;
    if (!sel) return FALSE;
    // A sheet is duplex when its second slot holds a page, so removing the back page changes the
    // insert type written here.
    BOOL duplex = sheet && sheet->IsContainer() && static_cast<CContainerTag*>(sheet)->GetItemAt(1) != nullptr;
    BOOL printed = !IsBlank(data, page);
    LONG insType = CreateInsertTypeFromCat(sel->insertCategory, duplex, printed);
    // SORTWritePSI takes a non-const pointer; the local copy keeps the cached selection unchanged
    // for later use.
    PAPERSELINFO psi = *sel;
    BOOL ok = SORTWritePSI(umpd, &psi, insType);
    FlushCmdBuf(umpd);
    return ok;
}

CProperties::~CProperties() { DRVMEM_FreeLocked(propsCache); }

PAGEPROPS* CProperties::GetProperties(HANDLE data) {
    if (!propsCache) propsCache = static_cast<PAGEPROPS*>(readRecord(data, dataOffset, dataSize, sizeof(PAGEPROPS)));
    return propsCache;
}

CTag* CProperties::Replicate(CTag* newOwner) {
    CProperties* c = static_cast<CProperties*>(ReplicateBase(newOwner));
    if (!c || !propsCache) return c;
    // The cached record may carry a blankMark from TagSubPages that exists in memory alone, so it
    // must be copied rather than read again.
    c->propsCache = static_cast<PAGEPROPS*>(gAlloc(sizeof(PAGEPROPS)));
    if (!c->propsCache) {
        delete c;
        return nullptr;
    }
    *c->propsCache = *propsCache;
    return c;
}

// ---- CSubPage -----------------------------------------------------------------------------------

CSubPage::~CSubPage() { delete origProps; }

LPCSTR CSubPage::GetText() {
    static char text[32];
    std::snprintf(text, sizeof text, "CSubPage (%d)", orgPos);
    return text;
}

CTag* CSubPage::Replicate(CTag* newOwner) {
    CSubPage* c = static_cast<CSubPage*>(CContainerTag::Replicate(newOwner));
    if (!c) return nullptr;
    c->orgPos = orgPos;
    if (origProps) {
        // origProps is held outside the child slots, so the container's replication does not reach
        // it.
        c->origProps = static_cast<CProperties*>(origProps->Replicate(c));
        if (!c->origProps) {
            delete c;
            return nullptr;
        }
    }
    return c;
}

CTag* CSubPage::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    switch (tag) {
    case SORTTAG_ENDSECTION: {
        Insert(newLeaf<CTag>(this, offset, size));  // dropped when full
        return owner;
    }
    case SORTTAG_SUBPAGE: return Insert(newLeaf<CHdr>(this, offset, size));
    case SORTTAG_SUBPAGEORIGIN: return Insert(newLeaf<COffset>(this, offset, size));
    case SORTTAG_WMHEADER: {
        CTag* wm = Insert(newLeaf<CWaterMark>(this, offset, size));
        if (!wm) return nullptr;
        // The font download is replayed once, after the job header; the
        // slot must be the placeholder slot, never a part of the tree.
        CTag* slot = doc->GetItemAt(1);
        if (slot && slot->IsContainer()) return nullptr;
        // The slot is replaced, not appended to, so with several watermark headers the last one
        // read remains.
        if (!doc->Insert(1, newLeaf<CTag>(doc, offset, size))) return nullptr;
        return wm;
    }
    case SORTTAG_WMFOOTER: {
        CTag* wm = Insert(newLeaf<CWaterMark>(this, offset, size));
        if (!wm) return nullptr;
        doc->Insert(newLeaf<CTag>(doc, offset, size));  // dropped when it cannot be had
        return wm;
    }
    case SORTTAG_PAGEPROPS: {
        CProperties* p = newLeaf<CProperties>(this, offset, size);
        if (!p) return nullptr;
        // Two nodes describe the same range: origProps answers queries about the page, while the
        // child inserted below takes part in the replay. A later record replaces the first.
        delete origProps;
        origProps = p;
        return Insert(newLeaf<CProperties>(this, offset, size));
    }
    default: return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
    }
}

// The subpage's drawing lies between its children's ranges: each gap is
// copied before the next child is written.
BOOL CSubPage::Write(UMPDDATA* umpd, HANDLE data) {
    CTag* prev = nullptr;
    for (int i = 0; i < itemCount; i++) {
        CTag* c = children[i];
        if (!c) continue;
        if (prev) {
            // Summed in 64 bits, since offset plus size could wrap in 32. A child at 100 with 20
            // bytes followed by one at 150 leaves a gap of 30 bytes from 120.
            ULONGLONG end = (ULONGLONG)prev->GetOffset() + prev->GetSize(-1);
            if (c->GetOffset() > end && !WriteBlock(umpd, data, (DWORD)end, (DWORD)(c->GetOffset() - end)))
                return FALSE;
        }
        if (!c->Write(umpd, data)) return FALSE;
        prev = c;
    }
    return TRUE;
}

// ---- CSide, CSideList, CPage, CSheet, CSheetList, CBundleList --------------------------------------

CTag* CSide::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    if (tag == SORTTAG_SUBPAGE) {
        // A full side passes the record to its side list, which opens the next side for it.
        if (IsFull()) return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
        CSubPage* sp = newContainer<CSubPage>(this, offset, size, LEVEL_SUBPAGE, 6);
        if (!sp || !Insert(sp)) return nullptr;
        // The new container gets the same record again and makes the leaf for it. The levels above
        // work alike, so one record can build a whole chain of nodes.
        return sp->AddItem(doc, tag, offset, size);
    }
    if (tag == SORTTAG_WMFOOTER) {
        // Fills the slot reserved when the side was made; appending could fail on a full side and
        // would put the watermark after the subpages.
        CTag* wm = Insert(0, newLeaf<CWaterMark>(this, offset, size));
        if (!wm) return nullptr;
        if (!doc->Insert(newLeaf<CTag>(doc, offset, size))) return nullptr;
        return wm;
    }
    return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
}

CTag* CSideList::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    // End-section records do not leave the list, so a second side can follow. Control moves up
    // when a record such as the page footer is passed to the owner.
    if (tag == SORTTAG_ENDSECTION) return this;
    if (tag == SORTTAG_SUBPAGE) {
        int pgs = doc->GetPgsPerSheet();
        int half = (pgs + 1) / 2;
        // Half the pages per sheet, rounded up and at least 1, plus the reserved slot: 4 pages
        // give 3 slots and 1 page gives 2.
        CSide* side = newContainer<CSide>(this, offset, size, LEVEL_SIDE, (half > 1 ? half : 1) + 1);
        // Slot 0 waits for a watermark placeholder.
        if (!side) return nullptr;
        if (!side->SkipSlot()) {
            // The side is not yet in the tree, so it must be deleted by hand; from Insert on, the
            // list owns it.
            delete side;
            return nullptr;
        }
        if (!Insert(side)) return nullptr;
        return side->AddItem(doc, tag, offset, size);
    }
    return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
}

CPage::~CPage() { delete origPSI; }

CTag* CPage::Replicate(CTag* newOwner) {
    CPage* c = static_cast<CPage*>(CContainerTag::Replicate(newOwner));
    if (!c) return nullptr;
    if (origPSI) {
        c->origPSI = static_cast<CPSI*>(origPSI->Replicate(c));
        if (!c->origPSI) {
            delete c;
            return nullptr;
        }
    }
    return c;
}

CTag* CPage::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    switch (tag) {
    case SORTTAG_PAGEHEADER:
        // The header is accepted just as the first item. A later one climbs to the sheet, which
        // starts another page for it.
        if (GetItemAt(0) || itemCount > 0) break;
        return Insert(newLeaf<CTag>(this, offset, size));
    case SORTTAG_PAGEFOOTER:
    case 11: return Insert(newLeaf<CTag>(this, offset, size));
    case SORTTAG_SUBPAGE: {
        CSideList* sl = newContainer<CSideList>(this, offset, size, LEVEL_SIDELIST, 2);
        if (!sl || !Insert(sl)) return nullptr;
        return sl->AddItem(doc, tag, offset, size);
    }
    case SORTTAG_PAPERSEL: {
        CPSI* p = newLeaf<CPSI>(this, offset, size);
        if (!p) return nullptr;
        delete origPSI;
        origPSI = p;
        // As with the page properties, the child is replayed and origPSI serves queries;
        // CPSI::Write reads the selection through origPSI.
        return Insert(newLeaf<CPSI>(this, offset, size));
    }
    default: break;
    }
    return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
}

CTag* CSheet::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    if (tag == SORTTAG_SHEET) return this;
    // Two slots hold front and back. A third page header goes up to the sheet list, which opens a
    // new sheet.
    if (tag == SORTTAG_PAGEHEADER && !IsFull()) {
        CPage* pg = newContainer<CPage>(this, offset, size, LEVEL_PAGE, 5);
        if (!pg || !Insert(pg)) return nullptr;
        return pg->AddItem(doc, tag, offset, size);
    }
    return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
}

CTag* CSheetList::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    if (tag == SORTTAG_ENDSECTION) return this;
    if ((tag == SORTTAG_SHEET || tag == SORTTAG_PAGEHEADER) && !IsFull()) {
        CSheet* sh = newContainer<CSheet>(this, offset, size, LEVEL_SHEET, 2);
        if (!sh || !Insert(sh)) return nullptr;
        return sh->AddItem(doc, tag, offset, size);
    }
    return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
}

CTag* CBundleList::Replicate(CTag* newOwner) {
    CBundleList* c = static_cast<CBundleList*>(CContainerTag::Replicate(newOwner));
    if (c) c->sheetsPerBundle = sheetsPerBundle;
    return c;
}

CTag* CBundleList::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    if (tag == SORTTAG_SHEET || tag == SORTTAG_PAGEHEADER) {
        // Reached for the first sheet and again when the current sheet list is full, so each list
        // is one bundle.
        CSheetList* sl = newContainer<CSheetList>(this, offset, size, LEVEL_SHEETLIST, sheetsPerBundle);
        if (!sl || !Insert(sl)) return nullptr;
        return sl->AddItem(doc, tag, offset, size);
    }
    return owner ? owner->AddItem(doc, tag, offset, size) : nullptr;
}

// ---- CSortDoc -----------------------------------------------------------------------------------

CSortDoc* NewSortDoc(int sheetCount, int pgsPerSheet, int sheetsPerBundle) {
    CSortDoc* d = new CSortDoc;
    if (d && !d->Setup(sheetCount, pgsPerSheet, sheetsPerBundle)) {
        delete d;
        return nullptr;
    }
    return d;
}

BOOL CSortDoc::Setup(int sheets, int pgs, int perBundle) {
    sheetCount = sheets > 0 ? sheets : 0;
    pgsPerSheet = pgs;
    // A bundle holds at least one sheet: 0 would never divide.
    sheetsPerBundle = perBundle > 0 ? perBundle : 1;
    // The extra one covers a partly filled last bundle: 5 sheets at 2 per bundle give 3 lists.
    // With 4 sheets one slot stays spare.
    bundleCount = sheetCount / sheetsPerBundle + 1;
    CTag::Init(nullptr, 0, 0, LEVEL_SORTDOC, 0);
    return Init(sheetCount / sheetsPerBundle + 10);
}

// The root takes any number of watermark sections: it grows rather than
// dropping them or failing the job.
BOOL CSortDoc::Grow() { return Resize(capacity > 0 ? capacity * 2 : 10); }

CTag* CSortDoc::Replicate(CTag* newOwner) {
    CSortDoc* c = static_cast<CSortDoc*>(CContainerTag::Replicate(newOwner));
    if (!c) return nullptr;
    c->sheetCount = sheetCount;
    c->sheetsPerBundle = sheetsPerBundle;
    c->bundleCount = bundleCount;
    c->pgsPerSheet = pgsPerSheet;
    return c;
}

CTag* CSortDoc::AddItem(CSortDoc* doc, DWORD tag, DWORD offset, DWORD size) {
    switch (tag) {
    case SORTTAG_JOBHEADER: {
        CTag* leaf = Insert(newLeaf<CTag>(this, offset, size));
        // Slot 1 is reserved right behind the job header for the watermark font download that
        // CSubPage::AddItem places there.
        if (!leaf || !SkipSlot()) return nullptr;
        return leaf;
    }
    case SORTTAG_JOBFOOTER:
    case SORTTAG_WMHEADER:
    case SORTTAG_WMFOOTER: return Insert(newLeaf<CTag>(this, offset, size));
    case SORTTAG_SHEET:
    case SORTTAG_PAGEHEADER: {
        CBundleList* bl = newContainer<CBundleList>(this, offset, size, LEVEL_BUNDLELIST, bundleCount);
        if (!bl) return nullptr;
        // Must be set before the record is passed on, because it sizes the sheet lists created
        // from it.
        bl->SetSheetsPerBundle(sheetsPerBundle);
        if (!Insert(bl)) return nullptr;
        return bl->AddItem(doc, tag, offset, size);
    }
    default: return nullptr;
    }
}

BOOL CSortDoc::Read(HANDLE tagFile) {
    if (!tagFile) return FALSE;
    if (!SORTSeek(tagFile, 0)) return FALSE;
    SORTTAGREC rec{};
    DWORD n = sizeof rec;
    BOOL have = SORTReadFile(tagFile, &rec, &n);
    CTag* cur = this;
    while (cur && have) {
        SORTTAGREC next{};
        n = sizeof next;
        BOOL more = SORTReadFile(tagFile, &next, &n);
        // Offsets only grow: a record before its predecessor is a broken file.
        if (more && next.offset < rec.offset) return FALSE;
        // A record extends to the start of the next, hence the read-ahead by one. Offsets 0, 40
        // and 100 give sizes 40, 60 and 0.
        DWORD size = more ? next.offset - rec.offset : 0;
        cur = cur->AddItem(this, rec.tag, rec.offset, size);
        rec = next;
        have = more;
    }
    return cur != nullptr;
}

// ---- helpers --------------------------------------------------------------------------------------

void DelCurrent(CTag* node, int depth, int index) {
    if (!node || index < 0) return;
    // Detaches the subtree, then deletes it; if nothing matched, deleting null does nothing. Later
    // nodes move down one index in GetItem, so a loop that deletes must look at the same index
    // again.
    delete node->SetItem(depth, index, nullptr);
}

BOOL IsBlank(HANDLE data, CTag* node) {
    BOOL blank = TRUE;
    forSubPages(node, [&](CSubPage* sp) {
        CProperties* p = sp->GetOrgProps();
        PAGEPROPS* r = p ? p->GetProperties(data) : nullptr;
        // Missing or unreadable properties count as content, so such a page is not taken for
        // blank. A node without subpages is blank.
        if (!r || r->hasContent != 0) blank = FALSE;
        return blank;
    });
    return blank;
}

BOOL IsStillUseful(CTag* node) {
    BOOL useful = FALSE;
    forSubPages(node, [&](CSubPage* sp) {
        CProperties* p = sp->GetOrgProps();
        // Looks at the cache without reading the file, so a subpage whose properties were not
        // loaded counts as useful. A node without subpages does not.
        PAGEPROPS* r = p ? p->Cached() : nullptr;
        if (!r || r->blankMark == 0) useful = TRUE;
        return !useful;
    });
    return useful;
}

void TagSubPages(HANDLE data, CTag* node, LONG value) {
    forSubPages(node, [&](CSubPage* sp) {
        CProperties* p = sp->GetOrgProps();
        PAGEPROPS* r = p ? p->GetProperties(data) : nullptr;
        // The mark goes into the cached record, which GetProperties loads if needed; the data file
        // is not changed. IsStillUseful reads it from there.
        if (r) r->blankMark = value;
        return true;
    });
}
