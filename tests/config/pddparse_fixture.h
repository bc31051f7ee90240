// Helpers of the option-keyword and halftone tests: a description written
// to a file and parsed into a context with its errors captured, and a runner
// that hands single keyword lines to their handlers without the post-pass.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/pdd.h"
#include "testutil.h"

namespace pddparse_test {

struct ReportedError {
    int code;
    LONG line;
    std::string message;
};

inline std::vector<ReportedError>*& CurrentErrors() {
    static std::vector<ReportedError>* errors = nullptr;
    return errors;
}

inline void CaptureError(const char* message, int code, LPCWSTR, LONG line, const char*, int) {
    if (CurrentErrors()) CurrentErrors()->push_back({code, line, message ? message : ""});
}

// A description parsed as C:\pdd\x.pdd; the first line is supplied unless
// the text is given whole.
class ParsedPdd {
public:
    explicit ParsedPdd(const std::string& body, const char* firstLine = "*PDD-NRQ: 1.0\r\n") {
        WriteNativeFile(RootPath("C:\\pdd\\x.pdd"), firstLine + body);
        h = PDD_Startup(0);
        ctx = h ? (PDDCONTEXT*)GlobalLock(h) : nullptr;
        if (!ctx) return;
        ctx->errorHook = CaptureError;
        CurrentErrors() = &errors;
        rc = PDD_ParseFile(h, u"C:\\pdd\\x.pdd");
        CurrentErrors() = nullptr;
    }
    ~ParsedPdd() {
        if (ctx) GlobalUnlock(h);
        if (h) PDD_Shutdown(h);
    }
    ParsedPdd(const ParsedPdd&) = delete;
    ParsedPdd& operator=(const ParsedPdd&) = delete;

    // The codes reported for one line of the file (the first line is 1).
    std::vector<int> CodesAt(LONG line) const {
        std::vector<int> codes;
        for (const ReportedError& e : errors)
            if (e.line == line) codes.push_back(e.code);
        return codes;
    }

    HGLOBAL h = 0;
    PDDCONTEXT* ctx = nullptr;
    int rc = -1;
    std::vector<ReportedError> errors;
};

// Keyword lines handed to their handlers one by one, as the reader does,
// but with no file and no post-pass: areas stay as the handlers stored them.
class KeywordLines {
public:
    KeywordLines() {
        h = PDD_Startup(0);
        ctx = h ? (PDDCONTEXT*)GlobalLock(h) : nullptr;
    }
    ~KeywordLines() {
        if (ctx) GlobalUnlock(h);
        if (h) PDD_Shutdown(h);
    }
    KeywordLines(const KeywordLines&) = delete;
    KeywordLines& operator=(const KeywordLines&) = delete;

    // One line without its leading "*"; returns the handler's result.
    int Run(const std::string& text) {
        std::vector<char> line(text.begin(), text.end());
        for (char c : std::string("\r\n")) line.push_back(c);
        line.push_back(0);
        char* keyword = PDD_FirstToken(ctx, line.data(), PDD_DELIM_BLANK);
        const PDDKEY* key = keyword ? InterestingKey(keyword) : nullptr;
        if (!key) return -1;
        return key->handler(ctx, keyword);
    }

    HGLOBAL h = 0;
    PDDCONTEXT* ctx = nullptr;
};

inline std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(NARVO_FIXTURES) + "/pddparse/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class E>
E* Nth(E* first, int index) {
    while (first && index-- > 0) first = first->next;
    return first;
}

template <class E>
E* Named(E* first, const char* name) {
    for (; first; first = first->next)
        if (std::string(first->name.text) == name) return first;
    return nullptr;
}

}  // namespace pddparse_test
