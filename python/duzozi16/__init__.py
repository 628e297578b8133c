"""duzozi16: approximate, regular-expression and Soundex search from Python.

A thin layer over the library's C interface (duzozi.h), loaded through
ctypes, with an interface shaped like the standard module ``re``::

    import duzozi16
    p = duzozi16.compile("Robert", engine="mismatch", errors=1)
    m = p.search("skipper Rabert Kell")
    print(m.span(), m.group(), m.errors)       # (8, 14) Rabert 1
    print(p.count(open("log.txt", "rb").read()))

Engines: ``"fixed"`` (a plain substring), ``"mismatch"`` (at most ``errors``
substituted characters), ``"regex"`` (the library's own regular expressions:
``\\( \\)`` tags, ``\\1`` to ``\\9``, ``*``, ``+``, ``-`` for zero or one,
``\\< \\>``, ``^ $``), ``"soundex"`` (words that sound alike) and ``"edit"``
(insertions, deletions and substitutions).

Texts are ``bytes`` or ``str``; a ``str`` is searched as its encoding (UTF-8
unless the pattern was compiled with ``encoding=``) and every span is given
back in characters of the ``str``. A compiled pattern never changes: any
number of threads may search with it at once, each with working space of its
own, and scans and long searches release the GIL while the library runs.
"""

import _thread
import ctypes
import struct
import threading

from . import _lib
from ._lib import held as _c

__all__ = ["compile", "soundex", "Pattern", "Match", "Error", "ENGINES", "library_path"]
__version__ = "6.0.1"

#: The file the shared library was loaded from.
library_path = _lib.path

#: The engines ``compile`` knows, by name.
ENGINES = ("fixed", "mismatch", "regex", "soundex", "edit")

_LINE_ENDS = {None: 0, "none": 0, "lf": _lib.DZ_LINE_LF, "cr": _lib.DZ_LINE_CR,
              "crlf": _lib.DZ_LINE_LF | _lib.DZ_LINE_CR}

# A line's matches are collected from this many bytes of text at a time, so
# that an iterator over a large text holds only a piece's matches.
_PIECE_BYTES = 1 << 20
# Lines given one by one are searched this many at a time, as one buffer.
_BATCH_LINES = 4096

_LINE_FEED = ("\n", b"\n")
# Every call but a scan and the search of a long text keeps the GIL (_c is
# the library loaded as a PyDLL): they are short, and releasing the GIL
# would cost more than the call.
_c_search = _lib.lib.dz_search
_c_scan = _lib.lib.dz_scan
# Texts shorter than this are searched without releasing the GIL: the
# search is shorter than the release.
_HOLD_BYTES = 4096
_c_search_held = _lib.held.dz_search
_NO_CALLBACK = _lib.dz_line_callback()
_MATCH_LAYOUT = struct.Struct("NNii")  # start, end, errors, pattern
_TAG_LAYOUT = struct.Struct("%dN" % (2 * _lib.DZ_TAGS))
_TAG_OFFSET = _lib.dz_match.tag_start.offset
_NO_TAG = _lib.DZ_NO_TAG


class Error(Exception):
    """A failure reported by the library: ``code`` is its error code (the
    numbers of duzozi.h, DZ_E_*) and ``message`` its message."""

    def __init__(self, code, message):
        super().__init__(code, message)
        self.code = code
        self.message = message

    def __str__(self):
        return "%s (code %d)" % (self.message, self.code)


def _raise(error):
    raise Error(error.code, error.message.decode("latin-1"))


# ---- the library's objects, released when the last reference goes --------------

class _Handle:
    """A compiled dz_pattern; freed by the library when collected."""
    __slots__ = ("address", "__weakref__")

    def __init__(self, address):
        self.address = address

    def __del__(self, _free=_c.dz_free):
        if self.address:
            _free(self.address)
            self.address = None


class _Scratch:
    """One thread's working space for one pattern, with the match record its
    searches fill; it holds the pattern, which the library needs to outlive it."""
    __slots__ = ("address", "handle", "match", "match_address")

    def __init__(self, handle):
        scratch = ctypes.c_void_p()
        error = _lib.dz_error()
        if _c.dz_scratch_new(handle.address, ctypes.byref(scratch), ctypes.byref(error)) != _lib.DZ_OK:
            _raise(error)
        self.address = scratch.value
        self.handle = handle
        self.match = _lib.dz_match()
        self.match_address = ctypes.addressof(self.match)

    def __del__(self, _free=_c.dz_scratch_free):
        if self.address:
            _free(self.address)
            self.address = None


