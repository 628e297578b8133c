// The windows every match of a regular expression holds, for the candidate
// filter: the runs of single-character elements of its program.
#include "prefilter/windows.h"
#include "rgrep/rgrep.h"

namespace {

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Word boundaries are read with the default word characters, which the
// searches the filter stands in front of use.
void keepWordChars(ByteSet &set, bool word) {
    for (int c = 0; c < 256; ++c)
        if ((defaultWordTable[static_cast<size_t>(c)] != 0) != word) set.bits[c >> 6] &= ~(uint64_t{1} << (c & 63));
}

// The zero-width elements met since the last single-character one.
enum : unsigned { PENDING_WORD_START = 1, PENDING_WORD_END = 2, PENDING_LINE_START = 4, PENDING_LINE_END = 8 };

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
    const unsigned char *program = record->program;
    const size_t size = SEARCHINFO_PROGRAM_BYTES;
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
    // The set of the single-character element at program[at]; its size in bytes.
    auto element = [&](size_t at, ByteSet &set) -> size_t {
        set = emptySet();
        switch (program[at]) {
        case RX_CHAR: {
            if (at + 1 >= size) return 0;
            unsigned char c = program[at + 1];
            addByte(set, c);
            if (fold && isAsciiLetter(c)) addByte(set, static_cast<unsigned char>(c ^ 0x20));
            return RX_CHAR_SIZE;
        }
        case RX_ANY:
            for (int c = 1; c < 256; ++c) addByte(set, static_cast<unsigned char>(c));
            return RX_ANY_SIZE;
        case RX_SET:
        case RX_NOTSET: {
            if (at + RX_SET_SIZE > size) return 0;
            bool negated = program[at] == RX_NOTSET;
            for (int c = 1; c < 256; ++c) {
                bool member = (program[at + 1 + c / 8] >> (c % 8)) & 1;
                if (member != negated) addByte(set, static_cast<unsigned char>(c));
            }
            return RX_SET_SIZE;
        }
        }
        return 0;
    };
    size_t at = 0;
    while (at < size) {
        ByteSet set;
        switch (program[at]) {
        case RX_END:
            endRun();
            return true;
        case RX_CHAR:
        case RX_ANY:
        case RX_SET:
        case RX_NOTSET: {
            size_t length = element(at, set);
            if (length == 0) return false;
            addPosition(set);
            at += length;
            break;
        }
        case RX_LINESTART:
            // It is the first element, so it stands before the first run
            // only when no closure comes between.
            if (at == 0) pending |= PENDING_LINE_START;
            at += 1;
            break;
        case RX_LINEEND:
            pending |= PENDING_LINE_END;
            at += 1;
            break;
        case RX_WORDSTART:
            pending |= PENDING_WORD_START;
            at += 1;
            break;
        case RX_WORDEND:
            pending |= PENDING_WORD_END;
            at += 1;
            break;
        case RX_TAGOPEN:
        case RX_TAGCLOSE:
            at += 2;
            break;
        case RX_BACKREF:
            endRun();
            at += 2;
            break;
        case RX_STAR:
        case RX_OPTIONAL: {
            // opcode, one single-character body element, RX_END
            endRun();
            if (at + 1 >= size) return false;
            size_t body = element(at + 1, set);
            if (body == 0 || at + 1 + body >= size || program[at + 1 + body] != RX_END) return false;
            at += body + 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

