// The modern interface (duzozi.h): patterns compiled by the engines' own
// compile calls into records that are never written again, searched on
// per-scratch copies of those records, with the messages the engines report
// collected by a call scope instead of shown.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "agrep/agrep.h"
#include "bitlist/bitlist.h"
#include "rgrep/rgrep.h"
#include "search/pattern.h"
#include "search/plan.h"
#include "search/searcher.h"
#include "sgrep/sgrep.h"
#include "wassert/wassert.h"

namespace {

// The messages are string literals, so dz_error_message can hand out the pointer itself and the
// caller has nothing to free.
struct InterfaceText {
    int code;
    const char *message;
};

// Codes listed here are answered before the engines' own table is asked; a code left out, such as
// DZ_E_NO_PATTERN, falls through to errorMessage.
constexpr InterfaceText interfaceTexts[] = {
    {DZ_E_INVALID_ARGUMENT, "invalid argument"},
    {DZ_E_INVALID_ENGINE, "invalid engine"},
    {DZ_E_INVALID_FLAGS, "invalid flags"},
    {DZ_E_INVALID_ERRORS, "invalid error count"},
    {DZ_E_NUL_IN_PATTERN, "pattern holds a NUL byte"},
    {DZ_E_WRONG_SCRATCH, "scratch made for another pattern"},
    {DZ_E_EVERY_BYTE, "pattern holds every byte value"},
};

// A bit outside this mask makes compileSet refuse the call, so a new compile flag has to be added
// here before it can be used.
constexpr unsigned COMPILE_FLAGS =
    DZ_IGNORE_CASE | DZ_LINE_LF | DZ_LINE_CR | DZ_ALL_MATCH | DZ_UTF8;
// The limit itself is accepted: a set of 1000 patterns compiles, one of 1001 is refused as an
// invalid argument.
constexpr size_t SET_LIMIT = 1000;
// The engines count errors in 16 bits.
constexpr int ERRORS_LIMIT = 32767;

// True for the two engines whose records go through AGREPINIT and AGREPEMPTY and whose copies may
// need bit lists of their own. DZ_EDIT is not among them, since it keeps its patterns in edits and
// makes no SearchInfo.
bool approximate(int engine) { return engine == DZ_FIXED || engine == DZ_MISMATCH; }

// Also used on a record whose compile failed: AGREPINIT has run before COMPILEAGREP, so AGREPEMPTY
// gets an initialised record either way. It must come before the free, as it works on the record's
// contents.
void releaseRecord(int engine, SearchInfo *record) {
    if (!record) return;
    if (approximate(engine)) AGREPEMPTY(record);
    std::free(record);
}

// Compiles one pattern into a new record; null with error set on failure.
SearchInfo *compileRecord(int engine, const char *pattern, size_t length, int errors,
                          unsigned flags, dz_error *error) {
    if (!pattern && length > 0) {
        setError(error, DZ_E_INVALID_ARGUMENT);
        return nullptr;
    }
    // The engines read up to the terminator, so a NUL inside would silently shorten the pattern:
    // five bytes "ab\0cd" would be compiled as "ab".
    if (length > 0 && std::memchr(pattern, '\0', length)) {
        setError(error, DZ_E_NUL_IN_PATTERN);
        return nullptr;
    }
    // The compile reads a terminated pattern; one too long for the record
    // is refused by it with its own message.
    const std::string text = length > 0 ? std::string(pattern, length) : std::string();
    SearchInfo *record = static_cast<SearchInfo *>(std::calloc(1, sizeof(SearchInfo)));
    if (!record) {
        setError(error, DZ_E_NO_MEMORY);
        return nullptr;
    }
    const int16_t caseSensitive = (flags & DZ_IGNORE_CASE) ? 0 : 1;
    // Collects the message the compile reports. It has to live until setError below has copied
    // that message into the caller's error.
    EnterCallScope scope(0);
    int16_t code = 0;
    switch (engine) {
    case DZ_FIXED:
    case DZ_MISMATCH:
        AGREPINIT(record);
        // The narrowing cast keeps the value, because compileSet admits only 0 to ERRORS_LIMIT,
        // the largest 16-bit signed number.
        code = COMPILEAGREP(text.c_str(), static_cast<int16_t>(errors), caseSensitive, record);
        break;
    case DZ_REGEX: code = COMPILERGREP(text.c_str(), caseSensitive, record); break;
    case DZ_SOUNDEX:
        code = COMPILESGREP(text.c_str(), caseSensitive, record);
        // A pattern without letters has no code, and a search would
        // report that on every text: refused here once.
        if (code == 0 && record->soundexCode[0] == '\0') code = ERR_NO_PATTERN;
        break;
    }
    if (code != 0) {
        setError(error, code, scope.scope.message);
        releaseRecord(engine, record);
        return nullptr;
    }
    return record;
}

// The stand-in bytes of one record, narrowed into the pattern's.
void narrowStandIns(dz_pattern &p, const SearchInfo *record) {
    // Each branch fills the whole 256-bit set, bit b & 63 of word b >> 6 for byte b: byte 65 is
    // bit 1 of word 1.
    uint64_t bytes[4];
    if (approximate(p.engine)) {
        approximateStandIns(record, bytes);
    } else if (p.engine == DZ_REGEX) {
        if (regexStandIns(record, bytes)) p.standInAbsent = true;
    } else {
        for (unsigned b = 0; b < 256; ++b) {
            const bool letter = soundexLetter[b] != 0;
            if (b == 0 || letter)
                bytes[b >> 6] &= ~(uint64_t{1} << (b & 63));
            else
                bytes[b >> 6] |= uint64_t{1} << (b & 63);
        }
    }
    // Intersection, because one text with its NULs replaced is searched for all the records: a
    // byte stays usable only if every record allows it.
    for (int i = 0; i < 4; ++i) p.standIns[i] &= bytes[i];
}

// Frees only what copyRecord allocated. The masks a copy shares with its record stay with the
// record, so AGREPEMPTY must not be called on a copy. Exact-mode copies have no lists of their
// own.
void releaseCopy(int engine, SearchInfo *copy) {
    if (!copy) return;
    if (approximate(engine) && copy->mode != MODE_EXACT) {
        // The engine's copies of the masks are keyed on the record's address.
        forgetFastTables(copy);
        // The tables are forgotten before the memory goes back; a later copy placed at the same
        // address could otherwise be taken for this one.
        BitListFree(&copy->state);
        BitListFree(&copy->overflow);
        BitListFree(&copy->scratch);
    }
    std::free(copy);
}

// A working copy of a compiled record: the same masks, program or code,
// with working lists of its own where the engine writes into them.
SearchInfo *copyRecord(int engine, const SearchInfo *record) {
    SearchInfo *copy = static_cast<SearchInfo *>(std::malloc(sizeof(SearchInfo)));
    if (!copy) return nullptr;
    std::memcpy(static_cast<void *>(copy), record, sizeof(SearchInfo));
    if (approximate(engine) && record->mode != MODE_EXACT) {
        // After the memcpy the three lists still refer to the record's storage. All are dropped
        // before the first allocation, so that releaseCopy, called when one of the allocations
        // fails, cannot free lists that belong to the compiled record.
        BitListForget(&copy->state);
        BitListForget(&copy->overflow);
        BitListForget(&copy->scratch);
        const int16_t bits = record->totalBits;
        if (!BitListAlloc(&copy->state, bits) || !BitListAlloc(&copy->overflow, bits) ||
            !BitListAlloc(&copy->scratch, bits)) {
            releaseCopy(engine, copy);
            return nullptr;
        }
    }
    return copy;
}

// Checks the arguments before anything is allocated, then compiles pattern by pattern into one
// dz_pattern. The result is stored only at the very end, so on a failure the caller finds null and
// has nothing to free. The filter and the automata are optional extras: running out of memory for
// them does not fail the compile.
int compileSet(const char *const *patterns, const size_t *lengths, size_t count, int engine,
               int errors, unsigned flags, dz_pattern **result, dz_error *error) {
    if (result) *result = nullptr;
    if (!result || (count > 0 && (!patterns || !lengths))) {
        setError(error, DZ_E_INVALID_ARGUMENT);
        return DZ_FAILED;
    }
    if (engine != DZ_FIXED && engine != DZ_MISMATCH && engine != DZ_REGEX && engine != DZ_SOUNDEX &&
        engine != DZ_EDIT) {
        setError(error, DZ_E_INVALID_ENGINE);
        return DZ_FAILED;
    }
    // UTF-8 is understood by the edit engine alone; with another engine the flag is refused rather
    // than ignored.
    if ((flags & ~COMPILE_FLAGS) != 0 || ((flags & DZ_UTF8) && engine != DZ_EDIT)) {
        setError(error, DZ_E_INVALID_FLAGS);
        return DZ_FAILED;
    }
    // Only DZ_MISMATCH and DZ_EDIT take a count above zero: 2 errors with DZ_REGEX is refused, 0
    // is accepted for every engine.
    if (errors < 0 || errors > ERRORS_LIMIT ||
        (engine != DZ_MISMATCH && engine != DZ_EDIT && errors != 0)) {
        setError(error, DZ_E_INVALID_ERRORS);
        return DZ_FAILED;
    }
    if (count == 0 || count > SET_LIMIT) {
        setError(error, count == 0 ? DZ_E_NO_PATTERN : DZ_E_INVALID_ARGUMENT);
        return DZ_FAILED;
    }
    dz_pattern *p = new (std::nothrow) dz_pattern;
    if (!p) {
        setError(error, DZ_E_NO_MEMORY);
        return DZ_FAILED;
    }
    p->engine = engine;
    p->flags = flags;
    p->errors = errors;
    p->lineEnds =
        ((flags & DZ_LINE_LF) ? OPT_LINE_LF : 0) | ((flags & DZ_LINE_CR) ? OPT_LINE_CR : 0);
    // All ones is the neutral start for the intersections in narrowStandIns. An edit pattern never
    // narrows it, so the test for an empty set below cannot refuse one.
    for (uint64_t &word : p->standIns) word = ~uint64_t{0};
    try {
        // Reserved up front so that the push_backs in the loop do not allocate: a throw there
        // would lose the record just compiled and leave the half-built pattern unfreed.
        p->records.reserve(count);
        p->lengths.reserve(count);
    } catch (const std::bad_alloc &) {
        delete p;
        setError(error, DZ_E_NO_MEMORY);
        return DZ_FAILED;
    }
    for (size_t i = 0; i < count; ++i) {
        if (engine == DZ_EDIT) {
            // The edit engine reads lengths: no stand-in for NULs is needed.
            if (!search::compileEdit(*p, patterns[i], lengths[i], error)) {
                dz_free(p);
                return DZ_FAILED;
            }
            p->lengths.push_back(lengths[i]);
            continue;
        }
        SearchInfo *record = compileRecord(engine, patterns[i], lengths[i], errors, flags, error);
        if (!record) {
            // Releases the records compiled for the earlier patterns too; one bad pattern fails
            // the whole set.
            dz_free(p);
            return DZ_FAILED;
        }
        p->records.push_back(record);
        p->lengths.push_back(lengths[i]);
        narrowStandIns(*p, record);
    }
    // No byte is left that every record allows, so a NUL in a text could not be replaced. Each
    // record may have left some bytes of its own and the set still be refused, when they have none
    // in common.
    if ((p->standIns[0] | p->standIns[1] | p->standIns[2] | p->standIns[3]) == 0) {
        dz_free(p);
        setError(error, DZ_E_EVERY_BYTE);
        return DZ_FAILED;
    }
    try {
        // Edit patterns have no records, so their filter is planned from the pattern texts
        // themselves.
        if (engine == DZ_EDIT)
            planEditFilter(p->filter, patterns, lengths, count, errors, flags);
        else
            planFilter(p->filter, engine, p->records.data(), p->records.size(), errors,
                       (flags & DZ_ALL_MATCH) != 0, p->lineEnds);
    } catch (const std::bad_alloc &) {
        // The filter only saves work: a pattern without one is searched line by line.
        p->filter = LineFilter();
    }
    if (engine == DZ_REGEX) {
        // Likewise the automata: without them the matcher decides each line.
        try {
            p->automata.resize(p->records.size());
            p->repeats.resize(p->records.size());
            for (size_t i = 0; i < p->records.size(); ++i) {
                // A repeat is tried only where no automaton could be built, and one record that
                // has neither drops both tables for the whole set. So the tables are either empty
                // or cover every record, with the same index as records.
                if (!buildAutomaton(p->records[i], p->lineEnds, nullptr, p->automata[i]) &&
                    !buildRepeat(p->records[i], nullptr, p->repeats[i])) {
                    p->automata.clear();
                    p->repeats.clear();
                    break;
                }
            }
        } catch (const std::bad_alloc &) {
            p->automata.clear();
            p->repeats.clear();
        }
    }
    *result = p;
    return DZ_OK;
}

}  // namespace