# ---- texts and their offsets --------------------------------------------------

class _Offsets:
    """Turns byte offsets of an encoded str into character offsets. A byte
    inside a character belongs to it: a start moves back to the character's
    first byte, an end on past its last."""
    __slots__ = ("data", "encoding", "utf8", "reached")

    def __init__(self, data, encoding):
        self.data = data
        self.encoding = encoding
        self.utf8 = encoding.replace("_", "-").lower() in ("utf-8", "utf8")
        # A character boundary reached, and the characters before it: one
        # tuple, so that threads sharing the matches of one text read it whole.
        self.reached = (0, 0)

    def _floor(self, offset):
        data = self.data
        if not self.utf8:
            return len(data[:offset].decode(self.encoding, "ignore")), False
        inside = False
        while 0 < offset < len(data) and 0x80 <= data[offset] < 0xC0:
            offset -= 1
            inside = True
        byte, char = self.reached
        if offset < byte:
            byte = char = 0
        char += len(data[byte:offset].decode("utf-8"))
        self.reached = (offset, char)
        return char, inside

    def start(self, offset):
        return self._floor(offset)[0]

    def end(self, offset):
        char, inside = self._floor(offset)
        if not self.utf8 and offset > 0:
            try:
                self.data[:offset].decode(self.encoding)
            except UnicodeDecodeError:
                inside = True
        return char + 1 if inside else char


def _text(pattern, text):
    """(bytes searched, offsets of a str or None) for a text given to pattern."""
    if type(text) is bytes:
        return text, None
    if isinstance(text, str):
        data = text.encode(pattern.encoding)
        return data, (None if len(data) == len(text) else _Offsets(data, pattern.encoding))
    try:
        return bytes(memoryview(text)), None
    except TypeError:
        raise TypeError("duzozi16 searches bytes, a bytes-like object or str, not %s"
                        % type(text).__name__) from None


class _Py_buffer(ctypes.Structure):
    _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.py_object), ("len", ctypes.c_ssize_t),
                ("itemsize", ctypes.c_ssize_t), ("readonly", ctypes.c_int), ("ndim", ctypes.c_int),
                ("format", ctypes.c_char_p), ("shape", ctypes.c_void_p), ("strides", ctypes.c_void_p),
                ("suboffsets", ctypes.c_void_p), ("internal", ctypes.c_void_p)]


_PyObject_GetBuffer = ctypes.pythonapi.PyObject_GetBuffer
_PyObject_GetBuffer.argtypes = [ctypes.py_object, ctypes.POINTER(_Py_buffer), ctypes.c_int]
_PyObject_GetBuffer.restype = ctypes.c_int
_PyBuffer_Release = ctypes.pythonapi.PyBuffer_Release
_PyBuffer_Release.argtypes = [ctypes.POINTER(_Py_buffer)]
_PyBuffer_Release.restype = None
_PyBUF_SIMPLE = 0


class _Buffer:
    """The address and length of a bytes-like object's contents, held for the
    length of a ``with`` block without a copy. ctypes takes only writable
    buffers, so the buffer is taken through the C API, read-only ones too;
    one that is not contiguous is copied."""
    __slots__ = ("obj", "view", "address", "length")

    def __init__(self, obj):
        self.obj = obj
        self.view = None

    def __enter__(self):
        obj = self.obj
        if type(obj) is not bytes:
            view = _Py_buffer()
            try:
                _PyObject_GetBuffer(obj, ctypes.byref(view), _PyBUF_SIMPLE)
            except BufferError:
                obj = self.obj = memoryview(obj).tobytes()
            else:
                self.view = view
                self.address, self.length = view.buf, view.len
                return self
        self.address = ctypes.cast(ctypes.c_char_p(obj), ctypes.c_void_p).value
        self.length = len(obj)
        return self

    def __exit__(self, *exc):
        if self.view is not None:
            _PyBuffer_Release(ctypes.byref(self.view))
            self.view = None
        return False


