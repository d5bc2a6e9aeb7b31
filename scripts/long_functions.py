#!/usr/bin/env python3
"""Lists the functions longer than a limit in C++ and JavaScript sources.

    scripts/long_functions.py [--limit N] [--check] PATH...

A PATH is a file or a folder (searched for .cpp, .h and .js files). Each
function longer than the limit (80 lines by default) is listed as
"FILE:LINE: NAME is N lines". A function's length runs from the line of its
opening brace to the line of its closing one. A function whose comment just
above it holds "Long on purpose:" is allowed and listed only with --all.
With --check the exit status is 1 when any function not allowed is listed.

The scan counts braces in the text with comments and string literals blanked
out. A brace block counts as a function when it follows a parameter list
(")" with qualifiers such as const or a trailing return type after it), a
lambda's "]" or an arrow function's "=>"; blocks of namespaces, classes and
initialisers are looked into for functions. Lambdas and nested functions
count as part of the function around them.
"""
import argparse
import os
import re
import sys

MARKER = "Long on purpose:"
SOURCE_ENDINGS = (".cpp", ".h", ".js")
CONTROL_WORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof"}
# Words that may stand between a parameter list and the body.
QUALIFIER = re.compile(r"(?:\s*\b(?:const|noexcept|override|final|mutable|volatile|constexpr)\b|\s*&&?)*\s*$")
TRAILING_RETURN = re.compile(r"->\s*[\w:<>,\s*&\[\]]+$")


