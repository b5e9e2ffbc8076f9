#!/usr/bin/env python3
"""What a reader of the README and docs/ follows must be there.

  check_docs.py links <source tree>
      Every relative link and picture in README.md and docs/**/*.md points at
      a file or folder of the tree, and a link to a heading of a Markdown file
      (file.md#heading) at a heading that file has, as GitHub names headings.
      Links to web sites are left alone.

  check_docs.py commands <source tree>
      The README shows, within its first 60 lines and on lines of their own,
      the command that starts the program (the install step CI runs, then
      scripts/run.sh) and the command CI runs (.ci/run's commands joined with
      &&), every script it names exists and can run, and it stays within 150
      lines, so that those commands stay on its first screen.

Prints each fault and exits 1 when there is one.
"""

import os
import re
import sys
import urllib.parse

INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+\"[^\"]*\")?\s*\)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def markdown_files(root):
    files = [os.path.join(root, "README.md")]
    for folder, _, names in os.walk(os.path.join(root, "docs")):
        files += [os.path.join(folder, name) for name in names if name.endswith(".md")]
    return sorted(files)


def prose_lines(text):
    """The file's lines with fenced code blocks blanked and inline code spans
    removed (a link written as code is not a link). Line numbers stay."""
    lines, fenced = [], False
    for line in text.split("\n"):
        if re.match(r"^ {0,3}(```|~~~)", line):
            fenced = not fenced
            lines.append("")
        elif fenced:
            lines.append("")
        else:
            lines.append(re.sub(r"(`+)(?:(?!\1).)+?\1", "", line))
    return lines


def anchors(path):
    """The anchors GitHub gives the file's headings: lower case, punctuation
    dropped, spaces as hyphens, a repeated one numbered -1, -2..."""
    seen, result = {}, set()
    with open(path, encoding="utf-8") as f:
        for line in prose_lines(f.read()):
            match = HEADING.match(line)
            if not match:
                continue
            slug = re.sub(r"[^\w\- ]", "", match.group(2).lower()).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def check_links(root):
    faults = []
    root = os.path.realpath(root)
    for path in markdown_files(root):
        with open(path, encoding="utf-8") as f:
            lines = prose_lines(f.read())
        where = os.path.relpath(path, root)
        for number, line in enumerate(lines, 1):
            for match in INLINE_LINK.finditer(line):
                target = match.group(1).strip("<>")
                if SCHEME.match(target):
                    continue
                file_part, _, anchor = target.partition("#")
                file_part = urllib.parse.unquote(file_part)
                resolved = os.path.realpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
                if os.path.commonpath([root, resolved]) != root:
                    faults.append(f"{where}:{number}: {target}: outside the source tree")
                elif not os.path.exists(resolved):
                    faults.append(f"{where}:{number}: {target}: no such file")
                elif anchor and resolved.endswith(".md") and anchor.lower() not in anchors(resolved):
                    faults.append(f"{where}:{number}: {target}: no heading #{anchor} in {os.path.relpath(resolved, root)}")
    return faults


def ci_commands(root):
    """The commands .ci/run runs, in order (not its comments, set or cd)."""
    with open(os.path.join(root, ".ci", "run"), encoding="utf-8") as f:
        return [line.strip() for line in f
                if line.strip() and not re.match(r"\s*(#|set\s|cd\s)", line)]


def check_commands(root):
    faults = []
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        readme = f.read().split("\n")
    ci = ci_commands(root)
    if len(ci) < 2 or not ci[-1].endswith("scripts/test.sh"):
        faults.append(f".ci/run: expected an install step and then scripts/test.sh, found {ci}")
    wanted = {
        "the test command": " && ".join(ci),
        "the command that starts the program": " && ".join(ci[:-1] + ["./scripts/run.sh"]),
    }
    for what, command in wanted.items():
        found = [number for number, line in enumerate(readme, 1) if line.strip() == command]
        if not found:
            faults.append(f"README.md: {what}, {command!r}, is not on a line of its own")
        elif found[0] > 60:
            faults.append(f"README.md:{found[0]}: {what} is not within the first 60 lines")
    if len(readme) > 150 + (readme[-1] == ""):
        faults.append(f"README.md: {len(readme) - (readme[-1] == '')} lines, more than 150: move the detail into docs/")
    for script in sorted(set(re.findall(r"\bscripts/[\w.-]+\.sh\b", "\n".join(readme)))):
        path = os.path.join(root, script)
        if not os.access(path, os.X_OK):
            faults.append(f"README.md: {script} does not exist or cannot run")
    return faults


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("links", "commands"):
        sys.exit(__doc__)
    faults = (check_links if sys.argv[1] == "links" else check_commands)(sys.argv[2])
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