# ---- matches ---------------------------------------------------------------------

class Match:
    """A match, as ``Pattern.search`` and ``Pattern.finditer`` give it.

    ``span()``, ``start()`` and ``end()`` are offsets in the text searched,
    in its own units (characters of a str, bytes otherwise); ``group(n)`` is
    the matched text (n = 0) or the text of tag n of a regular expression
    (None when the tag took no part); ``errors`` is the number of characters
    that differ from the pattern (mismatch and edit engines, else 0);
    ``pattern_index`` is which pattern of a set matched.
    """
    __slots__ = {"re": "The Pattern that matched.", "string": "The text searched, as given.",
                 "_data": None, "_start": None, "_end": None, "_errors": None, "_index": None, "_tags": None,
                 "_offsets": None, "_line_end": None}

    def __init__(self, pattern, string, data, start, end, errors, index, tags, offsets, line_end):
        self.re = pattern          # the Pattern that matched
        self.string = string       # the text as given
        self._data = data          # the bytes searched
        self._start = start        # byte offsets in _data
        self._end = end
        self._errors = errors      # None: not known yet
        self._index = index
        self._tags = tags          # (starts..., ends...) of tags 0..9, () for tag 0 only, None: not known yet
        self._offsets = offsets    # byte to character offsets of a str, or None
        self._line_end = line_end  # the end of the match's line in _data

    def _unit_span(self, start, end):
        offsets = self._offsets
        if offsets is None:
            return start, end
        return offsets.start(start), offsets.end(end)

    def span(self, group=0):
        """(start, end) of the match, or of tag ``group``; (-1, -1) for an unset tag."""
        if group == 0:
            return self._unit_span(self._start, self._end)
        tag = self._tag(group)
        return (-1, -1) if tag is None else self._unit_span(*tag)

    def start(self, group=0):
        """The offset of the match's (or tag's) first character; -1 for an unset tag."""
        return self.span(group)[0]

    def end(self, group=0):
        """The offset just past the match's (or tag's) last character; -1 for an unset tag."""
        return self.span(group)[1]

    def group(self, *groups):
        """The text of the match (no argument or 0) or of tag n; several
        arguments give a tuple. None for a tag that took no part."""
        if not groups:
            groups = (0,)
        found = []
        for n in groups:
            if n == 0:
                span = (self._start, self._end)
            else:
                span = self._tag(n)
            if span is None:
                found.append(None)
            elif self._offsets is None and isinstance(self.string, str):
                found.append(self.string[span[0]:span[1]])
            elif self._offsets is not None:
                s, e = self._unit_span(*span)
                found.append(self.string[s:e])
            else:
                found.append(self._data[span[0]:span[1]])
        return found[0] if len(found) == 1 else tuple(found)

    def __getitem__(self, n):
        """``m[n]`` is ``m.group(n)``."""
        return self.group(n)

    def groups(self, default=None):
        """The texts of tags 1 to ``re.groups``, ``default`` for those unset."""
        return tuple(default if g is None else g
                     for g in (self.group(n) for n in range(1, self.re.groups + 1)))

    @property
    def errors(self):
        """The number of characters of the match that differ from the pattern;
        None when the library cannot say."""
        if self._errors is None:
            self._research()
        return self._errors

    @property
    def pattern_index(self):
        """Which pattern of a set matched (0 for a single pattern); None when
        the library cannot say."""
        if self._index is None:
            self._research()
        return self._index

    def _tag(self, n):
        if not 0 <= n < _lib.DZ_TAGS:
            raise IndexError("no such group: %r" % (n,))
        if n > self.re.groups:
            raise IndexError("no such group: %d (the pattern has %d)" % (n, self.re.groups))
        if self._tags is None:
            self._research()
        tags = self._tags
        if not tags:
            return None
        start, end = tags[n], tags[_lib.DZ_TAGS + n]
        return None if start == _NO_TAG or end == _NO_TAG else (start, end)

    def _research(self):
        # A match from a line scan carries only its span: the search of the
        # rest of its line from the match's start finds it again, with the
        # errors, the pattern of a set and the tags.
        found = self.re._search_at(self._data, self._start, self._line_end)
        errors, index, tags = found if found is not None else (None, None, ())
        if self._errors is None:
            self._errors = errors
        if self._index is None:
            self._index = index
        if self._tags is None:
            self._tags = tags

    def __bool__(self):
        return True

    def __repr__(self):
        return "<duzozi16.Match object; span=%r, match=%r>" % (self.span(), self.group())


