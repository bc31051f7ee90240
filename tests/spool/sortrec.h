// Sort files written record by record for the page-tree and re-ordering
// tests: tag records at the data positions they mark, with labelled bytes
// ("[[label]]") in the sections so that a replay shows its order.
#pragma once

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "spoolfix.h"
#include "spool/pagetree.h"

namespace spltest {

struct SortRec {
    std::string data;
    std::vector<SORTTAGREC> tags;
    PAPERSELINFO psi{};

    SortRec() {
        psi.paperId = 9;
        psi.orientation = 1;
        psi.duplex = 1;
        psi.inputTray = 7;
        psi.outputBin = 5;
        psi.interleaveTray = 9;
    }
    void tag(DWORD t) { tags.push_back({t, (DWORD)data.size()}); }
    void bytes(const std::string& b) { data += b; }
    void label(const std::string& l) { data += "[[" + l + "]]"; }

    void jobHeader() {
        tag(SORTTAG_JOBHEADER);
        label("J");
        tag(SORTTAG_ENDSECTION);
    }
    void jobFooter() {
        tag(SORTTAG_JOBFOOTER);
        label("Z");
        tag(SORTTAG_ENDSECTION);
    }
    // A subpage: its header, page properties, drawing and closing tag.
    // With origins on, each subpage also carries its SUBPAGEORIGIN, whose
    // centring x is the subpage's number.
    bool origins = false;
    void subpage(const std::string& drawing, LONG hasContent = 1) {
        tag(SORTTAG_SUBPAGE);
        tag(SORTTAG_PAGEPROPS);
        PAGEPROPS p{0, hasContent, 0};
        data.append(reinterpret_cast<const char*>(&p), sizeof p);
        tag(SORTTAG_ENDSECTION);
        if (origins) {
            tag(SORTTAG_SUBPAGEORIGIN);
            SUBPAGEORIGIN o{};
            o.centreX = std::atoi(drawing.c_str());
            data.append(reinterpret_cast<const char*>(&o), sizeof o);
            tag(SORTTAG_ENDSECTION);
        }
        if (!drawing.empty()) label(drawing);
        tag(SORTTAG_ENDSECTION);
    }
    // A sheet side: page header (optionally labelled), selection, subpages
    // ("" draws nothing: a blank subpage), page footer "/".
    void page(const std::vector<std::string>& subpages, const std::string& header = "") {
        tag(SORTTAG_PAGEHEADER);
        if (!header.empty()) label(header);
        tag(SORTTAG_ENDSECTION);
        tag(SORTTAG_PAPERSEL);
        data.append(reinterpret_cast<const char*>(&psi), sizeof psi);
        tag(SORTTAG_ENDSECTION);
        for (const std::string& s : subpages) subpage(s, s.empty() ? 0 : 1);
        tag(SORTTAG_PAGEFOOTER);
        label("/");
        tag(SORTTAG_ENDSECTION);
    }
    // A sheet: its tag, its one or two sides and the closing tag after the
    // last side.
    void sheet(const std::vector<std::vector<std::string>>& pages) {
        tag(SORTTAG_SHEET);
        for (auto& p : pages) page(p);
        tag(SORTTAG_ENDSECTION);
    }
    // A whole job: its header, the sheets and its footer.
    void job(const std::vector<std::vector<std::vector<std::string>>>& sheets) {
        jobHeader();
        for (auto& s : sheets) sheet(s);
        jobFooter();
    }
    // Writes both files of the job's sort state.
    void store(SORTINFO* si) const {
        DWORD n = (DWORD)data.size();
        SetFilePointer(si->hDataFile, 0, nullptr, FILE_BEGIN);
        if (n) EXPECT_TRUE(SORTWriteFile(si->hDataFile, data.data(), &n));
        n = (DWORD)(tags.size() * sizeof(SORTTAGREC));
        SetFilePointer(si->hTagFile, 0, nullptr, FILE_BEGIN);
        if (n) EXPECT_TRUE(SORTWriteFile(si->hTagFile, tags.data(), &n));
    }
};

// The labels of a replay, in order, separated by blanks.
inline std::string Labels(const std::string& out) {
    static const std::regex re("\\[\\[([^\\]]*)\\]\\]");
    std::string r;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it) {
        if (!r.empty()) r += ' ';
        r += (*it)[1].str();
    }
    return r;
}

// A tree's shape: class names, "_" for an empty slot, children in braces.
inline std::string Shape(CTag* t) {
    if (!t) return "_";
    std::string s = t->GetText();
    if (!t->IsContainer()) return s;
    CContainerTag* c = static_cast<CContainerTag*>(t);
    s += "{";
    for (int i = 0; i < c->GetItemCount(); i++) {
        if (i) s += ",";
        s += Shape(c->GetItemAt(i));
    }
    return s + "}";
}

// A recorded job ready for playback: both sort files open and written.
struct SortJob : SplJob {
    explicit SortJob(LONG sortWord) {
        layout().layoutInfo.layoutMode = sortWord;
        umpd->pdlCommentLevel = 0;
        EXPECT_TRUE(SORTStartJob(umpd));
    }
    // Builds the tree of a recording.
    CSortDoc* Tree(const SortRec& r, int sheets, int pgs, int perBundle) {
        r.store(sort());
        CSortDoc* d = NewSortDoc(sheets, pgs, perBundle);
        EXPECT_NE(d, nullptr);
        if (d && !d->Read(sort()->hTagFile)) {
            delete d;
            return nullptr;
        }
        return d;
    }
};

}  // namespace spltest
