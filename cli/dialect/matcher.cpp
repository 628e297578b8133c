// The standard dialects' matchers over RE2 and PCRE2.
#include "dialect/matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <cstdint>
#include <memory>

#include "dialect/doubled.h"
#include "dialect/edges.h"
#include "dialect/translate.h"

namespace {

// A backtracking match that takes more steps than this is given up: the
// line is reported and the search goes on. PCRE2's JIT runs some tens of
// millions of steps a second.
enum : uint32_t { DIALECT_MATCH_LIMIT = 5000000, DIALECT_DEPTH_LIMIT = 100000 };
enum : size_t { DIALECT_JIT_STACK = 4u << 20 };

// One compiled pattern, in one of the two engines.
struct Compiled {
    std::unique_ptr<re2::RE2> re2;
    pcre2_code *pcre = nullptr;
    bool wordLoop = false;  // RE2 with -w: grep's search for a whole-word match
    bool jit = false;       // PCRE2's JIT compiled the pattern: its own entry, with fewer checks
    std::unique_ptr<RegexRepeat> doubled;  // a doubled group's one-pass decision of a line
    bool utf8 = false;
    bool caseless = false;  // with -i: the decision is asked of the line in lower case
};

// PCRE2's scratch, one per thread: match data for the match and nine
// groups, a match context with the limits and a JIT stack.
struct PcreScratch {
    pcre2_match_data *data = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *stack = nullptr;
    PcreScratch() {
        data = pcre2_match_data_create(DIALECT_GROUPS, nullptr);
        context = pcre2_match_context_create(nullptr);
        stack = pcre2_jit_stack_create(32 * 1024, DIALECT_JIT_STACK, nullptr);
        if (context) {
            pcre2_set_match_limit(context, DIALECT_MATCH_LIMIT);
            pcre2_set_depth_limit(context, DIALECT_DEPTH_LIMIT);
            if (stack) pcre2_jit_stack_assign(context, nullptr, stack);
        }
    }
    ~PcreScratch() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
    }
    PcreScratch(const PcreScratch &) = delete;
    PcreScratch &operator=(const PcreScratch &) = delete;
};

PcreScratch &pcreScratch() {
    thread_local PcreScratch scratch;
    return scratch;
}

}  // namespace

struct DialectSearch {
    DialectSettings settings;
    std::vector<Compiled> each;   // one a pattern
    Compiled anyRe2;              // several RE2 patterns as one alternation
    std::vector<size_t> anyPcre;  // the PCRE2 patterns of `each`, beside anyRe2
    bool hasAnyRe2 = false;
    std::vector<std::vector<std::vector<FilterWindow>>> windows;  // per pattern, per alternative
    bool windowsKnown = true;  // false for Perl patterns, whose syntax is not read here
    Compiled ahead;            // every pattern as one search over many lines, where one can be had
    bool hasAhead = false;
    // Where one window with edge rules decides each alternative of every
    // pattern (dialect/edges.h): those windows, per pattern, per alternative.
    std::vector<std::vector<FilterWindow>> deciding;
    bool decides = false;
};

namespace {

bool wordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
}