// Copies the text, so a message owned by a call scope may vanish afterwards. A null message stands
// for the code's standard text, and a null error means the caller does not want details. strncpy
// leaves a too long text unterminated, hence the NUL written into the last byte.
void setError(dz_error *error, int code, const char *message) {
    if (!error) return;
    error->code = code;
    const char *text = message ? message : dz_error_message(code);
    std::strncpy(error->message, text, DZ_MESSAGE_BYTES - 1);
    error->message[DZ_MESSAGE_BYTES - 1] = '\0';
}

extern "C" {

DZ_API const char *dz_error_message(int code) {
    for (const InterfaceText &t : interfaceTexts)
        if (t.code == code) return t.message;
    const char *message = errorMessage(code);
    return message ? message : "unknown error";
}

DZ_API int dz_compile(const char *pattern, size_t length, int engine, int errors, unsigned flags,
                      dz_pattern **result, dz_error *error) {
    // A set of one, by the addresses of the parameters. These are never null, so a null pattern
    // with a positive length is caught later, when that pattern is compiled.
    return compileSet(&pattern, &length, 1, engine, errors, flags, result, error);
}

DZ_API int dz_compile_set(const char *const *patterns, const size_t *lengths, size_t count,
                          int engine, int errors, unsigned flags, dz_pattern **result,
                          dz_error *error) {
    return compileSet(patterns, lengths, count, engine, errors, flags, result, error);
}

DZ_API void dz_free(dz_pattern *pattern) {
    if (!pattern) return;
    // The records are raw pointers and need releasing by hand, each as its engine requires; the
    // other members go with the delete. Works equally on a pattern compileSet gave up halfway.
    for (SearchInfo *record : pattern->records) releaseRecord(pattern->engine, record);
    delete pattern;
}

// The scratch keeps a pointer to the pattern, and its copies share the records' masks, so the
// pattern must outlive it. What a search writes goes into the scratch, not the pattern.
DZ_API int dz_scratch_new(const dz_pattern *pattern, dz_scratch **result, dz_error *error) {
    if (result) *result = nullptr;
    if (!pattern || !result) {
        setError(error, DZ_E_INVALID_ARGUMENT);
        return DZ_FAILED;
    }
    dz_scratch *s = new (std::nothrow) dz_scratch;
    if (!s) {
        setError(error, DZ_E_NO_MEMORY);
        return DZ_FAILED;
    }
    s->pattern = pattern;
    s->engine = pattern->engine;
    try {
        s->scan.reset(new FilterScan(pattern->filter));
        // One state per automaton, so none when compileSet dropped the automata.
        s->states.resize(pattern->automata.size());
        // With the room reserved, push_back cannot throw between making a copy and storing it,
        // which would leak the copy.
        s->copies.reserve(pattern->records.size());
        for (const SearchInfo *record : pattern->records) {
            SearchInfo *copy = copyRecord(pattern->engine, record);
            if (!copy) throw std::bad_alloc();
            s->copies.push_back(copy);
        }
    } catch (const std::bad_alloc &) {
        // Frees the copies stored so far along with the scratch.
        dz_scratch_free(s);
        setError(error, DZ_E_NO_MEMORY);
        return DZ_FAILED;
    }
    *result = s;
    return DZ_OK;
}

DZ_API void dz_scratch_free(dz_scratch *scratch) {
    if (!scratch) return;
    // The engine is read from the scratch's own field, not through the pattern pointer.
    for (SearchInfo *copy : scratch->copies) releaseCopy(scratch->engine, copy);
    delete scratch;
}

}  // extern "C"

