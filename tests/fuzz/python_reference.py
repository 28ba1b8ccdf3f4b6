#!/usr/bin/env python3
"""The fuzzer's second reference: Python 3's re on the original expressions.

PCRE2's JIT against its interpreter runs the translated pattern, so a wrong
translation is invisible to it; re runs the dialect's expression itself. The
fuzzer (regex_fuzz --python) writes one JSON object a line: expression, text,
case_sensitive and the spans Regex found, in code points. Each difference is
printed as a JSON line; the exit status is 1 when there was one.

re departs from the dialect in known places. Every case is run; a difference
in a case that falls under one of them is skipped (counted as filtered), so
a text that merely contains a dotless i is still compared:
  - the case rule: re puts the dotted and dotless i with I and i, and the
    Greek thetas ϑ and ϴ together, where the dialect's rule (equal when the
    simple lowercase or the simple uppercase mappings agree) does not;
  - an iteration of a bounded repeat that matches the empty string: re (as
    Perl) refuses it, the dialect takes it like any other iteration and
    counts it, so (?:|.{1,2}){0,2}b on " bab" gives (0,2), (2,4) here and
    (0,4) in re;
  - \B in an empty text: re before Python 3.14 never matches \B there,
    although no boundary is there (its documentation says so);
  - characters re's Unicode database does not know (Python 3.11 has
    Unicode 14, the dialect PCRE2's Unicode 16);
  - (?a) with case ignored: re then folds ASCII letters only, while the
    dialect's case rule stays Unicode's (the flag changes \w, \d, \s and
    \b, which is all the dialect defines for it);
  - caseless back-references: re compares them by lowercase alone, so
    (s)\1 does not match "sſ" there, while the case rule makes s and ſ
    equal (their uppercase agrees);
  - caseless classes of several members with letters beyond U+FFFF:
    CPython 3.11 misses their other case ([𐐀𐑏] does not match 𐐨, [𐐀]
    does);
  - a possessive repeat of a group: CPython 3.11 misses matches there,
    (.{,2}\S){2}+ finds nothing in "ng" while (?>(.{,2}\S){2}), the same
    by definition, finds "ng";
  - an expression re backtracks on for seconds, where PCRE2 has limits;
  - a character name spelt in lower case: re finds most names ignoring
    case, as the dialect does, but the names made from a code point or
    from Hangul syllables (\\N{CJK UNIFIED IDEOGRAPH-4eed}) only in upper
    case, so every name is handed to re upper-cased (and still compared);
  - an expression on which re raises SystemError, its own consistency check
    failing (CPython 3.11 asks for a bug report there); seen only with
    possessive repeats of groups, so far.
"""
import collections
import json
import re
import signal
import sys
import time
import unicodedata
import warnings

CASE_RULE_LETTERS = set("İıϑϴ") | {"\\u0130", "\\u0131", "\\u03d1", "\\u03f4", "\\u03D1", "\\u03F4"}
POSSESSIVE_GROUP = re.compile(r"\)(?:[*+?]|\{\d*(?:,\d*)?\})\+")
CHARACTER_NAME = re.compile(r"(?<!\\)((?:\\\\)*)\\N\{([^}]*)\}")
BOUNDED_REPEAT = re.compile(r"\{(\d*)(,(\d*))?\}")


def in_python_spelling(expression):
    """The expression with each character name upper-cased (see above)."""
    return CHARACTER_NAME.sub(lambda m: m.group(1) + "\\N{" + m.group(2).upper() + "}", expression)


def group_bodies_before_bounded_repeats(expression):
    """The bodies of groups that a bounded count ({m,n}, {n} or {,n}) follows."""
    stack = []
    bodies = []
    escaped = False
    in_class = False
    for i, c in enumerate(expression):
        if escaped:
            escaped = False
            continue
        if c == "\\":
            escaped = True
        elif in_class:
            in_class = c != "]"
        elif c == "[":
            in_class = True
        elif c == "(":
            stack.append(i)
        elif c == ")" and stack:
            start = stack.pop()
            quantifier = BOUNDED_REPEAT.match(expression, i + 1)
            if quantifier and (quantifier.group(1) or quantifier.group(3)):
                if quantifier.group(2) and not quantifier.group(3):
                    continue  # {m,}: unbounded
                bodies.append(expression[start + 1:i])
    return bodies


