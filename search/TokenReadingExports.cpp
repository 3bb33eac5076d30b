// The token-reading exports: ReadToken, ReadTokenFirst and their W forms (one implementation
// over narrow or wide names), ReadCharacterList and ReadVerifyToken.
#include <algorithm>
#include <string>
#include <type_traits>

#include "frame/ExportFrame.h"
#include "frame/Text.h"
#include "search/TokenReading.h"

namespace Varno::Search {

namespace {

// The outputs of the ReadToken family, narrow (Char = char) or wide (Char = char16_t).
template <class Char>
struct TokenOutputs {
    // Every output except token may be null, because Put skips null targets; ReadTokenImpl fails
    // with VARNO_E_INVALIDARG when token is null.
    double* quality;
    double* x;
    double* y;
    double* advanceX;
    double* advanceY;
    // Receives a pointer to the reported character's own name text (see NameOf), not a copy.
    const Char** name;
    // Receives the full length of the assembled token in Char units. TokenSink keeps this at most
    // maxLength, so it always matches what is copied into token.
    int32_t* tokenLength;
    Char* token;
};

// Picks the narrow or wide form of the descriptor's name. A missing form becomes an empty literal,
// so TokenSink's string_view and the name output never see a null pointer.
template <class Char>
const Char* NameOf(const CClassDescriptor& d) {
    if constexpr (std::is_same_v<Char, char>)
        return d.name.Narrow() ? d.name.Narrow() : "";
    else
        return d.name.Wide() ? d.name.Wide() : u"";
}

template <class T>
void Put(T* target, T value) {
    if (target) *target = value;
}

// Shared through the context pointer between the TokenSink calls made by ReadCharacters and
// ReadTokenImpl, which reads it once reading has ended.
template <class Char>
struct TokenState {
    // Upper limit on the token length in Char units. A character whose name would pass it ends the
    // reading.
    int32_t maxLength = 0;
    bool firstOnly = false;  // ReadTokenFirst: the outputs describe the first character
    // Set by the first accepted character. When it stays false, ReadTokenImpl leaves the character
    // outputs alone (ReadToken) or zeroes the position and advance (ReadTokenFirst).
    bool any = false;
    std::basic_string<Char> token;
    // The last accepted character, or the first one when firstOnly is set.
    TokenCharacter reported;
};

// Accepts a character only if its whole name still fits. With maxLength 3 and names "ab" then
// "cd", 2 + 2 > 3 refuses "cd": reading ends, and the token stays "ab" with "ab" as the reported
// character.
template <class Char>
bool TokenSink(void* context, const TokenCharacter& c) {
    auto& st = *static_cast<TokenState<Char>*>(context);
    // c.descriptor is non-null here because ReadCharacters only hands out a character while the
    // best descriptor is set.
    const std::basic_string_view<Char> name = NameOf<Char>(*c.descriptor);
    if (static_cast<int64_t>(name.size()) + static_cast<int64_t>(st.token.size()) > st.maxLength) return false;
    // A refused character never gets here, so it is neither reported nor appended.
    if (!st.any || !st.firstOnly) st.reported = c;
    st.any = true;
    st.token.append(name);
    return true;
}

// Shared body of the four ReadToken exports. Argument faults are raised through Frame::FailCode
// inside the Frame::Export wrapper.
template <class Char>
int32_t ReadTokenImpl(const char* function, bool firstOnly, CLF classifier, IMG image, int32_t plane,
                      int32_t density, const ZLCArea* startArea, const ZLCArea* nextArea, int32_t maxLength,
                      const TokenOutputs<Char>& out) {
    return Frame::Export(function, 0, {VARNO_E_FAIL, nullptr}, [&]() -> int32_t {
        auto& clf = Frame::Handle<CVarnoClassifier>(classifier);
        if (!out.token || maxLength < 1 || !startArea || !nextArea) Frame::FailCode(VARNO_E_INVALIDARG);
        TokenState<Char> st;
        st.maxLength = maxLength;
        st.firstOnly = firstOnly;
        // A false return means set-up or an area mapping failed; the export then gives 0 and
        // writes no output at all.
        if (!ReadCharacters(clf, image, plane, density, *startArea, *nextArea, &TokenSink<Char>, &st)) return 0;
        if (st.any) {
            Put(out.quality, st.reported.quality);
            Put(out.x, st.reported.x);
            Put(out.y, st.reported.y);
            Put(out.advanceX, static_cast<double>(st.reported.advance.x));
            Put(out.advanceY, static_cast<double>(st.reported.advance.y));
            Put(out.name, NameOf<Char>(*st.reported.descriptor));
        } else if (firstOnly) {
            Put(out.x, 0.0);
            Put(out.y, 0.0);
            Put(out.advanceX, 0.0);
            Put(out.advanceY, 0.0);
        }
        Put(out.tokenLength, static_cast<int32_t>(st.token.size()));
        // Because TokenSink already enforces the limit, n equals the token size. The buffer still
        // needs maxLength + 1 Chars, since the terminator goes at index n.
        const size_t n = std::min(st.token.size(), static_cast<size_t>(maxLength));
        std::copy_n(st.token.data(), n, out.token);
        // Written even for an empty token, so token always holds a terminated string on success.
        out.token[n] = Char(0);
        return 1;
    });
}

struct ListState {
    Results::CSearchResultList* list;
};

// Appends every character in reading order. It always answers true, so only ReadCharacters' own
// stopping rules end a list reading: a pixel seen twice, a (0, 0) advance or the image-size cap.
bool ListSink(void* context, const TokenCharacter& c) {
    auto& st = *static_cast<ListState*>(context);
    st.list->Add(c.quality, c.x, c.y, c.advance.x, c.advance.y, c.descriptor->name, 0);
    return true;  // a refused Add does not end reading
}

// Shared body of ReadCharacterList and ReadVerifyToken, which behave identically here.
int32_t ReadListImpl(const char* function, CLF classifier, IMG image, int32_t plane, int32_t density,
                     const ZLCArea* startArea, const ZLCArea* nextArea, int32_t maxCharacters, RESULTS* list) {
    return Frame::Export(function, 0, {VARNO_E_FAIL, nullptr}, [&]() -> int32_t {
        auto& clf = Frame::Handle<CVarnoClassifier>(classifier);
        if (maxCharacters < 1 || !startArea || !nextArea || !list) Frame::FailCode(VARNO_E_INVALIDARG);
        const ZLCArea start = *startArea, next = *nextArea;
        auto results = Results::CSearchResultList::Create(1, static_cast<uint64_t>(maxCharacters));
        ListState st{results.get()};
        // On failure the list is never handed to the caller.
        if (!ReadCharacters(clf, image, plane, density, start, next, &ListSink, &st)) return 0;
        *list = results.release();
        return 1;
    });
}

}  // namespace

}  // namespace Varno::Search

