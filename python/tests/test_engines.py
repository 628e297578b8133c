"""Each engine through compile/search: spans, tags, errors, the library's
refusals with their codes and messages, str and bytes, and sets."""

import pickle
import weakref

import pytest

import duzozi16
from duzozi16 import _lib


# (pattern, compile options, text, span of the first match or None, group 0, errors)
SEARCHES = [
    ("needle", dict(engine="fixed"), b"hay needle hay", (4, 10), b"needle", 0),
    ("needle", dict(engine="fixed"), b"hay NEEDLE hay", None, None, None),
    ("needle", dict(engine="fixed", ignore_case=True), b"hay NEEDLE hay", (4, 10), b"NEEDLE", 0),
    ("needle", dict(engine="mismatch", errors=2), b"hay noodle", (4, 10), b"noodle", 2),
    ("needle", dict(engine="mismatch", errors=1), b"hay noodle", None, None, None),
    ("needle", dict(engine="mismatch", errors=1), b"neadle needle", (0, 6), b"neadle", 1),
    ("abc", dict(engine="mismatch", errors=3), b"xyz", (0, 3), b"xyz", 3),
    (r"\<[A-Z][a-z]+ \(Smith\)", dict(), b"sold to Annie Smith.", (8, 19), b"Annie Smith", 0),
    (r"colou-r", dict(), b"the color red", (4, 9), b"color", 0),
    (r"ab+c", dict(), b"abbbc", (0, 5), b"abbbc", 0),
    (r"^The", dict(), b"The end", (0, 3), b"The", 0),
    (r"^The", dict(), b"at The end", None, None, None),
    (r"end$", dict(), b"the end", (4, 7), b"end", 0),
    (r"\(a.\)b*\1", dict(), b"xxa1bbba1", (2, 9), b"a1bbba1", 0),
    # A Soundex match begins with the separator before its word.
    ("Robert", dict(engine="soundex"), b"skipper Rupert Kell", (7, 14), b" Rupert", 0),
    ("Robert", dict(engine="soundex"), b"Rupert Kell", (0, 6), b"Rupert", 0),
    ("Robert", dict(engine="soundex"), b"skipper Rapid Kell", None, None, None),
    ("needle", dict(engine="fixed"), b"a\x00needle", (2, 8), b"needle", 0),
]


@pytest.mark.parametrize("pattern, options, text, span, group, errors", SEARCHES)
def test_search(pattern, options, text, span, group, errors):
    p = duzozi16.compile(pattern, **options)
    m = p.search(text)
    if span is None:
        assert m is None
        return
    assert m.span() == span and (m.start(), m.end()) == span
    assert m.group() == group == m[0] and m.string is text and m.re is p
    assert m.errors == errors and m.pattern_index == 0


def test_tags_of_a_regular_expression():
    p = duzozi16.compile(r"\(R[a-z]*\) \(K[a-z]*\)")
    assert p.groups == 2
    m = p.search("skipper Robert Kell came")
    assert m.group(1, 2) == ("Robert", "Kell") and m.groups() == ("Robert", "Kell")
    assert m.span(1) == (8, 14) and m.span(2) == (15, 19) and m.start(2) == 15
    with pytest.raises(IndexError):
        m.group(3)
    # Tags of a match found by a line scan come from a search of its line.
    found = list(p.finditer("Robert Kell and Rupert Kel\nno\nRobin Kix"))
    assert [(m.span(), m.group(1), m.span(2)) for m in found] == [
        ((0, 11), "Robert", (7, 11)), ((16, 26), "Rupert", (23, 26)), ((30, 39), "Robin", (36, 39))]


def test_line_ends_for_anchors():
    text = b"first\nThe second\r\nThe third"
    assert duzozi16.compile("^The").search(text) is None
    assert duzozi16.compile("^The", line_end="lf").search(text).span() == (6, 9)
    assert duzozi16.compile("second$", line_end="lf").search(text) is None
    assert duzozi16.compile("second$", line_end="crlf").search(text).span() == (10, 16)
    with pytest.raises(ValueError):
        duzozi16.compile("x", line_end="\n")