def may_match_empty(body):
    # The opening of a group ("?:", "?P<n>", "?i:") is not part of its body.
    body = re.sub(r"^\?(?::|P<\w+>|[aiLmsux-]+:|>)", "", body)
    if body.startswith(("?=", "?!", "?<=", "?<!")):
        return True
    try:
        return re.fullmatch(body, "") is not None
    except (re.error, RecursionError):
        return True  # a reference to a group outside it: cannot tell, so filter


def has_back_reference(expression):
    return re.search(r"\\[1-9]|\(\?P=", expression) is not None


def unknown_to_python(string):
    return any(unicodedata.category(c) == "Cn" for c in string)


def departure(case):
    """The documented departure the case falls under, or None."""
    expression, text = case["expression"], case["text"]
    ignores_case = not case["case_sensitive"] or "(?i" in expression
    if ignores_case:
        if any(letter in expression for letter in CASE_RULE_LETTERS) or any(letter in text for letter in "İıϑϴ"):
            return "case rule"
        if "(?a" in expression or re.search(r"\(\?[a-z]*a[a-z]*[:)]", expression):
            return "(?a) with case ignored"
        if has_back_reference(expression) and any(ord(c) > 0x7F and (c.lower() != c or c.upper() != c) for c in text):
            return "caseless back-reference"
        if "[" in expression and any(ord(c) > 0xFFFF for c in expression + text):
            return "caseless class beyond U+FFFF"
    if POSSESSIVE_GROUP.search(expression):
        return "possessive group"
    if not text and "\\B" in expression:
        return "\\B in an empty text"
    if unknown_to_python(text) or unknown_to_python(expression):
        return "unknown to Python"
    if any(may_match_empty(body) for body in group_bodies_before_bounded_repeats(expression)):
        return "empty iteration"
    return None


class Timeout(Exception):
    pass


def on_alarm(signum, frame):
    raise Timeout()


def main():
    signal.signal(signal.SIGALRM, on_alarm)
    warnings.simplefilter("ignore")  # "possible nested set" and its kin
    compared = rejected = timeouts = python_faults = differences = 0
    filtered = collections.Counter()

    def figures(heading):
        reasons = ", ".join(f"{reason} {count}" for reason, count in filtered.most_common())
        return (f"{heading} compared {compared}, filtered {sum(filtered.values())}" + (f" ({reasons})" if reasons else "")
                + f", refused {rejected}, timeouts {timeouts}, failures of re itself {python_faults}, differences {differences}")

    # A run that is stopped still counts: the figures so far are written every
    # minute, as the fuzzer writes its own.
    last_report = time.monotonic()
    for line in sys.stdin:
        if time.monotonic() - last_report >= 60:
            print(figures("python re so far:"), flush=True)
            last_report = time.monotonic()
        if not line.endswith("\n"):
            break  # cut off: the fuzzer was stopped while writing it
        case = json.loads(line)
        flags = 0 if case["case_sensitive"] else re.IGNORECASE
        try:
            signal.alarm(2)
            pattern = re.compile(in_python_spelling(case["expression"]), flags)
            spans = [[m.start(), m.end()] for m in pattern.finditer(case["text"])]
            signal.alarm(0)
        except Timeout:
            timeouts += 1
            continue
        except Exception as error:  # re refusing the expression, or failing inside
            signal.alarm(0)
            reason = departure(case)
            if reason:
                filtered[reason] += 1
                continue
            if isinstance(error, SystemError):  # re's own consistency check: its bug, not a verdict
                python_faults += 1
                if python_faults <= 10:
                    print(json.dumps({"note": "Python's re fails on its own, not compared",
                                      "expression": case["expression"], "text": case["text"],
                                      "case_sensitive": case["case_sensitive"], "detail": str(error)},
                                     ensure_ascii=False))
                continue
            if not isinstance(error, (re.error, OverflowError, RecursionError)):
                raise
            rejected += 1
            if differences < 50:
                print(json.dumps({"finding": "Python's re refuses an expression Regex accepted",
                                  "expression": case["expression"], "detail": str(error)}, ensure_ascii=False))
            differences += 1
            continue
        reason = departure(case) if spans != case["spans"] else None
        if reason:
            filtered[reason] += 1
            continue
        compared += 1
        if spans != case["spans"]:
            differences += 1
            if differences <= 50:
                print(json.dumps({"finding": "Regex differs from Python's re", "expression": case["expression"],
                                  "text": case["text"], "case_sensitive": case["case_sensitive"],
                                  "detail": f"regex {case['spans']} python {spans}"}, ensure_ascii=False))
    print(figures("python re:"), flush=True)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