def blank_comments_and_strings(text):
    """The text with comments and string or character literals turned into
    spaces, newlines kept, so that positions and lines stay where they were.
    JavaScript template literals are blanked whole, their ${...} too."""
    out = list(text)
    n, size = 0, len(text)

    def blank(start, end):
        for k in range(start, min(end, size)):
            if out[k] != "\n":
                out[k] = " "

    while n < size:
        c = text[n]
        if text.startswith("//", n):
            end = text.find("\n", n)
            end = size if end < 0 else end
            blank(n, end)
            n = end
        elif text.startswith("/*", n):
            end = text.find("*/", n + 2)
            end = size if end < 0 else end + 2
            blank(n, end)
            n = end
        elif c == "R" and n + 1 < size and text[n + 1] == '"' and not (n > 0 and (text[n - 1].isalnum() or text[n - 1] == "_")):
            open_paren = text.find("(", n + 2)
            delimiter = text[n + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = size if end < 0 else end + len(delimiter) + 2
            blank(n + 1, end)
            n = end
        elif c in "\"'`":
            start = n
            n += 1
            depth = 0  # of ${ ... } in a template literal
            while n < size:
                d = text[n]
                if d == "\\":
                    n += 2
                    continue
                if c == "`" and text.startswith("${", n):
                    depth += 1
                    n += 2
                    continue
                if c == "`" and depth > 0 and d == "}":
                    depth -= 1
                elif d == c and depth == 0:
                    break
                elif d == "\n" and c != "`":
                    break  # an unclosed quote (a digit separator, say) ends at the line
                n += 1
            blank(start + 1, n)
            n += 1
        else:
            n += 1
    return "".join(out)


def matching_open(text, close):
    """The position of the bracket that opens the one at `close`."""
    pairs = {")": "(", "]": "[", ">": "<"}
    closer, opener = text[close], pairs[text[close]]
    depth = 0
    for k in range(close, -1, -1):
        if text[k] == closer:
            depth += 1
        elif text[k] == opener:
            depth -= 1
            if depth == 0:
                return k
    return -1


def word_before(text, end):
    """The identifier (with :: and ~) that ends just before `end`."""
    k = end
    while k > 0 and text[k - 1].isspace():
        k -= 1
    stop = k
    while k > 0 and (text[k - 1].isalnum() or text[k - 1] in "_:~$"):
        k -= 1
    return text[k:stop], k


def before_end(text, end):
    """The position after the last character before `end` that is not
    white space."""
    while end > 0 and text[end - 1].isspace():
        end -= 1
    return end


# How far back from a brace its header is looked for: enough for any
# signature, and it keeps the scan of a long file from going quadratic.
HEADER_WINDOW = 4000


def classify(text, brace):
    """For the '{' at `brace` outside any function: ("function", name),
    ("scope", "") for what holds functions, or ("other", "")."""
    window_start = max(0, brace - HEADER_WINDOW)
    head_end = before_end(text, brace)
    if text.startswith("=>", head_end - 2):
        params_end = before_end(text, head_end - 2)
        if params_end > 0 and text[params_end - 1] == ")":
            start = matching_open(text, params_end - 1)
        else:
            _, start = word_before(text, params_end)  # a single parameter without parentheses
        # const name = (...) => {, or name: async (...) => {
        before = text[window_start:before_end(text, start)]
        before = re.sub(r"\basync\s*$", "", before).rstrip()
        name = ""
        if (before.endswith("=") and not before.endswith("==")) or before.endswith(":"):
            name, _ = word_before(text, window_start + len(before) - 1)
        return "function", name or "arrow function"
    head = text[window_start:head_end]
    # The qualifiers and a trailing return type are looked for in the last
    # few characters only: a pattern anchored at the end is slow on more.
    tail = head[-200:]
    tail = TRAILING_RETURN.sub("", tail).rstrip()
    tail = tail[: QUALIFIER.search(tail).start()].rstrip()
    head = head[: max(0, len(head) - 200)] + tail
    if head.endswith("]"):
        return "function", "lambda"
    if not head.endswith(")"):
        statement = re.split(r"[;{}]", head)[-1]
        if re.search(r"\b(namespace|class|struct|union|extern)\b", statement) and "=" not in statement:
            return "scope", ""
        return "other", ""
    opening = matching_open(text, window_start + len(head) - 1)
    name, start = word_before(text, opening)
    # A constructor's initialiser list: go back to the parameter list.
    while name and start > 0:
        end = before_end(text, start)
        is_list = end > 0 and (text[end - 1] == "," or (text[end - 1] == ":" and text[end - 2:end] != "::"))
        inner = before_end(text, end - 1)
        if not is_list or inner == 0 or text[inner - 1] != ")":
            break
        opening = matching_open(text, inner - 1)
        name, start = word_before(text, opening)
    if not name or name.split("::")[-1] in CONTROL_WORDS:
        return "other", ""
    return "function", name


def statement_start_line(clean, lines_at, brace):
    """The first line of the statement whose body opens at `brace`."""
    k = brace - 1
    depth = 0
    while k >= 0:
        c = clean[k]
        if c in ")]":
            depth += 1
        elif c in "([":
            depth -= 1
        elif depth == 0 and c in ";{}":
            break
        k -= 1
    k += 1
    while k < brace and clean[k].isspace():
        k += 1
    return lines_at(k)


def allowed(original_lines, first_line):
    """Whether the comment block just above line `first_line` (1-based)
    holds the marker."""
    k = first_line - 2
    while k >= 0:
        line = original_lines[k].strip()
        if line.startswith("//") or line.startswith("/*") or line.startswith("*") or line.endswith("*/"):
            if MARKER in line:
                return True
            k -= 1
        else:
            break
    return False


def functions_in(text):
    """Every outermost function: (name, first line, brace line, lines)."""
    clean = blank_comments_and_strings(text)
    line_starts = [0]
    for k, c in enumerate(clean):
        if c == "\n":
            line_starts.append(k + 1)

    def lines_at(position):
        lo, hi = 0, len(line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if line_starts[mid] <= position:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    found = []
    stack = []  # (kind, name, position) of the open braces
    for k, c in enumerate(clean):
        if c == "{":
            if any(kind == "function" for kind, _, _ in stack):
                stack.append(("inner", "", k))
            else:
                kind, name = classify(clean, k)
                stack.append((kind, name, k))
        elif c == "}" and stack:
            kind, name, start = stack.pop()
            if kind == "function":
                first = statement_start_line(clean, lines_at, start)
                found.append((name, first, lines_at(start), lines_at(k) - lines_at(start) + 1))
    return found


def source_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, _, names in sorted(os.walk(path)):
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.join(folder, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limit", type=int, default=80)
    parser.add_argument("--check", action="store_true", help="exit 1 when a function not allowed is too long")
    parser.add_argument("--all", action="store_true", help="list the allowed ones too")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    refused = 0
    for path in source_files(args.paths):
        with open(path, encoding="utf-8") as file:
            text = file.read()
        original_lines = text.split("\n")
        for name, first, brace, length in functions_in(text):
            if length <= args.limit:
                continue
            ok = allowed(original_lines, first)
            if ok and not args.all:
                continue
            print(f"{path}:{brace}: {name} is {length} lines{' (long on purpose)' if ok else ''}")
            refused += 0 if ok else 1
    return 1 if args.check and refused else 0


if __name__ == "__main__":
    sys.exit(main())