# (pattern, compile options, code, message)
REFUSALS = [
    ("", dict(engine="fixed"), 6, "no pattern"),
    ("", dict(engine="regex"), 6, "No regular expression provided"),
    ("12 34", dict(engine="soundex"), 6, "no pattern"),
    ("abc", dict(engine="fixed", errors=1), 103, "invalid error count"),
    ("abc", dict(engine="regex", errors=1), 103, "invalid error count"),
    ("abc", dict(engine="mismatch", errors=-1), 103, "invalid error count"),
    ("abc", dict(engine="mismatch", errors=1 << 40), 103, "invalid error count"),
    ("a\0b", dict(engine="fixed"), 104, "pattern holds a NUL byte"),
    ("a" * 512, dict(engine="fixed"), 4, "pattern too long"),
    ("a" * 512, dict(engine="regex"), 4, "pattern too long"),
    ("[ab", dict(), 25, "Missing ]"),
    (r"\(ab", dict(), 34, r"Unmatched \("),
    ([], dict(engine="fixed"), 6, "no pattern"),
    (["a"] * 1001, dict(engine="fixed"), 100, "invalid argument"),
    ("é", dict(engine="fixed", encoding="ascii"), None, None),
]


@pytest.mark.parametrize("pattern, options, code, message", REFUSALS)
def test_refusals_carry_the_librarys_code_and_message(pattern, options, code, message):
    if code is None:
        with pytest.raises(UnicodeEncodeError):
            duzozi16.compile(pattern, **options)
        return
    with pytest.raises(duzozi16.Error) as caught:
        duzozi16.compile(pattern, **options)
    assert (caught.value.code, caught.value.message) == (code, message)
    assert str(caught.value) == "%s (code %d)" % (message, code)


@pytest.mark.parametrize("text, span, errors", [
    ("we optimize it", (3, 11), 0),
    ("we optmize it", (3, 10), 1),
    ("we optimizze it", (3, 12), 1),
    ("nothing of the kind", None, None)])
def test_edit_engine_counts_insertions_and_deletions(text, span, errors):
    p = duzozi16.compile("optimize", engine="edit", errors=2)
    m = p.search(text)
    if span is None:
        assert m is None
        return
    assert m.span() == span and m.errors == errors
    assert p.count(("%s\nplain line\n" % text).encode()) == 1


def test_wrong_arguments_are_python_errors():
    with pytest.raises(ValueError):
        duzozi16.compile("x", engine="agrep")
    with pytest.raises(TypeError):
        duzozi16.compile(42)
    with pytest.raises(TypeError):
        duzozi16.compile("x", engine="mismatch", errors=1.5)
    with pytest.raises(TypeError):
        duzozi16.compile("x").search(42)
    with pytest.raises(TypeError):
        list(duzozi16.compile("x").grep(b"x\ny\n"))


def test_a_failed_search_raises_with_the_librarys_message():
    # A back-reference needs a byte absent from the text to stand for its
    # NULs; a text that holds every byte value leaves none.
    p = duzozi16.compile(r"\(a\)\1")
    with pytest.raises(duzozi16.Error) as caught:
        p.search(bytes(range(256)))
    assert (caught.value.code, caught.value.message) == (106, "pattern holds every byte value")
    assert p.search(b"xaa").span() == (1, 3)  # the pattern is still good


def test_str_spans_are_in_characters():
    p = duzozi16.compile("café", engine="fixed")
    text = "un café, deux cafés, trois café"
    assert p.search(text).span() == (3, 7) and p.search(text).group() == "café"
    assert [m.span() for m in p.finditer(text)] == [(3, 7), (14, 18), (27, 31)]
    assert [m.start() for m in p.finditer(text)] == [i for i in range(len(text)) if text.startswith("café", i)]
    assert p.findall(text) == ["café"] * 3
    # A match that begins or ends inside a character takes all of it.
    m = duzozi16.compile("ab", engine="mismatch", errors=1).search("aé")
    assert m.span() == (0, 2) and m.group() == "aé"
    m = duzozi16.compile("xb", engine="mismatch", errors=1).search("€b")
    assert m.span() == (0, 2) and m.group() == "€b"


def test_another_encoding():
    # Windows-1252 letters fold case in the approximate engines.
    p = duzozi16.compile("café", engine="fixed", ignore_case=True, encoding="cp1252")
    m = p.search("un CAFÉ noir")
    assert m.span() == (3, 7) and m.group() == "CAFÉ"
    assert [m.span() for m in p.finditer("Café\nun café")] == [(0, 4), (8, 12)]


