"""The package against the duzozi tool on the same files: finditer's spans
equal to what -o -b prints, count to -c, for every engine."""

import os
import random

import pytest

import duzozi16
from conftest import ROOT, random_text, tool_options

SAMPLE = os.path.join(ROOT, "data", "sample.txt")
HAY = os.path.join(ROOT, "tests", "cli", "hay.txt")

# (engine, pattern, errors, ignore_case, line_end)
CASES = [
    ("fixed", "the", 0, False, None),
    ("fixed", "THE", 0, True, None),
    ("fixed", "oar", 0, False, None),
    ("mismatch", "Robert", 1, False, None),
    ("mismatch", "Robert", 2, True, None),
    ("mismatch", "mackerel", 3, True, None),
    ("mismatch", "ab", 1, False, None),
    ("mismatch", "xyz", 3, False, None),
    ("regex", r"\<[A-Z][a-z]+", 0, False, None),
    ("regex", r"\<R[a-z]*\>", 0, True, None),
    ("regex", r"^[A-Z][a-z]*\.", 0, False, None),
    ("regex", r"[a-z]+ing\>", 0, False, None),
    ("regex", r"\(the\) \1", 0, False, None),
    ("regex", r"colou-r", 0, False, None),
    ("regex", r"e*", 0, False, None),
    ("regex", r"\.$", 0, False, None),
    ("regex", r"[^ ]+$", 0, False, "crlf"),
    ("regex", r"caf.", 0, False, None),
    ("soundex", "Robert", 0, False, None),
    ("soundex", "Smith", 0, False, None),
    ("soundex", "Robert Kell", 0, False, None),
]


def _letter(c):
    c = chr(c) if isinstance(c, int) else c
    return ("a" <= c <= "z") or ("A" <= c <= "Z")


def as_shown(engine, text, matches):
    """The spans of finditer as the tool shows them: a Soundex match as the
    whole words of ASCII letters it covers, without the non-letters before
    and after them; the other engines' matches as they are."""
    if engine != "soundex":
        return [(m.start(), m.group()) for m in matches]
    shown = []
    for m in matches:
        start, end = m.start(), m.end()
        while start < end and not _letter(text[start]):
            start += 1
        while end > start and not _letter(text[end - 1]):
            end -= 1
        while start > 0 and _letter(text[start - 1]):
            start -= 1
        while end < len(text) and _letter(text[end]):
            end += 1
        shown.append((start, text[start:end]))
    return shown


def assert_as_tool(tool, path, engine, pattern, errors, ignore_case, line_end):
    data = open(path, "rb").read()
    p = duzozi16.compile(pattern, engine=engine, errors=errors, ignore_case=ignore_case, line_end=line_end)
    options = tool_options(engine, errors, ignore_case, line_end)
    expected = tool.matches(options, pattern, path)
    assert as_shown(engine, data, p.finditer(data)) == expected, (engine, pattern, path)
    counts = tool.counts(options, pattern, [path])
    assert p.count(data) == counts[path], (engine, pattern, path)
    return expected


@pytest.mark.parametrize("engine, pattern, errors, ignore_case, line_end", CASES)
def test_matches_and_counts_as_the_tool(tool, engine, pattern, errors, ignore_case, line_end):
    for path in (SAMPLE, HAY):
        expected = assert_as_tool(tool, path, engine, pattern, errors, ignore_case, line_end)
        # The same text as str (Latin-1: a character a byte) gives the same spans.
        text = open(path, "rb").read().decode("latin-1")
        p = duzozi16.compile(pattern, engine=engine, errors=errors, ignore_case=ignore_case,
                             line_end=line_end, encoding="latin-1")
        assert as_shown(engine, text, p.finditer(text)) == [
            (offset, match.decode("latin-1")) for offset, match in expected]


def test_utf8_spans_as_the_tools_in_characters(tool, tmp_path):
    text = "Ærø café\nnaïve Rößler and Röbert\nRobert ünd Robért\n"
    path = tmp_path / "utf8.txt"
    path.write_bytes(text.encode("utf-8"))
    data = path.read_bytes()
    for engine, pattern, errors in (("fixed", "é", 0), ("mismatch", "Robert", 1), ("regex", r"R[^ ]*", 0),
                                    ("soundex", "Robert", 0)):
        p = duzozi16.compile(pattern, engine=engine, errors=errors)
        expected = tool.matches(tool_options(engine, errors), pattern, str(path))
        found = as_shown(engine, text, p.finditer(text))
        assert len(found) == len(expected), (engine, pattern)
        for (start, group), (offset, match) in zip(found, expected):
            assert start == len(data[:offset].decode("utf-8", "ignore")), (engine, pattern)
            try:
                assert group == match.decode("utf-8"), (engine, pattern)
            except UnicodeDecodeError:
                # cut inside a character: widened to whole characters
                assert match in group.encode("utf-8") and len(group.encode("utf-8")) < len(match) + 6


@pytest.mark.parametrize("engine", ["fixed", "mismatch", "regex", "soundex"])
def test_random_patterns_as_the_tool(tool, tmp_path, engine):
    rng = random.Random(engine)
    path = tmp_path / "random.txt"
    # Short lines over a few letters, with carriage returns and a last line
    # without its line feed.
    path.write_bytes(random_text(rng, 400, b"abcAB t\r") + b"ab cab")
    for _ in range(12):
        if engine == "regex":
            pattern = "".join(rng.choice(["a", "b", "c", ".", "[ab]", "a*", "b+", "c-", r"\<", r"\>", " "])
                              for _ in range(rng.randrange(1, 5)))
            pattern = rng.choice(["", "^"]) + pattern + rng.choice(["", "$"])
        elif engine == "soundex":
            pattern = "".join(rng.choice("abct") for _ in range(rng.randrange(1, 5)))
        else:
            pattern = "".join(rng.choice("abcAB t") for _ in range(rng.randrange(1, 7))).strip() or "a"
        errors = rng.randrange(len(pattern) + 1) if engine == "mismatch" else 0
        ignore_case = rng.random() < 0.3
        line_end = rng.choice([None, "cr"]) if engine == "regex" else None
        assert_as_tool(tool, str(path), engine, pattern, errors, ignore_case, line_end)


@pytest.mark.parametrize("engine, errors, all_match", [("fixed", 0, False), ("mismatch", 1, False),
                                                       ("regex", 0, False), ("regex", 0, True)])
def test_sets_as_the_tools_several_patterns(tool, engine, errors, all_match):
    patterns = {"regex": [r"\<R[a-z]+", "Kel-l", r"the [a-z]*"]}.get(engine, ["Robert", "Kell", "ert K"])
    options = tool_options(engine, errors) + (["--all-match"] if all_match else [])
    for arg in patterns[1:]:
        options += ["-e", arg]
    p = duzozi16.compile(patterns, engine=engine, errors=errors, all_match=all_match)
    for path in (SAMPLE, HAY):
        data = open(path, "rb").read()
        assert [(m.start(), m.group()) for m in p.finditer(data)] == tool.matches(options, patterns[0], path)
        assert p.count(data) == tool.counts(options, patterns[0], [path])[path]