// One match from `from`: the leftmost, longest (RE2) or first (PCRE2).
// 1 found, 0 none, DIALECT_TOO_COMPLEX.
int findOne(const Compiled &c, const char *line, size_t length, size_t from, DialectSpan *groups,
            int count) {
    if (c.re2) {
        re2::StringPiece text(line, length), found[DIALECT_GROUPS];
        const int wanted = count < 1 ? 1 : count;
        if (!c.wordLoop) {
            // Whether there is a match at all is the DFA's answer alone.
            if (count == 0)
                return c.re2->Match(text, from, length, re2::RE2::UNANCHORED, nullptr, 0) ? 1 : 0;
            if (!c.re2->Match(text, from, length, re2::RE2::UNANCHORED, found, wanted)) return 0;
        } else {
            // grep's -w: a match whose ends are not word edges is tried
            // shorter from the same start, then from the next start.
            bool ok = false;
            for (size_t at = from; at <= length && !ok;) {
                if (!c.re2->Match(text, at, length, re2::RE2::UNANCHORED, found, wanted)) return 0;
                const size_t start = static_cast<size_t>(found[0].data() - line);
                size_t end = start + found[0].size();
                const bool startOk =
                    start == 0 || !wordByte(static_cast<unsigned char>(line[start - 1]));
                while (startOk) {
                    if (end == length || !wordByte(static_cast<unsigned char>(line[end]))) {
                        ok = true;
                        break;
                    }
                    if (end == start ||
                        !c.re2->Match(text, start, end - 1, re2::RE2::ANCHOR_START, found, wanted))
                        break;
                    end = start + found[0].size();
                }
                at = start + 1;
            }
            if (!ok) return 0;
        }
        for (int g = 0; g < count; ++g) {
            if (found[g].data()) {
                groups[g].start = static_cast<size_t>(found[g].data() - line);
                groups[g].end = groups[g].start + found[g].size();
            } else {
                groups[g].start = groups[g].end = SIZE_MAX;
            }
        }
        return 1;
    }
    if (count == 0 && c.doubled && doubledReads(line + from, length - from, c.utf8)) {
        if (!c.caseless) return repeatMatches(*c.doubled, line + from, length - from);
        thread_local std::string lower;
        doubledLower(line + from, length - from, lower);
        return repeatMatches(*c.doubled, lower.data(), lower.size());
    }
    PcreScratch &scratch = pcreScratch();
    if (!scratch.data || !scratch.context) return DIALECT_TOO_COMPLEX;
    const PCRE2_SPTR subject = reinterpret_cast<PCRE2_SPTR>(line);
    const int rc =
        c.jit ? pcre2_jit_match(c.pcre, subject, length, from, 0, scratch.data, scratch.context)
              : pcre2_match(c.pcre, subject, length, from, 0, scratch.data, scratch.context);
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    if (rc < 0 && rc != 0) return DIALECT_TOO_COMPLEX;
    const PCRE2_SIZE *vector = pcre2_get_ovector_pointer(scratch.data);
    const int pairs = rc == 0 ? DIALECT_GROUPS : rc;
    for (int g = 0; g < count; ++g) {
        if (g < pairs && vector[2 * g] != PCRE2_UNSET) {
            groups[g].start = vector[2 * g];
            groups[g].end = vector[2 * g + 1];
        } else {
            groups[g].start = groups[g].end = SIZE_MAX;
        }
    }
    return 1;
}

bool compileRe2(Compiled &c, const std::string &pattern, const DialectSettings &s,
                std::string &error) {
    re2::RE2::Options options;
    options.set_encoding(s.utf8 ? re2::RE2::Options::EncodingUTF8
                                : re2::RE2::Options::EncodingLatin1);
    options.set_longest_match(true);
    options.set_log_errors(false);
    options.set_max_mem(int64_t{256} << 20);
    // On bytes the translation folds ASCII letters itself: RE2 would fold
    // the Latin-1 letters too, which the C locale does not.
    options.set_case_sensitive(!(s.ignoreCase && s.utf8));
    c.re2.reset(new re2::RE2(pattern, options));
    if (c.re2->ok()) return true;
    error = c.re2->error_code() == re2::RE2::ErrorPatternTooLarge ? "Regular expression too big"
                                                                  : c.re2->error();
    return false;
}

uint32_t pcreFlags(const DialectSettings &s) {
    uint32_t flags = 0;
    if (s.utf8) flags |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (s.ignoreCase) flags |= PCRE2_CASELESS;
    return flags;
}

bool compilePcre(Compiled &c, const std::string &pattern, const DialectSettings &s,
                 std::string &error) {
    const uint32_t flags = pcreFlags(s);
    int code = 0;
    PCRE2_SIZE offset = 0;
    c.pcre = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                           &code, &offset, nullptr);
    if (!c.pcre) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(code, text, sizeof text);
        error = reinterpret_cast<const char *>(text);
        return false;
    }
    c.jit = pcre2_jit_compile(c.pcre, PCRE2_JIT_COMPLETE) ==
            0;  // without the JIT, the interpreter runs
    return true;
}

void release(Compiled &c) {
    pcre2_code_free(c.pcre);
    c.pcre = nullptr;
    c.re2.reset();
    c.doubled.reset();
}

// The pattern as the chosen engine reads it, with -w and -x.
std::string wrapped(const std::string &core, const DialectSettings &s, bool pcre) {
    if (s.lineRegexp) return "^(?:" + core + ")$";
    if (s.wordRegexp && pcre) return "(?<!\\w)(?:" + core + ")(?!\\w)";
    return core;
}

// Leftmost, then longest, of two matches.
bool better(const DialectSpan &a, const DialectSpan &b) {
    return a.start < b.start || (a.start == b.start && a.end > b.end);
}

}  // namespace