def test_sets_of_patterns():
    p = duzozi16.compile(["cat", "dog"], engine="fixed")
    m = p.search(b"hotdog cat")
    assert m.span() == (3, 6) and m.pattern_index == 1
    assert [(m.group(), m.pattern_index) for m in p.finditer(b"cat dog\ndog")] == [
        (b"cat", 0), (b"dog", 1), (b"dog", 1)]
    both = duzozi16.compile(["cat", "dog"], engine="fixed", all_match=True)
    assert both.search(b"a cat") is None
    assert both.search(b"a dog and a cat").span() == (2, 5)
    assert both.count(b"cat\ndog\ncat dog\n") == 1


def test_finditer_errors_and_first_match_agree_with_search(rng):
    # On single lines, finditer's first match is search's.
    cases = [("abcab", dict(engine="mismatch", errors=2)), ("abca", dict(engine="fixed")),
             (r"\<\(a.\)b*\1", dict()), (r"a[bc]+A-", dict(ignore_case=True)), ("abt", dict(engine="soundex"))]
    for pattern, options in cases:
        p = duzozi16.compile(pattern, **options)
        for _ in range(300):
            line = bytes(rng.choice(b"abcAB t") for _ in range(rng.randrange(40)))
            m = p.search(line)
            first = next(p.finditer(line), None)
            assert (m is None) == (first is None), (pattern, line)
            if m is not None:
                assert first.start() == m.start(), (pattern, line)
                assert first.errors == m.errors and first.groups() == m.groups(), (pattern, line)
                if options.get("engine") != "mismatch":  # finditer merges overlapping windows
                    assert first.span() == m.span(), (pattern, line)


def test_count_and_grep(tmp_path):
    text = b"alpha\nbeta needle\n\nneedle\r\nlast needle"
    p = duzozi16.compile("needle", engine="fixed")
    assert p.count(text) == 3 and p.count(text, invert=True) == 2
    for buffer in (bytearray(text), memoryview(text), memoryview(bytearray(text)), text.decode()):
        assert p.count(buffer) == 3
    path = tmp_path / "t.txt"
    path.write_bytes(text)
    import mmap
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        assert p.count(mapped) == 3
    lines = text.splitlines(True)
    assert list(p.grep(lines)) == [b"beta needle\n", b"needle\r\n", b"last needle"]
    assert list(p.grep(lines, invert=True)) == [b"alpha\n", b"\n"]
    assert list(p.grep(line.decode() for line in lines)) == ["beta needle\n", "needle\r\n", "last needle"]
    with open(path, "rb") as f:
        assert list(p.grep(f)) == [b"beta needle\n", b"needle\r\n", b"last needle"]
    with open(path, "r", newline="") as f:
        assert list(p.grep(f, invert=True)) == ["alpha\n", "\n"]
    # Lines that hold line feeds of their own, and mixed types, one by one.
    assert list(p.grep([b"a\nneedle", "needle", b"x"])) == [b"a\nneedle", "needle"]
    many = [b"needle %d" % i if i % 7 == 0 else b"hay %d" % i for i in range(10000)]
    assert list(p.grep(many)) == [line for line in many if b"needle" in line]
    assert list(p.grep([])) == [] and p.count(b"") == 0


def test_soundex_codes():
    assert duzozi16.soundex("Robert") == "R163" == duzozi16.soundex(b"rupert")
    assert duzozi16.soundex("John Smith") == "J5 S53"
    assert duzozi16.soundex("12 34") == ""
    long = " ".join(["Robert", "Smith"] * 300)
    assert duzozi16.soundex(long) == " ".join(["R163", "S53"] * 300)


def test_patterns_pickle_and_are_freed():
    p = duzozi16.compile("needle", engine="mismatch", errors=1, ignore_case=True)
    q = pickle.loads(pickle.dumps(p))
    assert (q.pattern, q.engine, q.errors, q.ignore_case) == ("needle", "mismatch", 1, True)
    assert q.search("a NEEDLA").span() == (2, 8)
    r = duzozi16.compile(r"\(x\)")
    r.search("x")
    gone = weakref.ref(r)
    del r
    assert gone() is None