# ---- patterns ---------------------------------------------------------------------

def _plain(pattern):
    return pattern if isinstance(pattern, (str, bytes)) else bytes(pattern)


def _count_tags(pattern):
    """The number of \\( in a regular expression (an escaped backslash is skipped)."""
    count, i = 0, 0
    while i < len(pattern) - 1:
        if pattern[i] == 0x5C:  # backslash
            if pattern[i + 1] == 0x28:  # (
                count += 1
            i += 2
        else:
            i += 1
    return min(count, _lib.DZ_TAGS - 1)


class Pattern:
    """A compiled pattern (made by ``duzozi16.compile``). It never changes,
    and may be searched from any number of threads at once; it is released
    when collected.

    Scans, and searches of long texts, release the GIL while the library
    runs, so that threads sharing a pattern search at once.

    Attributes: ``pattern`` (as given), ``engine``, ``errors``,
    ``ignore_case``, ``line_end``, ``all_match`` and ``encoding`` (the
    compile arguments), ``flags`` (the library's DZ_* compile flags) and
    ``groups`` (the number of tags of a regular expression).
    """

    __slots__ = {"pattern": "The pattern as given to compile (str, bytes or a list of them).",
                 "engine": "The engine's name: fixed, mismatch, regex, soundex or edit.",
                 "errors": "The characters a match may differ by (mismatch and edit engines).",
                 "ignore_case": "Whether letters match either case.",
                 "line_end": "None, 'lf', 'cr' or 'crlf': what ends a line for ^ and $ inside a text.",
                 "all_match": "Whether a list of patterns matches where all of them do.",
                 "encoding": "How a str pattern, and str texts, are turned into bytes.",
                 "flags": "The library's DZ_* compile flags.",
                 "groups": "The number of tags of a regular expression (0 for the other engines).",
                 "_handle": None, "_address": None, "_local": None, "_args": None, "_long_search": None,
                 "_long_scan": None, "__weakref__": None}

    def __init__(self, pattern, engine="regex", errors=0, ignore_case=False, line_end=None,
                 all_match=False, encoding="utf-8"):
        if engine not in ENGINES:
            raise ValueError("engine must be one of %s, not %r" % (", ".join(map(repr, ENGINES)), engine))
        if line_end not in _LINE_ENDS:
            raise ValueError("line_end must be None, 'none', 'lf', 'cr' or 'crlf', not %r" % (line_end,))
        several = isinstance(pattern, (list, tuple))
        items = list(pattern) if several else [pattern]
        encoded = []
        for item in items:
            if isinstance(item, str):
                encoded.append(item.encode(encoding))
            elif isinstance(item, (bytes, bytearray, memoryview)):
                encoded.append(bytes(item))
            else:
                raise TypeError("a pattern is str or bytes, not %s" % type(item).__name__)
        number = {"fixed": _lib.DZ_FIXED, "mismatch": _lib.DZ_MISMATCH, "regex": _lib.DZ_REGEX,
                  "soundex": _lib.DZ_SOUNDEX, "edit": _lib.DZ_EDIT}[engine]
        if number is None:
            raise Error(_lib.DZ_E_INVALID_ENGINE,
                        "invalid engine: the library at %s has no %r engine yet" % (_lib.path, engine))
        flags = _LINE_ENDS[line_end]
        if ignore_case:
            flags |= _lib.DZ_IGNORE_CASE
        if all_match:
            flags |= _lib.DZ_ALL_MATCH
        if not isinstance(errors, int) or isinstance(errors, bool):
            raise TypeError("errors is an int, not %s" % type(errors).__name__)
        if not -(1 << 31) <= errors < (1 << 31):
            # past a C int: refused as the library refuses any count out of range
            raise Error(_lib.DZ_E_INVALID_ERRORS, _c.dz_error_message(_lib.DZ_E_INVALID_ERRORS).decode("latin-1"))
        handle = ctypes.c_void_p()
        error = _lib.dz_error()
        if several:
            texts = (ctypes.c_char_p * max(len(encoded), 1))(*encoded)
            lengths = (ctypes.c_size_t * max(len(encoded), 1))(*map(len, encoded))
            status = _c.dz_compile_set(texts, lengths, len(encoded), number, errors, flags,
                                       ctypes.byref(handle), ctypes.byref(error))
        else:
            status = _c.dz_compile(encoded[0], len(encoded[0]), number, errors, flags,
                                   ctypes.byref(handle), ctypes.byref(error))
        if status != _lib.DZ_OK:
            _raise(error)
        self._handle = _Handle(handle.value)
        self._address = handle.value
        self._local = _thread._local()
        self.pattern = pattern
        self.engine = engine
        self.errors = errors
        self.ignore_case = bool(ignore_case)
        self.line_end = None if line_end == "none" else line_end
        self.all_match = bool(all_match)
        self.encoding = encoding
        self.flags = flags
        self.groups = max(map(_count_tags, encoded)) if engine == "regex" else 0
        self._long_search = _c_search
        self._long_scan = _c_scan
        # The compile arguments, hashable: how the pattern is sent to another process.
        self._args = (tuple(map(_plain, items)) if several else _plain(pattern), engine, errors, self.ignore_case,
                      self.line_end, self.all_match, encoding)

    def __reduce__(self):
        # Sent to another process as its compile arguments; compiled there
        # once per process (see _cached).
        return (_cached, (self._args,))

    def __repr__(self):
        extra = "" if self.engine not in ("mismatch", "edit") else ", errors=%d" % self.errors
        return "duzozi16.compile(%r, engine=%r%s)" % (self.pattern, self.engine, extra)

    def _state(self):
        """This thread's (pattern, scratch, match record) addresses, with the
        scratch that owns them: made on the thread's first search."""
        try:
            return self._local.state
        except AttributeError:
            scratch = _Scratch(self._handle)
            state = self._local.state = (self._address, scratch.address, scratch.match_address, scratch)
            return state

    def _fail(self, data, state):
        # A failed search is run again with an error record for its message.
        error = _lib.dz_error()
        _c_search_held(state[0], state[1], data, len(data), None, ctypes.byref(error))
        _raise(error)

    def search(self, text, _held=_c_search_held, _bytes=bytes, _str=str, _len=len):
        """The first match in ``text`` (bytes, a bytes-like object or str),
        as a ``Match``, or None. The whole text is one text: a line feed
        inside it is an ordinary character (for ``^`` and ``$`` too, unless
        the pattern was compiled with ``line_end``)."""
        # The short path of a call per short text: few lookups, the
        # library's arguments as plain ints, and for a short text the GIL
        # kept.
        try:
            state = self._local.state
        except AttributeError:
            state = self._state()
        if type(text) is _bytes:
            data, offsets = text, None
        elif type(text) is _str:
            data = text.encode(self.encoding)
            offsets = None if _len(data) == _len(text) else _Offsets(data, self.encoding)
        else:
            data, offsets = _text(self, text)
        length = _len(data)
        status = (_held if length < _HOLD_BYTES else self._long_search)(state[0], state[1], data, length,
                                                                        state[2], None)
        if status == 0:
            return None
        if status == 1:
            match = state[3].match
            start, end, errors, index = _MATCH_LAYOUT.unpack_from(match)
            return Match(self, text, data, start, end, errors, index,
                         _TAG_LAYOUT.unpack_from(match, _TAG_OFFSET) if self.groups else (),
                         offsets, length)
        self._fail(data, state)

    def _search_at(self, data, start, end):
        """(errors, pattern index, tags) of the match at ``start`` of
        data[start:end], or None: how a match found by a scan learns the rest."""
        state = self._state()
        piece = data[start:end]
        status = self._long_search(state[0], state[1], piece, len(piece), state[2], None)
        if status < 0:
            self._fail(piece, state)
        m = state[3].match
        if status != 1 or m.start != 0:
            return None
        tags = _TAG_LAYOUT.unpack_from(m, _TAG_OFFSET) if self.groups else ()
        if tags:
            tags = tuple(t if t == _NO_TAG else t + start for t in tags)
        return m.errors, m.pattern, tags

    def _scan(self, address, length, flags, callback):
        """dz_scan over [address, address + length): the number of lines selected."""
        state = self._state()
        selected = ctypes.c_uint64()
        error = _lib.dz_error()
        if self._long_scan(state[0], state[1], address, length, flags, callback, None,
                   ctypes.byref(selected), ctypes.byref(error)) != _lib.DZ_OK:
            _raise(error)
        return selected.value

    def _lines(self, address, length, invert, spans=False):
        """The selected lines of a buffer as (number, offset, length, spans)
        tuples, spans a tuple of (start, end) in the line (with ``spans``)."""
        found = []
        append = found.append
        failure = []

        if spans:
            def take(context, line):
                try:
                    ln = line.contents
                    m = ln.matches
                    append((ln.number, ln.offset, ln.length,
                            tuple((m[i].start, m[i].end) for i in range(ln.match_count))))
                    return 0
                except BaseException as e:  # reported after the scan
                    failure.append(e)
                    return 1
        else:
            def take(context, line):
                try:
                    ln = line.contents
                    append((ln.number, ln.offset, ln.length, ()))
                    return 0
                except BaseException as e:
                    failure.append(e)
                    return 1

        callback = _lib.dz_line_callback(take)
        flags = (_lib.DZ_SCAN_INVERT if invert else 0) | (_lib.DZ_SCAN_MATCHES if spans else 0)
        self._scan(address, length, flags, callback)
        if failure:
            raise failure[0]
        return found

    def count(self, buffer, *, invert=False):
        """The number of lines of ``buffer`` (bytes, any bytes-like object
        such as bytearray or mmap, or str) that match (with ``invert``, that
        do not). Lines end at a line feed; a last line without one counts
        when it is not empty. The whole buffer is scanned in one library
        call, without the GIL."""
        if isinstance(buffer, str):
            buffer = buffer.encode(self.encoding)
        flags = _lib.DZ_SCAN_INVERT if invert else 0
        with _Buffer(buffer) as b:
            return self._scan(b.address, b.length, flags, _NO_CALLBACK)

    def finditer(self, text):
        """The matches of ``text``, line by line (a line ends at a line feed)
        and left to right in each line, as ``Match`` objects: the
        non-overlapping leftmost matches, as the tool's ``-o`` prints them
        (an approximate window that starts inside the one before is passed
        over)."""
        data, offsets = _text(self, text)
        total = len(data)
        base = 0
        while base < total:
            stop = min(base + _PIECE_BYTES, total)
            if stop < total:
                cut = data.find(b"\n", stop - 1)
                stop = total if cut < 0 else cut + 1
            with _Buffer(data) as b:
                lines = self._lines(b.address + base, stop - base, False, spans=True)
            for number, offset, length, spans in lines:
                line_start = base + offset
                line_end = line_start + length
                for s, e in spans:
                    yield Match(self, text, data, line_start + s, line_start + e,
                                0 if self.engine in ("fixed", "regex", "soundex") else None,
                                None if isinstance(self.pattern, (list, tuple)) else 0,
                                () if not self.groups else None, offsets, line_end)
            base = stop

    def findall(self, text):
        """The matched texts of ``finditer``, as a list."""
        return [m.group() for m in self.finditer(text)]

    def _selected(self, lines, invert):
        """The indices of the selected lines of a list of lines (str or bytes,
        each without its line feed), searched as one buffer where they can be."""
        if not lines:
            return []
        first = type(lines[0])
        joined = None
        if all(type(line) is first for line in lines):
            if first is str:
                joined = "\n".join(lines).encode(self.encoding)
            elif first is bytes:
                joined = b"\n".join(lines)
        if joined is not None and joined.count(b"\n") == len(lines) - 1:
            joined += b"\n"
            with _Buffer(joined) as b:
                return [number - 1 for number, _, _, _ in self._lines(b.address, b.length, invert)]
        # Lines that hold line feeds, or of mixed types: one search each.
        chosen = []
        for i, line in enumerate(lines):
            if (self.search(line) is not None) != invert:
                chosen.append(i)
        return chosen

    def grep(self, lines_or_file, *, invert=False):
        """The selected lines (with ``invert``, those that do not match) of an
        iterable of lines (str or bytes, as a text or binary file gives them),
        yielded as given. Each line is searched without its line feed. A
        binary file is read in large blocks and scanned by the library."""
        source = lines_or_file
        reader = getattr(source, "readinto", None)
        if reader is not None and not isinstance(source, (bytes, bytearray, memoryview, str)):
            yield from self._grep_binary_file(source, invert)
            return
        if isinstance(source, (bytes, str)):
            raise TypeError("grep takes an iterable of lines or a file; for one buffer use "
                            "grep(buffer.splitlines(True)) or count(buffer)")
        batch, stripped = [], []
        for line in source:
            batch.append(line)
            stripped.append(line[:-1] if line.endswith(_LINE_FEED[type(line) is bytes]) else line)
            if len(batch) == _BATCH_LINES:
                for i in self._selected(stripped, invert):
                    yield batch[i]
                batch, stripped = [], []
        for i in self._selected(stripped, invert):
            yield batch[i]

    def _grep_binary_file(self, f, invert):
        rest = b""
        while True:
            block = f.read(_PIECE_BYTES)
            if not block:
                break
            data = rest + block
            cut = data.rfind(b"\n")
            if cut < 0:
                rest = data
                continue
            rest = data[cut + 1:]
            data = data[:cut + 1]
            with _Buffer(data) as b:
                chosen = self._lines(b.address, b.length, invert)
            for _, offset, length, _ in chosen:
                yield data[offset:offset + length + 1]
        if rest:
            with _Buffer(rest) as b:
                chosen = self._lines(b.address, b.length, invert)
            for _, offset, length, _ in chosen:
                yield rest[offset:offset + length]