DialectSearch *compileDialect(const std::vector<std::string> &patterns, const DialectSettings &s,
                              std::string &error) {
    std::unique_ptr<DialectSearch> search(new DialectSearch);
    search->settings = s;
    search->windowsKnown = s.syntax != SYNTAX_PERL;
    std::string anyRe2;
    size_t re2Count = 0;
    for (const std::string &pattern : patterns) {
        search->each.emplace_back();
        Compiled &c = search->each.back();
        if (s.syntax == SYNTAX_PERL) {
            if (!compilePcre(c, wrapped(pattern, s, true), s, error)) {
                freeDialect(search.release());
                return nullptr;
            }
            search->anyPcre.push_back(search->each.size() - 1);
            continue;
        }
        TranslateOptions options;
        options.basic = s.syntax == SYNTAX_BASIC;
        options.utf8 = s.utf8;
        options.ignoreCase = s.ignoreCase;
        Translation translation;
        if (!parsePosix(pattern, options, translation)) {
            error = translation.error;
            freeDialect(search.release());
            return nullptr;
        }
        search->windows.push_back(requiredWindows(translation, options));
        std::vector<FilterWindow> decided;
        if (!s.lineRegexp && decidingWindows(translation, options, s.wordRegexp, decided) &&
            !(s.allMatch && decided.size() > 1))
            search->deciding.push_back(std::move(decided));
        // Whole words in UTF-8 text are PCRE2's: RE2 knows ASCII words only.
        bool pcre = translation.needsPcre || (s.wordRegexp && !s.lineRegexp && s.utf8);
        std::string core = emitPattern(translation, options, pcre ? TARGET_PCRE2 : TARGET_RE2);
        bool ok = pcre ? compilePcre(c, wrapped(core, s, true), s, error)
                       : compileRe2(c, wrapped(core, s, false), s, error);
        if (!ok && !pcre) {
            // What RE2 will not take (a repetition above its 1000) PCRE2 may.
            std::string ignored;
            const std::string other = emitPattern(translation, options, TARGET_PCRE2);
            if (compilePcre(c, wrapped(other, s, true), s, ignored)) {
                c.re2.reset();
                pcre = ok = true;
                core = other;
                error.clear();
            }
        }
        if (!ok) {
            freeDialect(search.release());
            return nullptr;
        }
        c.wordLoop = !pcre && s.wordRegexp && !s.lineRegexp;
        // A doubled group's lines are decided in one pass; PCRE2 keeps the spans.
        RegexRepeat doubled;
        if (pcre && c.pcre && s.onePass && !s.wordRegexp && !s.lineRegexp &&
            buildDoubled(translation, options, pcreFlags(s), doubled)) {
            c.doubled.reset(new RegexRepeat(std::move(doubled)));
            c.utf8 = s.utf8;
            c.caseless = s.ignoreCase;
        }
        if (pcre) {
            search->anyPcre.push_back(search->each.size() - 1);
        } else {
            anyRe2 += (re2Count++ ? "|(?:" : "(?:") + wrapped(core, s, false) + ")";
        }
    }
    search->decides =
        s.syntax != SYNTAX_PERL && !patterns.empty() && search->deciding.size() == patterns.size();
    if (!search->decides) search->deciding.clear();
    // One search over many lines: RE2's alternation of every pattern, with ^
    // and $ at each line's ends. A line feed is in none of its classes, so a
    // match lies in one line; -w is left to the line's own search (a match
    // of a whole word is a match). PCRE2 gains nothing from it: its search
    // over many lines costs what the lines' own searches cost.
    if (!s.allMatch && s.syntax != SYNTAX_PERL && search->anyPcre.empty()) {
        search->hasAhead = compileRe2(search->ahead, "(?m)" + anyRe2, s, error);
        error.clear();
    }
    // Several RE2 patterns are searched as one alternation.
    if (re2Count > 1 && !s.allMatch) {
        if (!compileRe2(search->anyRe2, anyRe2, s, error)) {
            freeDialect(search.release());
            return nullptr;
        }
        search->anyRe2.wordLoop = s.wordRegexp && !s.lineRegexp;
        search->hasAnyRe2 = true;
    }
    return search.release();
}

void freeDialect(DialectSearch *search) {
    if (!search) return;
    for (Compiled &c : search->each) release(c);
    release(search->anyRe2);
    release(search->ahead);
    delete search;
}

