#!/usr/bin/env python3
"""--json: every line the tool prints parses as a JSON object; a small reader
of ripgrep's message format reads the stream back into the lines, numbers,
offsets and matches that the tool's plain output shows; and where ripgrep is
installed, its own --json messages on the same files are the same.

Usage: json_test.py DUZOZI"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
FAILURES = []

A_TXT = (b"alpha\nbeta\ngamma\nalpha two\ndelta\nepsilon\nzeta\neta\ntheta\nAlpha three\niota\n"
         b"kappa\nlambda alphabet alpha\nmu")
BAD_TXT = b"ok alpha\n\xff\xfe alpha \xc3\n\"quoted\" \\ alpha\ttab\x01\n"
ODD_NAME = b"n\xffme.txt"


def check(condition, what):
    if not condition:
        FAILURES.append(what)


def data_bytes(value):
    """A ripgrep "arbitrary data" object: {"text": ...} or {"bytes": base64}."""
    if "text" in value:
        return value["text"].encode("utf-8")
    return base64.b64decode(value["bytes"])


class Reader:
    """Reads a stream of ripgrep's messages: for each file a begin, its match
    and context messages, an end; then one summary."""

    def __init__(self, stream):
        self.lines = []     # (path, kind, line_number, absolute_offset, text, [(start, end, bytes)])
        self.ends = {}      # path -> stats
        self.summary = None
        path = None
        for raw in stream.split(b"\n")[:-1]:
            message = json.loads(raw)
            kind, data = message["type"], message["data"]
            check(self.summary is None, "a message after the summary")
            if kind == "begin":
                check(path is None, "begin inside a file")
                path = data_bytes(data["path"])
            elif kind in ("match", "context"):
                check(path == data_bytes(data["path"]), "a line outside its file's begin and end")
                text = data_bytes(data["lines"])
                subs = []
                for s in data["submatches"]:
                    subs.append((s["start"], s["end"], data_bytes(s["match"])))
                    check(text[s["start"]:s["end"]] == data_bytes(s["match"]), "a submatch not at its place")
                self.lines.append((path, kind, data["line_number"], data["absolute_offset"], text, subs))
            elif kind == "end":
                check(path == data_bytes(data["path"]), "an end without its begin")
                self.ends[path] = data["stats"]
                path = None
            elif kind == "summary":
                check(path is None, "the summary inside a file")
                self.summary = data["stats"]
            else:
                check(False, "an unknown message " + kind)
        check(path is None, "a file without its end")

    def as_grep(self):
        """The lines as the tool's -H -n --no-group-separator prints them."""
        out = b""
        for path, kind, number, _, text, _ in self.lines:
            sep = b":" if kind == "match" else b"-"
            out += path + sep + str(number).encode() + sep + text.rstrip(b"\n") + b"\n"
        return out


def run(args, cwd):
    return subprocess.run([TOOL] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ, LC_ALL="C"))


OPTION_SETS = [[], ["-A1"], ["-B2"], ["-C1"], ["-v"], ["-i"], ["-m1", "-A2"], ["-v", "-C1"], ["-A", "30"]]
FILES = ["a.txt", "bad.txt", os.fsdecode(ODD_NAME), "empty.txt"]


def main():
    work = tempfile.mkdtemp(prefix="duzozi-json-")
    try:
        for name, text in ((b"a.txt", A_TXT), (b"bad.txt", BAD_TXT), (ODD_NAME, A_TXT[:40]),
                           (b"empty.txt", b"")):
            with open(os.path.join(os.fsencode(work), name), "wb") as f:
                f.write(text)
        for options in OPTION_SETS:
            result = run(["--json"] + options + ["alpha"] + FILES, work)
            for raw in result.stdout.split(b"\n")[:-1]:
                try:
                    json.loads(raw)
                except ValueError:
                    check(False, "not JSON: %r" % raw)
            reader = Reader(result.stdout)
            plain = run(["-H", "-n", "--no-group-separator"] + options + ["alpha"] + FILES, work)
            check(reader.as_grep() == plain.stdout, "%s: the lines differ from -H -n:\n%r\n%r"
                  % (options, reader.as_grep(), plain.stdout))
            check(result.returncode == plain.returncode, "%s: status" % options)
            # Offsets and the matches of the selected lines, against -b and -o.
            offsets = run(["-H", "-b", "--no-group-separator"] + options + ["alpha"] + FILES, work)
            check(b"".join(p + (b":" if k == "match" else b"-") + str(o).encode() + (b":" if k == "match" else b"-")
                           + t.rstrip(b"\n") + b"\n" for p, k, _, o, t, _ in reader.lines) == offsets.stdout,
                  "%s: the offsets differ from -b" % options)
            if "-v" not in options:
                only = run(["-H", "-o"] + [o for o in options if o.startswith("-i")] + ["alpha"] + FILES, work)
                if "-m1" not in options:
                    check(b"".join(p + b":" + m + b"\n" for p, k, _, _, _, subs in reader.lines if k == "match"
                                   for _, _, m in subs) == only.stdout, "%s: the submatches differ from -o" % options)
            total = reader.summary
            check(total is not None, "%s: no summary" % options)
            if total:
                check(total["matched_lines"] == sum(1 for l in reader.lines if l[1] == "match"),
                      "%s: the summary's matched lines" % options)
                check(total["matches"] == sum(len(l[5]) for l in reader.lines if l[1] == "match"),
                      "%s: the summary's matches" % options)
                check(total["searches"] == len(FILES), "%s: the summary's searches" % options)
        # Text that is not UTF-8 in a path and in a line takes the bytes form.
        result = run(["--json", "alpha", "bad.txt", os.fsdecode(ODD_NAME)], work)
        messages = [json.loads(raw) for raw in result.stdout.split(b"\n")[:-1]]
        check(any(m["type"] == "match" and "bytes" in m["data"]["lines"] for m in messages),
              "a line that is not UTF-8 is not in the bytes form")
        check(any(m["type"] == "begin" and m["data"]["path"] == {"bytes": base64.b64encode(ODD_NAME).decode()}
                  for m in messages), "a path that is not UTF-8 is not in the bytes form")
        # The same messages as ripgrep's, but for the times and byte totals.
        rg = shutil.which("rg")
        if not rg:
            print("ripgrep is not installed: its messages are not compared")
        for options in ([], ["-A1"], ["-B2"], ["-C1"], ["-i"], ["-v"]) if rg else ():
            ours = run(["--json"] + options + ["alpha", "a.txt", "bad.txt"], work)
            theirs = subprocess.run([rg, "--json", "--no-config", "-j1", "--sort=path"] + options
                                    + ["alpha", "a.txt", "bad.txt"], cwd=work, stdout=subprocess.PIPE)

            def comparable(stream):
                out = []
                for raw in stream.split(b"\n")[:-1]:
                    m = json.loads(raw)
                    if m["type"] == "summary":
                        continue
                    if m["type"] == "end":
                        s = m["data"]["stats"]
                        m["data"]["stats"] = {k: s[k] for k in ("matched_lines", "matches", "searches_with_match")}
                    out.append(m)
                return out

            check(comparable(ours.stdout) == comparable(theirs.stdout),
                  "%s: the messages differ from ripgrep's:\n%s\n%s"
                  % (options, comparable(ours.stdout), comparable(theirs.stdout)))
    finally:
        shutil.rmtree(work)
    for failure in FAILURES:
        print("FAILED:", failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