using Varno::Search::TokenOutputs;

// The outputs describe the last character read; token holds the names of all of them.
int32_t ReadToken(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea,
                  const ZLCArea* nextArea, int32_t maxLength, double* quality, double* x, double* y,
                  double* advanceX, double* advanceY, const char** name, int32_t* tokenLength, char* token) {
    return Varno::Search::ReadTokenImpl<char>("ReadToken", false, classifier, image, plane, density, startArea,
                                              nextArea, maxLength,
                                              {quality, x, y, advanceX, advanceY, name, tokenLength, token});
}

int32_t ReadTokenW(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea,
                   const ZLCArea* nextArea, int32_t maxLength, double* quality, double* x, double* y,
                   double* advanceX, double* advanceY, const char16_t** name, int32_t* tokenLength,
                   char16_t* token) {
    return Varno::Search::ReadTokenImpl<char16_t>("ReadTokenW", false, classifier, image, plane, density,
                                                  startArea, nextArea, maxLength,
                                                  {quality, x, y, advanceX, advanceY, name, tokenLength, token});
}

// The outputs describe the first character, while token still holds every name read.
int32_t ReadTokenFirst(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea,
                       const ZLCArea* nextArea, int32_t maxLength, double* quality, double* x, double* y,
                       double* advanceX, double* advanceY, const char** name, int32_t* tokenLength,
                       char* token) {
    return Varno::Search::ReadTokenImpl<char>("ReadTokenFirst", true, classifier, image, plane, density,
                                              startArea, nextArea, maxLength,
                                              {quality, x, y, advanceX, advanceY, name, tokenLength, token});
}

int32_t ReadTokenFirstW(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea,
                        const ZLCArea* nextArea, int32_t maxLength, double* quality, double* x, double* y,
                        double* advanceX, double* advanceY, const char16_t** name, int32_t* tokenLength,
                        char16_t* token) {
    return Varno::Search::ReadTokenImpl<char16_t>("ReadTokenFirstW", true, classifier, image, plane, density,
                                                  startArea, nextArea, maxLength,
                                                  {quality, x, y, advanceX, advanceY, name, tokenLength, token});
}

int32_t ReadCharacterList(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea,
                          const ZLCArea* nextArea, int32_t maxCharacters, RESULTS* list) {
    return Varno::Search::ReadListImpl("ReadCharacterList", classifier, image, plane, density, startArea,
                                       nextArea, maxCharacters, list);
}

int32_t ReadVerifyToken(CLF classifier, IMG image, int32_t plane, int32_t density, const ZLCArea* startArea,
                        const ZLCArea* nextArea, int32_t maxCharacters, RESULTS* list) {
    return Varno::Search::ReadListImpl("ReadVerifyToken", classifier, image, plane, density, startArea,
                                       nextArea, maxCharacters, list);
}