int dialectDecide(const DialectSearch &search, const char *line, size_t length) {
    DialectSpan span[1];
    if (search.settings.allMatch || !search.hasAnyRe2) {
        const bool all = search.settings.allMatch;
        bool tooComplex = false;
        for (const Compiled &c : search.each) {
            const int found = findOne(c, line, length, 0, span, 0);
            if (found == DIALECT_TOO_COMPLEX) {
                if (all) return found;
                tooComplex = true;
                continue;
            }
            if (found != static_cast<int>(all)) return found;
        }
        if (tooComplex) return DIALECT_TOO_COMPLEX;
        return all ? 1 : 0;
    }
    if (findOne(search.anyRe2, line, length, 0, span, 0) == 1) return 1;
    bool tooComplex = false;
    for (size_t i : search.anyPcre) {
        const int found = findOne(search.each[i], line, length, 0, span, 0);
        if (found == 1) return 1;
        tooComplex = tooComplex || found == DIALECT_TOO_COMPLEX;
    }
    return tooComplex ? DIALECT_TOO_COMPLEX : 0;
}

namespace {

// The leftmost, longest match of any engine of the search from `from`.
int nextMatch(const DialectSearch &search, const char *line, size_t length, size_t from,
              DialectSpan &best, DialectSpan groups[DIALECT_GROUPS], int count) {
    bool found = false;
    DialectSpan own[DIALECT_GROUPS];
    auto consider = [&](const Compiled &c) {
        const int result = findOne(c, line, length, from, own, count < 1 ? 1 : count);
        if (result == DIALECT_TOO_COMPLEX) return false;
        if (result == 1 && (!found || better(own[0], best))) {
            found = true;
            best = own[0];
            for (int g = 0; g < count; ++g) groups[g] = own[g];
        }
        return true;
    };
    if (search.hasAnyRe2 && count <= 1) {
        if (!consider(search.anyRe2)) return DIALECT_TOO_COMPLEX;
        for (size_t i : search.anyPcre)
            if (!consider(search.each[i])) return DIALECT_TOO_COMPLEX;
    } else {
        for (const Compiled &c : search.each)
            if (!consider(c)) return DIALECT_TOO_COMPLEX;
    }
    return found ? 1 : 0;
}

// The length of the character at `at`, for a step past an empty match.
size_t characterLength(const char *line, size_t length, size_t at, bool utf8) {
    if (!utf8) return 1;
    const unsigned char c = static_cast<unsigned char>(line[at]);
    const size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    for (size_t k = 1; k < n; ++k)
        if (at + k >= length || (static_cast<unsigned char>(line[at + k]) & 0xc0) != 0x80) return 1;
    return n;
}

}  // namespace

bool dialectMatches(const DialectSearch &search, const char *line, size_t length,
                    std::vector<DialectSpan> &out) {
    DialectSpan groups[DIALECT_GROUPS];
    for (size_t from = 0; from <= length;) {
        DialectSpan m{0, 0};
        const int found = nextMatch(search, line, length, from, m, groups, 1);
        if (found == DIALECT_TOO_COMPLEX) return false;
        if (found == 0) break;
        if (m.end > m.start) {
            out.push_back(m);
            from = m.end;
        } else {
            if (m.start >= length) break;
            from = m.start + characterLength(line, length, m.start, search.settings.utf8);
        }
    }
    return true;
}

bool dialectFirstMatch(const DialectSearch &search, const char *line, size_t length,
                       DialectSpan groups[DIALECT_GROUPS]) {
    DialectSpan m{0, 0};
    return nextMatch(search, line, length, 0, m, groups, DIALECT_GROUPS) == 1;
}

std::vector<FilterPattern> dialectFilterPatterns(const DialectSearch &search) {
    std::vector<FilterPattern> out;
    if (!search.windowsKnown) return out;
    if (search.decides) {
        for (const std::vector<FilterWindow> &alternatives : search.deciding) {
            for (const FilterWindow &window : alternatives) {
                FilterPattern p;
                p.windows.push_back(window);
                out.push_back(std::move(p));
            }
        }
        return out;
    }
    for (const std::vector<std::vector<FilterWindow>> &alternatives : search.windows) {
        if (search.settings.allMatch) {
            FilterPattern p;
            if (alternatives.size() == 1) p.windows = alternatives[0];
            out.push_back(std::move(p));
            continue;
        }
        for (const std::vector<FilterWindow> &windows : alternatives) {
            FilterPattern p;
            p.windows = windows;
            out.push_back(std::move(p));
        }
    }
    return out;
}

bool dialectWindowsDecide(const DialectSearch &search) { return search.decides; }

bool dialectLooksAhead(const DialectSearch &search) { return search.hasAhead; }

size_t dialectNextMatch(const DialectSearch &search, const char *text, size_t length) {
    DialectSpan span[1];
    const int found = findOne(search.ahead, text, length, 0, span, 1);
    if (found == 0) return SIZE_MAX;
    return found == 1 ? span[0].start : 0;  // a search cut short is no reason to pass a line over
}