def compile(pattern, *, engine="regex", errors=0, ignore_case=False, line_end=None, all_match=False,
            encoding="utf-8"):
    """Compiles ``pattern`` (str or bytes, or a list of them searched
    together) into a ``Pattern``.

    engine:      "regex" (the default, the library's own language), "fixed",
                 "mismatch", "soundex" or "edit";
    errors:      the characters that may differ ("mismatch", "edit"); 0 otherwise;
    ignore_case: letters match either case (Windows-1252 letters for the
                 approximate engines, ASCII letters in regular expressions);
    line_end:    None (a line feed is an ordinary character), "lf", "cr" or
                 "crlf": the characters that end a line for ^ and $ inside a
                 text given to ``search``;
    all_match:   a list of patterns matches where all of them do, not any;
    encoding:    how a str pattern, and str texts given to the pattern, are
                 turned into bytes.

    Raises ``duzozi16.Error`` with the library's code and message when the
    library refuses the pattern.
    """
    return Pattern(pattern, engine, errors, ignore_case, line_end, all_match, encoding)


_cache = {}
_cache_lock = threading.Lock()


def _cached(args):
    """The pattern compiled from ``args`` (its compile arguments) in this process, compiled once."""
    pattern = _cache.get(args)
    if pattern is None:
        with _cache_lock:
            pattern = _cache.get(args)
            if pattern is None:
                pattern, engine, errors, ignore_case, line_end, all_match, encoding = args
                if isinstance(pattern, tuple):
                    pattern = list(pattern)
                pattern = Pattern(pattern, engine, errors, ignore_case, line_end, all_match, encoding)
                if len(_cache) >= 256:
                    _cache.clear()
                _cache[args] = pattern
    return pattern


def soundex(word, *, encoding="utf-8"):
    """The Soundex code of the words of ``word`` (str or bytes): for each
    run of ASCII letters its first letter and at most three digits, e.g.
    ``soundex("Robert Smith") == "R163 S53"``."""
    data = word.encode(encoding) if isinstance(word, str) else bytes(word)
    size = 5 * len(data) // 2 + 8
    while True:
        code = ctypes.create_string_buffer(size)
        full = _c.dz_soundex(data, len(data), code, size)
        if full < 0:
            raise Error(_lib.DZ_E_INVALID_ARGUMENT, "invalid argument")
        if full < size:
            return code.value.decode("ascii")
        size = full + 1
