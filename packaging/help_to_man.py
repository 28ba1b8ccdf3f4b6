#!/usr/bin/env python3
"""Writes a manual page from a template and a program's --help.

The help is the one description of a program's options; the page takes its
synopsis, options, exit status and examples from it at build time, so that
an option added to the help is in the page without touching the page.

The help is read as blank-line separated blocks:
  - the block starting with "usage:" is the synopsis, line by line;
  - a block whose first line is "Title:" alone followed by indented lines
    (as "Examples:") becomes a section TITLE, kept as written;
  - a block starting "Title: text" (as "Exit status: ...") becomes a
    section TITLE holding the text;
  - every other block is a paragraph of OPTIONS.
The template holds @HELP_SYNOPSIS@, @HELP_OPTIONS@ and @HELP_SECTIONS@, and
@PROJECT_VERSION@ as CMake's configure_file would fill it.

usage: help_to_man.py TEMPLATE OUTPUT VERSION PROGRAM [ARG]...
"""
import re
import subprocess
import sys

# An option name standing on its own, not the "-" inside "tab-separated".
OPTION = re.compile(r"(?<![\w\-])(--?[A-Za-z][A-Za-z0-9\-]*)")
TITLED_BLOCK = re.compile(r"^([A-Z][a-z]+(?: [a-z]+)?):(?:\s+(\S.*))?$")


def escaped(text):
    """The text as roff shows it literally, option names in bold."""
    text = text.replace("\\", "\\e")
    parts = OPTION.split(text)
    out = []
    for i, part in enumerate(parts):
        part = part.replace("-", "\\-")
        out.append("\\fB" + part + "\\fR" if i % 2 else part)
    return "".join(out)


def roff_line(text):
    """One line of roff input that starts no request."""
    line = escaped(text)
    return "\\&" + line if line.startswith((".", "'")) else line


def blocks_of(help_text):
    blocks, block = [], []
    for line in help_text.splitlines():
        if line.strip():
            block.append(line.rstrip())
        elif block:
            blocks.append(block)
            block = []
    if block:
        blocks.append(block)
    return blocks


def preformatted(lines):
    indent = min(len(line) - len(line.lstrip()) for line in lines)
    return [".nf"] + [roff_line(line[indent:]) for line in lines] + [".fi"]


def synopsis(block):
    # Later lines are indented to stand under the first after its "usage: ".
    first = re.sub(r"^usage:\s*", "", block[0])
    prefix = len(block[0]) - len(first)
    lines = [first] + [line[prefix:] if not line[:prefix].strip() else line.strip() for line in block[1:]]
    return [".nf"] + [roff_line(line) for line in lines] + [".fi"]


def section(block):
    """(TITLE, roff lines) of a titled block, or None for a paragraph."""
    match = TITLED_BLOCK.match(block[0])
    if not match:
        return None
    title = match.group(1).upper()
    if match.group(2) is None:
        return title, preformatted(block[1:]) if len(block) > 1 else []
    return title, [roff_line(match.group(2))] + [roff_line(line.strip()) for line in block[1:]]


def page_parts(help_text):
    synopsis_lines, options, sections = [], [], []
    for block in blocks_of(help_text):
        if block[0].startswith("usage:"):
            synopsis_lines = synopsis(block)
        elif (titled := section(block)) is not None:
            sections += [".SH " + titled[0]] + titled[1]
        else:
            options += [".PP"] + [roff_line(line.strip()) for line in block]
    if not synopsis_lines:
        sys.exit("help_to_man: the help has no 'usage:' block")
    return {
        "@HELP_SYNOPSIS@": "\n".join(synopsis_lines),
        "@HELP_OPTIONS@": "\n".join(options),
        "@HELP_SECTIONS@": "\n".join(sections),
    }


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    template_path, output_path, version = sys.argv[1:4]
    help_text = subprocess.run(sys.argv[4:], check=True, capture_output=True, text=True).stdout
    with open(template_path, encoding="utf-8") as template:
        page = template.read()
    for marker, text in page_parts(help_text).items():
        if marker not in page:
            sys.exit(f"help_to_man: {template_path} has no {marker}")
        page = page.replace(marker, text)
    page = page.replace("@PROJECT_VERSION@", version)
    with open(output_path, "w", encoding="utf-8") as out:
        out.write(page)


if __name__ == "__main__":
    main()
