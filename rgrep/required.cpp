// The windows every match of a regular expression holds, for the candidate
// filter: the runs of single-character elements of its program.
#include "prefilter/windows.h"
#include "rgrep/program.h"
#include "rgrep/rgrep.h"

namespace {

// Word boundaries are read with the default word characters, which the
// searches the filter stands in front of use.
void keepWordChars(ByteSet &set, bool word) {
    for (int c = 0; c < 256; ++c)
        if ((defaultWordTable[static_cast<size_t>(c)] != 0) != word)
            set.bits[c >> 6] &= ~(uint64_t{1} << (c & 63));
}

// The zero-width elements met since the last single-character one.
enum : unsigned {
    PENDING_WORD_START = 1,
    PENDING_WORD_END = 2,
    PENDING_LINE_START = 4,
    PENDING_LINE_END = 8
};

}  // namespace

// The windows of a regular expression: the runs of single-character elements
// at the top level of its program, in program order. The top level matches
// element after element, each of these elements one character, so every
// match holds the runs one after the other, each as one stretch of
// consecutive characters. Closures and back-references have no fixed width
// and end a run. The zero-width elements consume nothing: tags are passed
// over; a word boundary inside a run narrows the sets on both of its sides,
// one at a run's edge narrows the set inside and becomes an edge rule for
// the character outside, as do the line anchors. An element the reader does
// not know ends the whole reading: no windows.
bool regexWindows(const SearchInfo *record, std::vector<FilterWindow> &windows) {
    const bool fold = record->caseSensitive == 0;
    FilterWindow run;
    unsigned pending = 0;
    auto endRun = [&] {
        if (!run.sets.empty()) {
            ByteSet &last = run.sets.back();
            if (pending & PENDING_WORD_START) {
                keepWordChars(last, false);
                run.after |= EDGE_WORD;
            }
            if (pending & PENDING_WORD_END) {
                keepWordChars(last, true);
                run.after |= EDGE_NOT_WORD;
            }
            if (pending & PENDING_LINE_END) run.after |= EDGE_LINE_END;
            windows.push_back(run);
        }
        run = FilterWindow();
        pending = 0;
    };
    auto addPosition = [&](ByteSet set) {
        dropLineBreaks(set);
        if (run.sets.empty()) {
            if (pending & PENDING_WORD_START) {
                keepWordChars(set, true);
                run.before |= EDGE_NOT_WORD;
            }
            if (pending & PENDING_WORD_END) {
                keepWordChars(set, false);
                run.before |= EDGE_WORD;
            }
            if (pending & PENDING_LINE_START) run.before |= EDGE_LINE_START;
        } else {
            // Line anchors occur only at the ends of a program, so only the
            // word boundaries can stand between two characters of a run.
            if (pending & PENDING_WORD_START) {
                keepWordChars(run.sets.back(), false);
                keepWordChars(set, true);
            }
            if (pending & PENDING_WORD_END) {
                keepWordChars(run.sets.back(), true);
                keepWordChars(set, false);
            }
        }
        pending = 0;
        run.sets.push_back(set);
    };
    // The set of a single-character element.
    auto element = [&](const CharElement &one) {
        ByteSet set = emptySet();
        for (int c = 1; c < 256; ++c)
            if (charTakes(one, static_cast<unsigned char>(c), !fold))
                addByte(set, static_cast<unsigned char>(c));
        return set;
    };
    const unsigned char *const end = programAreaEnd(record);
    for (ProgramElement e = firstElement(record);; e = nextElement(e, end)) {
        switch (e.kind) {
        case ELEMENT_END: endRun(); return true;
        case ELEMENT_CHAR:
        case ELEMENT_ANY:
        case ELEMENT_SET:
        case ELEMENT_NOT_SET: addPosition(element(e.one)); break;
        case ELEMENT_LINE_START:
            // It is the first element, so it stands before the first run
            // only when no closure comes between.
            if (e.at == record->program) pending |= PENDING_LINE_START;
            break;
        case ELEMENT_LINE_END: pending |= PENDING_LINE_END; break;
        case ELEMENT_WORD_START: pending |= PENDING_WORD_START; break;
        case ELEMENT_WORD_END: pending |= PENDING_WORD_END; break;
        case ELEMENT_TAG_OPEN:
        case ELEMENT_TAG_CLOSE: break;
        case ELEMENT_BACK_REFERENCE:
        case ELEMENT_STAR:
        case ELEMENT_OPTIONAL: endRun(); break;
        case ELEMENT_INVALID: return false;
        }
    }
}

// Whether the one window regexWindows reads is the whole program: single
// characters, word boundaries and tags alone, with a line start only first
// and a line end only last. A word boundary between two characters narrows
// both to what it asks and one at an end is an edge rule, so a text holds
// the window, edge rules included, exactly where the program matches.
bool regexWindowWhole(const SearchInfo *record, bool *anchored) {
    const unsigned char *const end = programAreaEnd(record);
    bool positions = false, lineEnd = false;
    *anchored = false;
    for (ProgramElement e = firstElement(record);; e = nextElement(e, end)) {
        switch (e.kind) {
        case ELEMENT_END: return positions;
        case ELEMENT_CHAR:
        case ELEMENT_ANY:
        case ELEMENT_SET:
        case ELEMENT_NOT_SET:
            if (lineEnd) return false;
            positions = true;
            break;
        case ELEMENT_LINE_START:
            if (e.at != record->program) return false;
            *anchored = true;
            break;
        case ELEMENT_LINE_END: lineEnd = *anchored = true; break;
        case ELEMENT_WORD_START:
        case ELEMENT_WORD_END:
            if (lineEnd) return false;
            break;
        case ELEMENT_TAG_OPEN:
        case ELEMENT_TAG_CLOSE: break;
        default: return false;
        }
    }
}