namespace {

// The caller's scratch, checked, or one made for the call.
struct ScratchFor {
    // Stays null when the caller's scratch belongs to another pattern or none could be made; the
    // error is then already set and the caller only has to return.
    dz_scratch *scratch = nullptr;
    bool own = false;
    ScratchFor(const dz_pattern *pattern, dz_scratch *given, dz_error *error) {
        if (given) {
            // Compared by address: a scratch made for a second compile of the same text is
            // refused, as its copies share another pattern's masks.
            if (given->pattern == pattern)
                scratch = given;
            else
                setError(error, DZ_E_WRONG_SCRATCH);
            return;
        }
        own = dz_scratch_new(pattern, &scratch, error) == DZ_OK;
    }
    ~ScratchFor() {
        // A scratch the caller passed in is left alone, ready for the next call.
        if (own) dz_scratch_free(scratch);
    }
    // A copied holder would free the same scratch twice.
    ScratchFor(const ScratchFor &) = delete;
    ScratchFor &operator=(const ScratchFor &) = delete;
};

}  // namespace

extern "C" {

DZ_API int dz_search(const dz_pattern *pattern, dz_scratch *scratch, const char *text,
                     size_t length, dz_match *match, dz_error *error) {
    if (!pattern || (!text && length > 0)) {
        setError(error, DZ_E_INVALID_ARGUMENT);
        return DZ_FAILED;
    }
    ScratchFor use(pattern, scratch, error);
    if (!use.scratch) return DZ_FAILED;
    EnterCallScope scope(pattern->lineEnds);
    // An empty text may come as a null pointer; the engines get "" instead. The text must be taken
    // before firstMatch, which reads it from the scratch.
    if (!search::takeText(*use.scratch, text ? text : "", length, error)) return DZ_FAILED;
    return search::firstMatch(*use.scratch, match, error);
}

DZ_API int dz_scan(const dz_pattern *pattern, dz_scratch *scratch, const char *buffer,
                   size_t length, unsigned flags, dz_line_callback callback, void *context,
                   uint64_t *selected, dz_error *error) {
    // Cleared first, so a call refused below reports 0 lines and not the caller's old value.
    if (selected) *selected = 0;
    if (!pattern || (!buffer && length > 0)) {
        setError(error, DZ_E_INVALID_ARGUMENT);
        return DZ_FAILED;
    }
    if ((flags & ~(DZ_SCAN_INVERT | DZ_SCAN_MATCHES)) != 0) {
        setError(error, DZ_E_INVALID_FLAGS);
        return DZ_FAILED;
    }
    ScratchFor use(pattern, scratch, error);
    if (!use.scratch) return DZ_FAILED;
    EnterCallScope scope(pattern->lineEnds);
    ScanRequest request;
    request.invert = (flags & DZ_SCAN_INVERT) != 0;
    request.matches = (flags & DZ_SCAN_MATCHES) != 0;
    request.callback = callback;
    request.context = context;
    uint64_t count = 0;
    const int status =
        scanBuffer(*use.scratch, buffer ? buffer : "", length, request, count, error);
    // Stored whatever the status, so after a failed scan it holds what scanBuffer had counted.
    if (selected) *selected = count;
    return status;
}

// Returns the length of the full code even when the buffer is too small, so a result of size or
// more means it was cut. With size 0 the code pointer may be null and the call only measures.
DZ_API long dz_soundex(const char *text, size_t length, char *code, size_t size) {
    if ((!text && length > 0) || (!code && size > 0)) return DZ_FAILED;
    // The coder reads a terminated text; a NUL is a non-letter like any other.
    std::string copy(text ? text : "", length);
    // Without this the coder would stop at the first NUL and ignore the letters after it.
    for (char &c : copy)
        if (c == '\0') c = ' ';
    std::string coded(length + 1, '\0');
    soundexEncode(copy.c_str(), &coded[0]);
    const size_t full = std::strlen(coded.c_str());
    if (size > 0) {
        // One byte is kept for the terminator: a code of 6 characters with size 4 stores 3 and a
        // NUL, and 6 is returned. The test for size above 0 keeps size - 1 from wrapping round.
        const size_t kept = full < size - 1 ? full : size - 1;
        std::memcpy(code, coded.data(), kept);
        code[kept] = '\0';
    }
    return static_cast<long>(full);
}

}  // extern "C"
