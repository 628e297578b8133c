// A generated English-like text for the benchmarks: words drawn with a
// Zipf-like weighting from a fixed vocabulary, capitals after full stops,
// commas, and lines of 40 to 100 characters. Same seed, same text.
#ifndef DUZOZI16_BENCH_CORPUS_H
#define DUZOZI16_BENCH_CORPUS_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Builds repeatable text for timing searches and cuts it into lines. The word list is built once
// and shared; its order matters, because the generator turns a word's position into its weight, so
// moving or inserting an entry changes the text. The generator appends words to one string, ending
// each line with a line feed, and the cutter later splits that string at those line feeds into
// separate strings. The byte counter adds the line feeds back, so that speeds measured line by
// line compare with those over the whole text.
inline const std::vector<std::string> &corpusWords() {
    static const std::vector<std::string> words = {
        "the",         "of",          "and",       "to",      "a",          "in",
        "is",          "that",        "for",       "it",      "as",         "was",
        "with",        "be",          "by",        "on",      "not",        "he",
        "this",        "are",         "or",        "his",     "from",       "at",
        "which",       "but",         "have",      "an",      "had",        "they",
        "you",         "were",        "their",     "one",     "all",        "we",
        "can",         "her",         "has",       "there",   "been",       "if",
        "more",        "when",        "will",      "would",   "who",        "so",
        "no",          "she",         "other",     "its",     "may",        "these",
        "what",        "them",        "than",      "some",    "him",        "time",
        "into",        "only",        "do",        "then",    "first",      "any",
        "my",          "now",         "such",      "like",    "our",        "over",
        "man",         "me",          "even",      "most",    "made",       "after",
        "also",        "did",         "many",      "before",  "must",       "through",
        "years",       "where",       "much",      "your",    "way",        "well",
        "down",        "should",      "because",   "each",    "just",       "those",
        "people",      "Smith",       "how",       "too",     "little",     "state",
        "good",        "very",        "make",      "world",   "still",      "own",
        "see",         "men",         "work",      "long",    "get",        "here",
        "between",     "both",        "life",      "being",   "under",      "never",
        "day",         "same",        "another",   "know",    "while",      "last",
        "might",       "us",          "great",     "old",     "year",       "off",
        "come",        "since",       "against",   "go",      "came",       "right",
        "used",        "take",        "three",     "however", "program",    "function",
        "search",      "pattern",     "string",    "library", "character",  "expression",
        "matching",    "running",     "something", "nothing", "everything", "government",
        "development", "information", "London",    "Robert",  "Washington", "Ashcroft",
        "Johnson",     "Jackson",     "Lee",       "Tymczak", "system",     "number",
        "public",      "school",      "during",    "without", "around",     "important",
        "the the",     "that that",   "is is",
    };
    return words;
}

// About `bytes` characters of text in lines ended by '\n'.
inline std::string makeCorpus(size_t bytes, uint32_t seed = 12345) {
    const std::vector<std::string> &words = corpusWords();
    // All draws share this one generator, so adding, dropping or reordering a draw changes the
    // text after it. The standard fixes the engine's sequence but not the distributions', so
    // another standard library may give other text for the same seed.
    std::mt19937 random(seed);
    // Zipf-like: the word at rank r is drawn with weight 1 / (r + 1).
    std::vector<double> weights;
    for (size_t r = 0; r < words.size(); ++r) weights.push_back(1.0 / static_cast<double>(r + 1));
    // The weights need not add up to 1, as the distribution scales them: rank 0 is drawn twice as
    // often as rank 1.
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> lineLength(40, 100);
    std::uniform_int_distribution<int> punctuation(0, 19);

    std::string text;
    // The loop can pass the requested size by a space, a word, a punctuation mark and a line feed;
    // the spare room holds these without a reallocation.
    text.reserve(bytes + 128);
    size_t lineStart = 0;
    int target = lineLength(random);
    bool capital = true;
    while (text.size() < bytes) {
        std::string word = words[pick(random)];
        // Names that already start with a capital stay as they are; in ASCII a small letter less
        // 32 is its capital.
        if (capital && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
        capital = false;
        if (text.size() > lineStart) text += ' ';
        text += word;
        // One word in twenty on average gets a full stop, and one in twenty a comma.
        int p = punctuation(random);
        if (p == 0) {
            text += '.';
            capital = true;
        } else if (p == 1) {
            text += ',';
        }
        // The length is tested after a whole word is added, so a line can pass its target: at 39
        // characters with a target of 40, " development" makes it 51.
        if (static_cast<int>(text.size() - lineStart) >= target) {
            text += '\n';
            lineStart = text.size();
            target = lineLength(random);
        }
    }
    // A size of 0 skips the loop and yields a single line feed.
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

// The corpus cut into its lines (without the line feeds).
inline std::vector<std::string> corpusLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        // After a final line feed this equals the text's size, so no empty line is added at the
        // end; empty lines in between are kept.
        start = end + 1;
    }
    return lines;
}

// The bytes of the lines with their line feeds: what a search of them reads.
inline size_t corpusLineBytes(const std::vector<std::string> &lines) {
    size_t n = 0;
    // The sum equals the text's size only if the text ends with a line feed, as the generator's
    // does; otherwise it is one more.
    for (const std::string &line : lines) n += line.size() + 1;
    return n;
}

#endif  // DUZOZI16_BENCH_CORPUS_H
